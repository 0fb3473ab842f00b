#include <Platform/UI/Control.h>

#include <Platform/UI/Appearance.h>
#include <Platform/UI/FocusFrame.h>
#include <Platform/UI/Window.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

namespace sv {

namespace {
constexpr const char* kTintProperty = "svTintColor";
// How far outside its bounds a press may wander and still count as inside.
constexpr double kTrackingSlop = 70.0;
} // namespace

QColor tintColor(const QWidget* view)
{
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant own = w->property(kTintProperty);
        if (own.isValid()) {
            const auto colour = own.value<QColor>();
            if (colour.isValid())
                return colour;
        }
        if (const auto* window = qobject_cast<const Window*>(w); window && window->tintColor().isValid())
            return window->tintColor();
    }
    if (Window* key = Window::keyWindow(); key && key->tintColor().isValid())
        return key->tintColor();
    return Appearance::shared().tintColor;
}

void setTintColor(QWidget* view, const QColor& colour)
{
    if (!view)
        return;
    view->setProperty(kTintProperty, colour.isValid() ? QVariant(colour) : QVariant());
    view->update();
    for (QWidget* child : view->findChildren<QWidget*>())
        child->update();
}

Control::Control(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    FocusFrame::followPointer();
}

Control::~Control() = default;

void Control::addTarget(QObject* context, ControlEvents events, Action action)
{
    if (!action)
        return;
    m_targets.push_back({ context, context != nullptr, events, std::move(action) });
}

void Control::removeTarget(QObject* context, ControlEvents events)
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        if (it->context == context) {
            it->events &= ~events;
            if (!it->events) {
                it = m_targets.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void Control::removeAllTargets(ControlEvents events)
{
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        it->events &= ~events;
        if (!it->events)
            it = m_targets.erase(it);
        else
            ++it;
    }
}

int Control::targetCount(ControlEvents events) const
{
    int count = 0;
    for (const Target& target : m_targets)
        if ((target.events & events) && (!target.hasContext || target.context))
            ++count;
    return count;
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    // An action may add or remove targets, or delete the control: run from a copy, and stop if
    // the control is gone.
    const std::vector<Target> targets = m_targets;
    QPointer<Control> self(this);
    for (const Target& target : targets) {
        if (!(target.events & events))
            continue;
        if (target.hasContext && !target.context)
            continue;
        target.action(this);
        if (!self)
            return;
    }
    emit actionsSent(events);
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

ControlStates Control::state() const
{
    ControlStates states = ControlState::Normal;
    if (m_highlighted)
        states |= ControlState::Highlighted;
    if (!isEnabled())
        states |= ControlState::Disabled;
    if (m_selected)
        states |= ControlState::Selected;
    return states;
}

bool Control::beginTracking(QPointF position)
{
    Q_UNUSED(position);
    return true;
}

bool Control::continueTracking(QPointF position)
{
    Q_UNUSED(position);
    return true;
}

void Control::endTracking(QPointF position)
{
    Q_UNUSED(position);
}

void Control::cancelTracking() { }

bool Control::pointIsInsideForTracking(QPointF position) const
{
    return QRectF(rect()).adjusted(-kTrackingSlop, -kTrackingSlop, kTrackingSlop, kTrackingSlop).contains(position);
}

void Control::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressed = true;
    m_touchInside = true;
    m_location = m_previousLocation = event->position();
    m_tracking = beginTracking(event->position());
    setHighlighted(true);
    sendActionsForControlEvents(event->type() == QEvent::MouseButtonDblClick
            ? ControlEvents(ControlEvent::TouchDownRepeat)
            : ControlEvents(ControlEvent::TouchDown));
}

void Control::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    m_previousLocation = m_location;
    m_location = event->position();
    const bool inside = pointIsInsideForTracking(event->position());
    if (m_tracking)
        m_tracking = continueTracking(event->position());
    ControlEvents events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    if (inside != m_touchInside)
        events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    m_touchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of a press that was cancelled tells nobody anything.
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const bool inside = pointIsInsideForTracking(event->position());
    m_previousLocation = m_location;
    m_location = event->position();
    QPointer<Control> self(this);
    m_pressed = false;
    if (m_tracking)
        endTracking(event->position());
    if (!self)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside
            ? ControlEvents(ControlEvent::TouchUpInside) | ControlEvent::PrimaryActionTriggered
            : ControlEvents(ControlEvent::TouchUpOutside));
}

void Control::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        activateFromKeyboard();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Control::activateFromKeyboard()
{
    sendActionsForControlEvents(ControlEvents(ControlEvent::TouchUpInside) | ControlEvent::PrimaryActionTriggered);
}

void Control::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            cancelPress();
        update();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        cancelPress();
    }
    QWidget::changeEvent(event);
}

bool Control::event(QEvent* event)
{
    if (event->type() == QEvent::Hide || event->type() == QEvent::TouchCancel)
        cancelPress();
    return QWidget::event(event);
}

void Control::cancelPress()
{
    if (!m_pressed)
        return;
    const bool tracking = m_tracking;
    m_pressed = false;
    m_tracking = false;
    m_touchInside = false;
    QPointer<Control> self(this);
    if (tracking)
        cancelTracking();
    if (!self)
        return;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

} // namespace sv
