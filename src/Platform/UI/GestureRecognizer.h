#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace sv {

class GestureRecognizer;

// One finger (or the mouse, which is one finger) as the recognisers see it. Positions are
// global; recognisers map them into whatever view they are asked about.
struct Touch {
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };
    int identifier = 0;
    Phase phase = Phase::Began;
    QPointF globalPosition;
    QPointF startGlobalPosition;
    double timestamp = 0; // seconds, from the input events themselves
    QPointer<QWidget> view; // the widget the touch began on

    [[nodiscard]] QPointF locationInView(const QWidget* view) const;
};

// The wheel and the touchpad's scrolling, as a pan recogniser that allows it sees them.
struct ScrollInput {
    enum class Phase { Began, Changed, Ended };
    Phase phase = Phase::Changed;
    QPointF delta; // content points; positive moves the content towards the bottom right
    QPointF globalPosition; // where the pointer is
    double timestamp = 0;
    bool continuous = false; // a touchpad's phased scrolling rather than a wheel's notches
    bool zoom = false; // the wheel with Control held, or a touchpad's pinch: `scale` is set
    double scale = 1.0;
};

// Asked by a recogniser before it acts; every answer has a default, so a screen overrides
// only what it cares about.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
    {
        Q_UNUSED(recognizer);
        return true;
    }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch)
    {
        Q_UNUSED(recognizer);
        Q_UNUSED(touch);
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer& recognizer, GestureRecognizer& other)
    {
        Q_UNUSED(recognizer);
        Q_UNUSED(other);
        return false;
    }
    // True: `recognizer` waits until `other` has failed.
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(
        GestureRecognizer& recognizer, GestureRecognizer& other)
    {
        Q_UNUSED(recognizer);
        Q_UNUSED(other);
        return false;
    }
    // True: `other` waits until `recognizer` has failed.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        GestureRecognizer& recognizer, GestureRecognizer& other)
    {
        Q_UNUSED(recognizer);
        Q_UNUSED(other);
        return false;
    }
};

// Turns the touches that land on a view (or any view inside it) into one gesture, the way
// the phone platform does: every recogniser on the touched view and on the views above it
// watches the same touches; the first to recognise wins unless the others may recognise with
// it, and a recogniser told to wait for another acts only once that one has failed.
// Discrete gestures (taps) go from Possible straight to Ended; continuous ones (pans, pinches,
// long presses) go through Began and Changed. The actions run on every change but Failed.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {}, QObject* parent = nullptr);
    ~GestureRecognizer() override;

    void addTarget(Action action);

    // The view it is attached to; set by addGestureRecognizer.
    [[nodiscard]] QWidget* view() const { return m_view; }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Disabling a recogniser in the middle of its gesture cancels it.
    void setEnabled(bool enabled);
    [[nodiscard]] GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }
    // True (the default): once recognised, the touched widgets stop hearing the touches.
    [[nodiscard]] bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // This recogniser acts only once `other` has failed.
    void requireGestureRecognizerToFail(GestureRecognizer* other);

    // Where the gesture is: the centre of its touches, in `view`'s coordinates.
    [[nodiscard]] virtual QPointF locationInView(const QWidget* view) const;
    [[nodiscard]] int numberOfTouches() const { return int(m_touches.size()); }
    [[nodiscard]] QPointF locationOfTouchInView(int index, const QWidget* view) const;

    // Whether this recogniser, once recognised, stops `other` (the defaults say yes both ways).
    [[nodiscard]] virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    [[nodiscard]] virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;
    // Failure requirements a subclass wants without a delegate.
    [[nodiscard]] virtual bool shouldRequireFailureOfGestureRecognizer(const GestureRecognizer& other) const;
    [[nodiscard]] virtual bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const;

    // Whether it wants the wheel and touchpad scrolling that reach its view.
    [[nodiscard]] virtual bool acceptsScrollInput(const ScrollInput& input) const;
    // Continuous gestures begin, change and end; discrete ones (taps) are recognised at once.
    [[nodiscard]] virtual bool isContinuous() const { return true; }

signals:
    void stateChanged(sv::GestureRecognizer::State state);

protected:
    // Subclasses move the state; the machinery decides whether the move may happen now.
    void setState(State state);
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    virtual void scrollInput(const ScrollInput& input);
    // Back to Possible for the next gesture.
    virtual void reset();
    [[nodiscard]] const std::vector<Touch>& touches() const { return m_touches; }
    // Whether the touch sequence that fed the recogniser is over (every finger lifted).
    [[nodiscard]] bool sequenceEnded() const { return m_sequenceEnded; }
    // Asked to recognise, but held back until a recogniser it waits for has failed.
    [[nodiscard]] bool isWaitingToRecognize() const { return m_pending; }

private:
    friend class GestureArena;
    friend void addGestureRecognizer(QWidget* view, GestureRecognizer* recognizer);
    friend void removeGestureRecognizer(QWidget* view, GestureRecognizer* recognizer);

    void applyState(State state);
    void runActions();

    QPointer<QWidget> m_view;
    State m_state = State::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    GestureRecognizerDelegate* m_delegate = nullptr;
    std::vector<Action> m_actions;
    QList<QPointer<GestureRecognizer>> m_requiredToFail;
    std::vector<Touch> m_touches;
    // A move asked for while another recogniser it waits for is still undecided.
    bool m_pending = false;
    State m_pendingState = State::Possible;
    bool m_sequenceEnded = false;
    bool m_inArena = false;
};

// Attaches a recogniser to a widget; the widget owns it from then on.
void addGestureRecognizer(QWidget* view, GestureRecognizer* recognizer);
// Detaches and deletes it.
void removeGestureRecognizer(QWidget* view, GestureRecognizer* recognizer);
[[nodiscard]] QList<GestureRecognizer*> gestureRecognizers(const QWidget* view);

} // namespace sv
