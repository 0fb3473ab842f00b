#include <CameraView/TARNARControls.h>

#include <Platform/UI/Window.h>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

bool cameraViewDeviceIsPad()
{
    if (const sv::Window* window = sv::Window::keyWindow())
        return window->traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    return sv::Window::forcedIdiom() == sv::UserInterfaceIdiom::Pad;
}

namespace {

// Follows the device's orientation into `current` and calls `update` when it changed: on the
// next turn of the event loop after the last of a quick run of changes, as a delayed perform
// that each change cancels and schedules again.
sv::NotificationObserver followOrientation(
    QObject* owner, QTimer& pending, sv::DeviceOrientation& current, std::function<void()> update)
{
    pending.setSingleShot(true);
    pending.setInterval(0);
    QObject::connect(&pending, &QTimer::timeout, owner, [&current, update = std::move(update)] {
        const sv::DeviceOrientation orientation = sv::DeviceOrientationMonitor::shared().orientation();
        if (orientation == current)
            return;
        current = orientation;
        update();
    });
    QTimer* timer = &pending;
    return sv::NotificationCenter::defaultCenter().addObserverForName(
        sv::DeviceOrientationMonitor::kOrientationDidChangeNotification, nullptr, nullptr,
        [timer](const sv::Notification&) { timer->start(); });
}

} // namespace

TARNARButton::TARNARButton(Glyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_currentOrientation(sv::DeviceOrientationMonitor::shared().orientation())
    , m_turn(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_turn->setDuration(kTurnDurationMs);
    m_turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setImageRotation(value.toDouble()); });
    // Turned, the angle is kept within half a turn either way, so that turns never add up.
    connect(m_turn, &QVariantAnimation::finished, this,
        [this] { m_imageRotation = std::remainder(m_imageRotation, 2 * std::numbers::pi); });
    m_orientationObserver = followOrientation(this, m_pendingUpdate, m_currentOrientation, [this] { updateContent(); });
    updateContent();
}

double TARNARButton::imageRotationForOrientation(sv::DeviceOrientation orientation)
{
    switch (orientation) {
    case sv::DeviceOrientation::Portrait:
    case sv::DeviceOrientation::Unknown:
        return 0;
    case sv::DeviceOrientation::LandscapeRight:
        return 4.712389;
    case sv::DeviceOrientation::PortraitUpsideDown:
        return 3.1415927;
    case sv::DeviceOrientation::LandscapeLeft:
    case sv::DeviceOrientation::FaceUp:
    case sv::DeviceOrientation::FaceDown:
        break;
    }
    return 1.5707964;
}

void TARNARButton::updateContent()
{
    if (cameraViewDeviceIsPad())
        return;
    // The short way round, as a turned transform animates: three quarter turns clockwise are
    // drawn as one quarter turn back.
    const double target = imageRotationForOrientation(m_currentOrientation);
    const double turn = std::remainder(target - m_imageRotation, 2 * std::numbers::pi);
    m_turn->stop();
    if (turn == 0)
        return;
    m_turn->setStartValue(m_imageRotation);
    m_turn->setEndValue(m_imageRotation + turn);
    m_turn->start();
}

void TARNARButton::setImageRotation(double radians)
{
    if (radians == m_imageRotation)
        return;
    m_imageRotation = radians;
    update();
}

void TARNARButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void TARNARButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, isDown() ? 255 : 217));
    painter.drawEllipse(QRectF(rect()));
    // Only the glyph turns; the round button stays as it is.
    const QPointF middle = QRectF(rect()).center();
    painter.translate(middle);
    painter.rotate(m_imageRotation * 180 / std::numbers::pi);
    painter.translate(-middle);
    // The glyph fills the circle less 12 points on each side.
    const QRectF glyph = QRectF(rect()).adjusted(15, 15, -15, -15);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (m_glyph) {
    case Glyph::Close:
        painter.drawLine(glyph.topLeft(), glyph.bottomRight());
        painter.drawLine(glyph.topRight(), glyph.bottomLeft());
        break;
    case Glyph::Pause:
        painter.drawLine(QPointF(glyph.left() + glyph.width() * 0.25, glyph.top()),
            QPointF(glyph.left() + glyph.width() * 0.25, glyph.bottom()));
        painter.drawLine(QPointF(glyph.left() + glyph.width() * 0.75, glyph.top()),
            QPointF(glyph.left() + glyph.width() * 0.75, glyph.bottom()));
        break;
    case Glyph::Resume: {
        QPainterPath triangle;
        triangle.moveTo(glyph.left() + 2, glyph.top());
        triangle.lineTo(glyph.right(), glyph.center().y());
        triangle.lineTo(glyph.left() + 2, glyph.bottom());
        triangle.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
        break;
    }
    case Glyph::Share: {
        const double mid = glyph.center().x();
        painter.drawLine(QPointF(mid, glyph.top()), QPointF(mid, glyph.center().y() + 3));
        painter.drawLine(QPointF(mid - 5, glyph.top() + 5), QPointF(mid, glyph.top()));
        painter.drawLine(QPointF(mid + 5, glyph.top() + 5), QPointF(mid, glyph.top()));
        painter.drawPolyline(QList<QPointF> { QPointF(glyph.left(), glyph.center().y()), glyph.bottomLeft(),
            glyph.bottomRight(), QPointF(glyph.right(), glyph.center().y()) });
        break;
    }
    }
}

ARLabel::ARLabel(QWidget* parent)
    : QWidget(parent)
    , m_currentOrientation(sv::DeviceOrientationMonitor::shared().orientation())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_orientationObserver = followOrientation(this, m_pendingUpdate, m_currentOrientation, [this] { updateContent(); });
}

void ARLabel::setText(const QString& text)
{
    m_text = text;
    update();
}

void ARLabel::updateContent()
{
    if (m_text.isEmpty())
        return;
    const QPointF centre = QRectF(geometry()).center();
    const int textWidth = std::min(300, fontMetrics().horizontalAdvance(m_text));
    resize(textWidth + 30, 30);
    move((centre - QPointF(width() / 2.0, height() / 2.0)).toPoint());
}

void ARLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
