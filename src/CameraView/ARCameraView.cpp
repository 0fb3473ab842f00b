#include <CameraView/ARCameraView.h>

#include <Platform/UI/Localization.h>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

ARCameraView::ARCameraView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString ARCameraView::noCameraText()
{
    return sv::localizedString("No camera available");
}

void ARCameraView::setFrame(const QImage& frame)
{
    m_frame = frame;
    if (m_frozen.isNull())
        update();
}

void ARCameraView::setFrozenImage(const QImage& image)
{
    m_frozen = image;
    update();
}

void ARCameraView::setHasCamera(bool hasCamera)
{
    m_hasCamera = hasCamera;
    update();
}

void ARCameraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& picture = m_frozen.isNull() ? m_frame : m_frozen;
    if (!picture.isNull()) {
        // Filled and cut to the view, as a camera preview fills its screen.
        const QSizeF scaled = QSizeF(picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
        return;
    }
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(28, 82, 160));
    sky.setColorAt(1, QColor(176, 214, 240));
    painter.fillRect(rect(), sky);
    if (m_hasCamera)
        return;
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    const QString text = noCameraText();
    const int textWidth = painter.fontMetrics().horizontalAdvance(text) + 24;
    const QRect pill((width() - textWidth) / 2, 64, textWidth, 28);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawRoundedRect(pill, 14, 14);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
}

void ARCameraView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_lastPointer = event->position();
}

void ARCameraView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF from = m_lastPointer;
    m_lastPointer = event->position();
    if (from != m_lastPointer)
        emit dragged(from, m_lastPointer);
}

void ARCameraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
