#pragma once

#include <QColor>
#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace sv {

// What a control tells its targets. The values are the phone platform's event masks, which
// screens pass around as numbers (touch-up-inside is 64).
enum class ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    PrimaryActionTriggered = 1u << 13,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlEvents)

// The states a control's look depends on; titles and images of buttons are kept per state.
enum class ControlState : unsigned { Normal = 0, Highlighted = 1u << 0, Disabled = 1u << 1, Selected = 1u << 2 };
Q_DECLARE_FLAGS(ControlStates, ControlState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlStates)

// The tint a view draws its accents in: its own when set, else its nearest ancestor's, else the
// window's, else the application's.
[[nodiscard]] QColor tintColor(const QWidget* view);
// An invalid colour clears the view's own tint, so that it inherits again.
void setTintColor(QWidget* view, const QColor& colour);

// A widget that reports the user's actions to its targets: a press, a release inside or outside
// it, a change of its value, the steps of editing. A mouse press (or a touch Qt turns into one)
// starts tracking, which the control follows until the release; subclasses follow the pointer
// through beginTracking, continueTracking and endTracking.
class Control : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(Control* sender)>;

    explicit Control(QWidget* parent = nullptr);
    ~Control() override;

    // Runs `action` for each of `events` while `context` lives (as QObject::connect does).
    void addTarget(QObject* context, ControlEvents events, Action action);
    // Forgets the actions of `context` for `events` (all of its actions by default).
    void removeTarget(QObject* context, ControlEvents events = ControlEvent::AllEvents);
    // Forgets every action for `events`, whoever added it.
    void removeAllTargets(ControlEvents events = ControlEvent::AllEvents);
    [[nodiscard]] int targetCount(ControlEvents events = ControlEvent::AllEvents) const;
    // Runs the actions registered for any of `events`, in the order they were added.
    void sendActionsForControlEvents(ControlEvents events);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    [[nodiscard]] ControlStates state() const;
    [[nodiscard]] bool isTracking() const { return m_tracking; }
    [[nodiscard]] bool isTouchInside() const { return m_touchInside; }
    // Where the press being tracked was at the last event before the present one.
    [[nodiscard]] QPointF previousTrackingLocation() const { return m_previousLocation; }
    [[nodiscard]] QPointF trackingLocation() const { return m_location; }

    // A number the owner gives the control to tell it from its siblings (a row's index).
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    // After the targets have run; for observers such as tests and accessibility.
    void actionsSent(sv::ControlEvents events);

protected:
    // Return false to stop tracking this press.
    virtual bool beginTracking(QPointF position);
    virtual bool continueTracking(QPointF position);
    virtual void endTracking(QPointF position);
    // The press ended without a release: the control was disabled or hidden, its window lost
    // the focus, or the system cancelled the touch. Targets then receive TouchCancel.
    virtual void cancelTracking();
    // A press that ends this close outside the control still counts as inside, as a finger would.
    [[nodiscard]] virtual bool pointIsInsideForTracking(QPointF position) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    // Space or Return on a focused control: what a tap does.
    virtual void activateFromKeyboard();

private:
    struct Target {
        QPointer<QObject> context;
        bool hasContext = false;
        ControlEvents events;
        Action action;
    };
    void cancelPress();

    std::vector<Target> m_targets;
    int m_tag = 0;
    bool m_pressed = false;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    QPointF m_location;
    QPointF m_previousLocation;
};

} // namespace sv
