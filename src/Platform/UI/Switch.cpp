#include <Platform/UI/Switch.h>

#include <Platform/UI/Appearance.h>
#include <Platform/UI/FocusFrame.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr double kAnimationDuration = 0.25;
// A drag farther than this is a drag, not a tap.
constexpr double kDragThreshold = 4.0;

double easeInOut(double t)
{
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
} // namespace

Switch::Switch(QWidget* parent)
    : Control(parent)
{
    setFixedSize(kSize);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Switch::setOn(bool on, bool animated)
{
    if (on == m_on && m_position == (on ? 1.0 : 0.0))
        return;
    const bool changed = on != m_on;
    m_on = on;
    moveThumb(on ? 1.0 : 0.0, animated && isVisible());
    if (changed)
        emit toggled(on);
}

void Switch::userSetOn(bool on)
{
    const bool changed = on != m_on;
    setOn(on, true);
    if (changed)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

QColor Switch::onTintColor() const
{
    if (m_onTint.isValid())
        return m_onTint;
    if (Appearance::shared().switchOnTintColor.isValid())
        return Appearance::shared().switchOnTintColor;
    return QColor(76, 217, 100);
}

void Switch::setOnTintColor(const QColor& colour)
{
    m_onTint = colour;
    update();
}

QColor Switch::offTintColor() const
{
    if (m_offTint.isValid())
        return m_offTint;
    if (Appearance::shared().switchTintColor.isValid())
        return Appearance::shared().switchTintColor;
    return QColor(229, 229, 234);
}

void Switch::setOffTintColor(const QColor& colour)
{
    m_offTint = colour;
    update();
}

void Switch::setThumbTintColor(const QColor& colour)
{
    m_thumbTint = colour.isValid() ? colour : QColor(Qt::white);
    update();
}

void Switch::moveThumb(double target, bool animated)
{
    if (!animated) {
        AnimationDriver::shared().remove(this);
        m_position = target;
        update();
        return;
    }
    m_animationFrom = m_position;
    m_animationTo = target;
    m_animationStart = AnimationDriver::shared().now();
    AnimationDriver::shared().wake(this);
}

bool Switch::advanceToTime(double time)
{
    const double t = std::clamp((time - m_animationStart) / kAnimationDuration, 0.0, 1.0);
    m_position = m_animationFrom + (m_animationTo - m_animationFrom) * easeInOut(t);
    update();
    return t < 1.0;
}

bool Switch::beginTracking(QPointF position)
{
    AnimationDriver::shared().remove(this);
    m_pressX = position.x();
    m_pressPosition = m_position;
    m_dragged = false;
    return true;
}

bool Switch::continueTracking(QPointF position)
{
    const double travel = width() - height();
    const double dx = position.x() - m_pressX;
    if (std::abs(dx) > kDragThreshold)
        m_dragged = true;
    if (m_dragged && travel > 0) {
        m_position = std::clamp(m_pressPosition + dx / travel, 0.0, 1.0);
        update();
    }
    return true;
}

void Switch::endTracking(QPointF position)
{
    // A tap flips; a drag lands on the side the thumb was let go nearer to. A press dragged far
    // away and released counts as nothing, as a finger slid off the control would.
    if (!pointIsInsideForTracking(position)) {
        moveThumb(m_on ? 1.0 : 0.0, true);
        return;
    }
    userSetOn(m_dragged ? m_position >= 0.5 : !m_on);
}

void Switch::cancelTracking()
{
    moveThumb(m_on ? 1.0 : 0.0, true);
}

void Switch::activateFromKeyboard()
{
    userSetOn(!m_on);
}

void Switch::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    // The on colour fills in as the thumb travels.
    QColor fill = offTintColor();
    const QColor on = onTintColor();
    fill.setRgbF(fill.redF() + (on.redF() - fill.redF()) * m_position,
        fill.greenF() + (on.greenF() - fill.greenF()) * m_position,
        fill.blueF() + (on.blueF() - fill.blueF()) * m_position, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const double inset = 2.0;
    const double diameter = track.height() - 2 * inset;
    const double x = track.left() + inset + (track.width() - 2 * inset - diameter) * m_position;
    const QRectF thumb(x, track.top() + inset, diameter, diameter);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(isHighlighted() ? m_thumbTint.darker(105) : m_thumbTint);
    painter.drawEllipse(thumb);
    if (!isEnabled()) {
        painter.setBrush(QColor(255, 255, 255, 130));
        painter.drawRoundedRect(track, radius, radius);
    }
    if (FocusFrame::isShownOn(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tintColor(this), 1.5));
        painter.drawRoundedRect(track, radius, radius);
    }
}

} // namespace sv
