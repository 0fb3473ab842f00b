#include <Platform/UI/Slider.h>

#include <Platform/UI/FocusFrame.h>

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace sv {

namespace {
constexpr double kThumbDiameter = 28.0;
constexpr double kTrackHeight = 2.0;
} // namespace

Slider::Slider(QWidget* parent)
    : Control(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool Slider::setClamped(float value)
{
    const float clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return false;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
    return true;
}

void Slider::setValue(float value, bool animated)
{
    Q_UNUSED(animated);
    setClamped(value);
}

void Slider::setMinimumValue(float minimum)
{
    m_minimum = minimum;
    m_maximum = std::max(m_maximum, minimum);
    setClamped(m_value);
    update();
}

void Slider::setMaximumValue(float maximum)
{
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
    setClamped(m_value);
    update();
}

void Slider::setMinimumTrackTintColor(const QColor& colour)
{
    m_minimumTrack = colour;
    update();
}

void Slider::setMaximumTrackTintColor(const QColor& colour)
{
    m_maximumTrack = colour;
    update();
}

void Slider::setThumbTintColor(const QColor& colour)
{
    m_thumb = colour.isValid() ? colour : QColor(Qt::white);
    update();
}

QRectF Slider::trackRect() const
{
    return QRectF(
        kThumbDiameter / 2, height() / 2.0 - kTrackHeight / 2, std::max(0.0, width() - kThumbDiameter), kTrackHeight);
}

QRectF Slider::thumbRect() const
{
    const double range = m_maximum - m_minimum;
    const double fraction = range > 0 ? (m_value - m_minimum) / range : 0.0;
    const QRectF track = trackRect();
    const double x = track.left() + track.width() * fraction;
    return QRectF(x - kThumbDiameter / 2, height() / 2.0 - kThumbDiameter / 2, kThumbDiameter, kThumbDiameter);
}

float Slider::valueAt(double x) const
{
    const QRectF track = trackRect();
    const double fraction = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    return float(m_minimum + (m_maximum - m_minimum) * fraction);
}

void Slider::userSetValue(float value)
{
    if (!setClamped(value))
        return;
    if (m_continuous)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    else
        m_changedDuringPress = true;
}

bool Slider::beginTracking(QPointF position)
{
    m_changedDuringPress = false;
    const QRectF thumb = thumbRect();
    // A press on the thumb drags it from where it was caught; a press on the track moves it there.
    if (thumb.adjusted(-6, -6, 6, 6).contains(position)) {
        m_grabOffset = position.x() - thumb.center().x();
    } else {
        m_grabOffset = 0;
        userSetValue(valueAt(position.x()));
    }
    return true;
}

bool Slider::continueTracking(QPointF position)
{
    userSetValue(valueAt(position.x() - m_grabOffset));
    return true;
}

void Slider::endTracking(QPointF position)
{
    Q_UNUSED(position);
    if (m_changedDuringPress)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    m_changedDuringPress = false;
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    const float range = m_maximum - m_minimum;
    float target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= range / 100;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += range / 100;
        break;
    case Qt::Key_PageDown:
        target -= range / 10;
        break;
    case Qt::Key_PageUp:
        target += range / 10;
        break;
    case Qt::Key_Home:
        target = m_minimum;
        break;
    case Qt::Key_End:
        target = m_maximum;
        break;
    default:
        Control::keyPressEvent(event);
        return;
    }
    event->accept();
    if (setClamped(target))
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QRectF thumb = thumbRect();
    QColor filled = m_minimumTrack.isValid() ? m_minimumTrack : tintColor(this);
    QColor empty = m_maximumTrack.isValid() ? m_maximumTrack : QColor(183, 183, 183);
    if (!isEnabled()) {
        filled.setAlphaF(0.4);
        empty.setAlphaF(0.4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(empty);
    painter.drawRoundedRect(track, 1, 1);
    painter.setBrush(filled);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), thumb.center().x() - track.left(), track.height()), 1, 1);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.adjusted(0.5, 1.5, -0.5, 0.5));
    painter.setBrush(isHighlighted() ? m_thumb.darker(106) : m_thumb);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    painter.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
    if (FocusFrame::isShownOn(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tintColor(this), 1.5));
        painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    }
}

} // namespace sv
