#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace sv {

// The device camera as a stream of pictures: the default video input of Qt Multimedia runs
// into a video sink, and whoever shows the picture listens to frameChanged. Without a camera
// (most desktops, every test machine) the sink is still there: tests push frames into it
// exactly as the camera would. Still pictures come from an image capture attached to the
// session on first use, or from the latest frame when the session cannot take one. Every
// callback runs on the thread that owns the feed, whatever thread the camera delivers on.
class CameraFeed : public QObject {
    Q_OBJECT
public:
    using StillCallback = std::function<void(const QImage&)>;

    explicit CameraFeed(QObject* parent = nullptr);
    ~CameraFeed() override;

    // Whether the machine has a camera (and whether tests have pretended one away).
    [[nodiscard]] bool hasCamera() const { return m_camera != nullptr; }
    [[nodiscard]] static bool cameraAvailable();
    // Tests and machines without a camera leave it out even when one is listed.
    static void setCameraDisabled(bool disabled);

    void start();
    void stop();
    [[nodiscard]] bool isActive() const { return m_active; }

    // Where frames arrive: the camera's, or a test's setVideoFrame.
    [[nodiscard]] QVideoSink* videoSink() const { return m_sink; }
    // The latest frame as an image; null before the first one.
    [[nodiscard]] QImage latestImage() const { return m_latest; }
    // Turns a picture into a frame for the sink (Qt 6.4 has no frame from an image).
    [[nodiscard]] static QVideoFrame videoFrameFromImage(const QImage& image);

    // One still picture, handed over on the feed's thread after the current event; a picture
    // that cannot be had is logged and the callback is not run.
    void captureStill(StillCallback callback);
    // Detaches and drops the still-picture output; the next capture makes a new one.
    void releaseStillOutput();
    [[nodiscard]] QImageCapture* stillOutput() const;
    [[nodiscard]] QMediaCaptureSession* session() const { return m_session.get(); }

signals:
    void frameChanged(const QImage& image);

private:
    void takeFrame(const QVideoFrame& frame);
    void deliverStill(const QImage& image, const StillCallback& callback);

    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QVideoSink* m_sink = nullptr;
    QPointer<QImageCapture> m_stillOutput;
    QImage m_latest;
    bool m_active = false;
};

} // namespace sv
