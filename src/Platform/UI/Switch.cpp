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

// The inside of a switch that is off.
constexpr QColor kBareTrackColour(255, 255, 255);
constexpr qreal kTrackRingWidth = 1.5;

double easeInOut(double t)
{
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
// `from` turned toward `to` by `amount` (0 to 1).
QColor blended(const QColor& from, const QColor& to, double amount)
{
    QColor colour;
    colour.setRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
        float(from.greenF() + (to.greenF() - from.greenF()) * amount),
        float(from.blueF() + (to.blueF() - from.blueF()) * amount), 1.0f);
    return colour;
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
    // Off, the track is bare, ringed in the tint; the on tint fills it in as the thumb travels,
    // so that a glance tells the two apart whatever colours were chosen.
    const QColor on = onTintColor();
    const QColor fill = blended(kBareTrackColour, on, m_position);
    const QColor ring = blended(offTintColor(), on, m_position);
    painter.setPen(QPen(ring, kTrackRingWidth));
    painter.setBrush(fill);
    const qreal halfRing = kTrackRingWidth / 2;
    painter.drawRoundedRect(
        track.adjusted(halfRing, halfRing, -halfRing, -halfRing), radius - halfRing, radius - halfRing);
    painter.setPen(Qt::NoPen);

    const double inset = 2.0;
    const double diameter = track.height() - 2 * inset;
    const double x = track.left() + inset + (track.width() - 2 * inset - diameter) * m_position;
    const QRectF thumb(x, track.top() + inset, diameter, diameter);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(thumb.translated(0, 1));
    // A fine edge keeps the white thumb apart from the bare white track.
    painter.setPen(QPen(QColor(0, 0, 0, 50), 0.75));
    painter.setBrush(isHighlighted() ? m_thumbTint.darker(105) : m_thumbTint);
    painter.drawEllipse(thumb);
    painter.setPen(Qt::NoPen);
    if (!isEnabled()) {
        painter.setBrush(QColor(255, 255, 255, 130));
        painter.drawRoundedRect(track, radius, radius);
    }
    if (FocusFrame::isShownOn(this)) {
        // Wider and deeper than the ring of a switch that is off, which is in the tint too.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tintColor(this).darker(150), 2.5));
        painter.drawRoundedRect(track, radius, radius);
    }
}

} // namespace sv
