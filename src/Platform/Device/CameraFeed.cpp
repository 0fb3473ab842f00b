#include <Platform/Device/CameraFeed.h>

#include <QCamera>
#include <QImageCapture>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cstring>

namespace sv {

Q_LOGGING_CATEGORY(lcCameraFeed, "skyvane.device.camera")

namespace {
std::atomic_bool g_cameraDisabled { false };
}

bool CameraFeed::cameraAvailable()
{
    return !g_cameraDisabled && !QMediaDevices::videoInputs().isEmpty();
}

void CameraFeed::setCameraDisabled(bool disabled)
{
    g_cameraDisabled = disabled;
}

CameraFeed::CameraFeed(QObject* parent)
    : QObject(parent)
    , m_session(std::make_unique<QMediaCaptureSession>())
    , m_sink(new QVideoSink(this))
{
    if (cameraAvailable()) {
        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_session->setCamera(m_camera);
        connect(m_camera, &QCamera::errorOccurred, this,
            [](QCamera::Error, const QString& text) { qCWarning(lcCameraFeed) << "Camera failed:" << text; });
    }
    m_session->setVideoSink(m_sink);
    // The camera may deliver on a thread of its own: the picture is taken over on ours.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraFeed::takeFrame, Qt::QueuedConnection);
}

CameraFeed::~CameraFeed()
{
    stop();
    releaseStillOutput();
    m_session->setVideoSink(nullptr);
}

void CameraFeed::start()
{
    m_active = true;
    if (m_camera)
        m_camera->start();
}

void CameraFeed::stop()
{
    m_active = false;
    if (m_camera)
        m_camera->stop();
}

void CameraFeed::takeFrame(const QVideoFrame& frame)
{
    if (!m_active || !frame.isValid())
        return;
    m_latest = frame.toImage();
    emit frameChanged(m_latest);
}

QVideoFrame CameraFeed::videoFrameFromImage(const QImage& image)
{
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVideoFrame frame(QVideoFrameFormat(bgra.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < bgra.height(); ++y)
        std::memcpy(
            frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), bgra.constScanLine(y), size_t(bgra.width()) * 4);
    frame.unmap();
    return frame;
}

QImageCapture* CameraFeed::stillOutput() const
{
    return m_stillOutput;
}

void CameraFeed::releaseStillOutput()
{
    if (!m_stillOutput)
        return;
    // Detached before it goes, so that the session never holds an output that is gone.
    if (m_session->imageCapture() == m_stillOutput)
        m_session->setImageCapture(nullptr);
    delete m_stillOutput.data();
}

void CameraFeed::captureStill(StillCallback callback)
{
    if (!m_stillOutput) {
        // A session holds one image capture: whatever is attached goes before the new one.
        if (m_session->imageCapture())
            m_session->setImageCapture(nullptr);
        m_stillOutput = new QImageCapture(this);
        m_session->setImageCapture(m_stillOutput);
    }
    if (m_camera && m_camera->isActive() && m_stillOutput->isReadyForCapture()) {
        QPointer<CameraFeed> self(this);
        auto captured = std::make_shared<QMetaObject::Connection>();
        auto failed = std::make_shared<QMetaObject::Connection>();
        *captured = connect(
            m_stillOutput, &QImageCapture::imageCaptured, this,
            [self, callback, captured, failed](int, const QImage& image) {
                disconnect(*captured);
                disconnect(*failed);
                if (self)
                    self->deliverStill(image, callback);
            },
            Qt::QueuedConnection);
        *failed = connect(
            m_stillOutput, &QImageCapture::errorOccurred, this,
            [captured, failed](int, QImageCapture::Error, const QString& text) {
                disconnect(*captured);
                disconnect(*failed);
                qCWarning(lcCameraFeed) << text;
            },
            Qt::QueuedConnection);
        m_stillOutput->capture();
        return;
    }
    // No session that can take a picture: the picture on screen is the still.
    if (m_latest.isNull()) {
        qCWarning(lcCameraFeed) << "Couldn't find video connection";
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, image = m_latest, callback] { deliverStill(image, callback); }, Qt::QueuedConnection);
}

void CameraFeed::deliverStill(const QImage& image, const StillCallback& callback)
{
    if (image.isNull()) {
        qCWarning(lcCameraFeed) << "The camera gave no picture";
        return;
    }
    if (callback)
        callback(image);
}

} // namespace sv
