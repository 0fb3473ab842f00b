#include <Platform/UI/GestureRecognizer.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

Q_LOGGING_CATEGORY(lcGestures, "skyvane.ui.gestures")

namespace sv {

namespace {

// A wheel's notch moves the content this far; a touchpad gives pixels of its own.
constexpr double kPointsPerWheelNotch = 40.0;
// A wheel that has been still this long has finished its gesture.
constexpr int kWheelIdleMilliseconds = 160;

bool isActive(GestureRecognizer::State s)
{
    return s == GestureRecognizer::State::Began || s == GestureRecognizer::State::Changed;
}

bool isTerminal(GestureRecognizer::State s)
{
    return s == GestureRecognizer::State::Ended || s == GestureRecognizer::State::Cancelled
        || s == GestureRecognizer::State::Failed;
}

} // namespace

QPointF Touch::locationInView(const QWidget* target) const
{
    return target ? target->mapFromGlobal(globalPosition) : globalPosition;
}

// Watches the input that reaches every widget of the application and hands it to the
// recognisers of the touched widget and of the widgets above it; decides which recogniser
// wins. One arena serves the whole application; it exists once a recogniser is attached.
class GestureArena : public QObject {
public:
    static GestureArena& shared()
    {
        static GestureArena* arena = [] {
            auto* made = new GestureArena(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *arena;
    }

    void request(GestureRecognizer* recognizer, GestureRecognizer::State state);
    void detach(GestureRecognizer* recognizer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using State = GestureRecognizer::State;
    struct Sequence {
        bool active = false;
        bool touchInput = false;
        bool swallowing = false;
        QPointer<QWidget> target;
        std::vector<QPointer<GestureRecognizer>> participants;
        std::vector<Touch> touches;
    };

    explicit GestureArena(QObject* parent);

    bool handleMouse(QWidget* receiver, QMouseEvent* event);
    bool handleTouch(QWidget* receiver, QTouchEvent* event);
    bool handleWheel(QWidget* receiver, QWheelEvent* event);
    bool handleNativeGesture(QWidget* receiver, QNativeGestureEvent* event);
    bool routeScroll(QWidget* receiver, ScrollInput input);
    void endScroll();

    void beginSequence(Sequence& sequence, QWidget* target, std::vector<Touch> touches);
    void deliver(Sequence& sequence, const std::vector<Touch>& changed, Touch::Phase phase);
    void endSequence(Sequence& sequence);
    void cancelTouchesOfTarget(Sequence& sequence);

    [[nodiscard]] std::vector<GestureRecognizer*> arenaMembers() const;
    [[nodiscard]] bool shouldBegin(GestureRecognizer* recognizer) const;
    [[nodiscard]] static bool simultaneous(GestureRecognizer* a, GestureRecognizer* b);
    [[nodiscard]] static bool prevents(GestureRecognizer* winner, GestureRecognizer* other);
    [[nodiscard]] static bool waitsFor(GestureRecognizer* waiter, GestureRecognizer* other);
    [[nodiscard]] bool hasUndecidedDependency(GestureRecognizer* recognizer) const;
    void tryRecognize(GestureRecognizer* recognizer, State state);
    void commit(GestureRecognizer* recognizer, State state);
    void failed(GestureRecognizer* recognizer);
    void resetFinished();
    [[nodiscard]] bool isDuplicate(QEvent* event, QPointF global);

    Sequence m_mouse;
    Sequence m_touch;
    std::vector<QPointer<GestureRecognizer>> m_lingering;
    QPointer<GestureRecognizer> m_scrollOwner;
    QTimer m_wheelIdle;
    bool m_sendingCancel = false;
    int m_depth = 0;
    // The same event reaches the filter once for each widget it is offered to on its way up.
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastGlobal;
};

GestureArena::GestureArena(QObject* parent)
    : QObject(parent)
{
    m_wheelIdle.setSingleShot(true);
    m_wheelIdle.setInterval(kWheelIdleMilliseconds);
    connect(&m_wheelIdle, &QTimer::timeout, this, [this] { endScroll(); });
}

bool GestureArena::isDuplicate(QEvent* event, QPointF global)
{
    auto* input = static_cast<QInputEvent*>(event);
    // Events live on the stack, so one address can be a new event: compare what they say.
    const bool same = event->type() == m_lastType && input->timestamp() == m_lastTimestamp && global == m_lastGlobal
        && input->timestamp() != 0;
    m_lastType = event->type();
    m_lastTimestamp = input->timestamp();
    m_lastGlobal = global;
    return same;
}

bool GestureArena::eventFilter(QObject* watched, QEvent* event)
{
    if (m_sendingCancel || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(receiver, static_cast<QMouseEvent*>(event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handleTouch(receiver, static_cast<QTouchEvent*>(event));
    case QEvent::Wheel:
        return handleWheel(receiver, static_cast<QWheelEvent*>(event));
    case QEvent::NativeGesture:
        return handleNativeGesture(receiver, static_cast<QNativeGestureEvent*>(event));
    default:
        return false;
    }
}

bool GestureArena::handleMouse(QWidget* receiver, QMouseEvent* event)
{
    // A touch the widgets did not take comes back as mouse events; the touch sequence has it.
    if (event->source() == Qt::MouseEventSynthesizedByQt && m_touch.active)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton))
        return false;
    if (type != QEvent::MouseMove && event->button() != Qt::LeftButton)
        return m_mouse.active && m_mouse.swallowing;
    if (isDuplicate(event, event->globalPosition()))
        return m_mouse.active && m_mouse.swallowing;

    Touch touch;
    touch.identifier = 0;
    touch.globalPosition = event->globalPosition();
    touch.timestamp = double(event->timestamp()) / 1000.0;
    touch.view = receiver;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (m_mouse.active)
            return m_mouse.swallowing;
        touch.phase = Touch::Phase::Began;
        touch.startGlobalPosition = touch.globalPosition;
        beginSequence(m_mouse, receiver, { touch });
        return false;
    }
    if (!m_mouse.active)
        return false;
    const bool swallow = m_mouse.swallowing;
    touch.startGlobalPosition
        = m_mouse.touches.empty() ? touch.globalPosition : m_mouse.touches.front().startGlobalPosition;
    touch.view = m_mouse.touches.empty() ? receiver : m_mouse.touches.front().view.data();
    if (type == QEvent::MouseMove) {
        touch.phase = Touch::Phase::Moved;
        deliver(m_mouse, { touch }, Touch::Phase::Moved);
        return swallow || m_mouse.swallowing;
    }
    touch.phase = Touch::Phase::Ended;
    deliver(m_mouse, { touch }, Touch::Phase::Ended);
    const bool swallowed = swallow || m_mouse.swallowing;
    endSequence(m_mouse);
    return swallowed;
}

bool GestureArena::handleTouch(QWidget* receiver, QTouchEvent* event)
{
    if (event->points().isEmpty())
        return false;
    if (isDuplicate(event, event->points().first().globalPosition()))
        return m_touch.active && m_touch.swallowing;
    const double timestamp = double(event->timestamp()) / 1000.0;
    if (event->type() == QEvent::TouchCancel) {
        if (m_touch.active) {
            std::vector<Touch> cancelled = m_touch.touches;
            for (Touch& t : cancelled)
                t.phase = Touch::Phase::Cancelled;
            deliver(m_touch, cancelled, Touch::Phase::Cancelled);
            endSequence(m_touch);
        }
        return false;
    }
    std::vector<Touch> began, moved, ended;
    for (const QEventPoint& point : event->points()) {
        Touch touch;
        touch.identifier = point.id();
        touch.globalPosition = point.globalPosition();
        touch.startGlobalPosition = point.globalPressPosition();
        touch.timestamp = timestamp;
        touch.view = receiver;
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            touch.phase = Touch::Phase::Began;
            began.push_back(touch);
            break;
        case QEventPoint::State::Released:
            touch.phase = Touch::Phase::Ended;
            ended.push_back(touch);
            break;
        case QEventPoint::State::Updated:
            touch.phase = Touch::Phase::Moved;
            moved.push_back(touch);
            break;
        default:
            break;
        }
    }
    if (event->type() == QEvent::TouchBegin || !m_touch.active) {
        if (began.empty())
            return false;
        // The deepest widget under the first finger is the touched view, as for a click.
        QWidget* target = receiver;
        if (QWidget* child = receiver->childAt(receiver->mapFromGlobal(began.front().globalPosition).toPoint()))
            target = child;
        for (Touch& t : began)
            t.view = target;
        beginSequence(m_touch, target, began);
        // A widget that takes touches lets its recognisers have them, whatever it does itself.
        if (m_touch.active && !m_touch.participants.empty()) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!began.empty()) {
        for (Touch& t : began)
            t.view = m_touch.target;
        deliver(m_touch, began, Touch::Phase::Began);
    }
    if (!moved.empty())
        deliver(m_touch, moved, Touch::Phase::Moved);
    if (!ended.empty())
        deliver(m_touch, ended, Touch::Phase::Ended);
    if (event->type() == QEvent::TouchEnd || m_touch.touches.empty())
        endSequence(m_touch);
    event->accept();
    return true;
}

bool GestureArena::handleWheel(QWidget* receiver, QWheelEvent* event)
{
    if (isDuplicate(event, event->globalPosition()))
        return m_scrollOwner != nullptr;
    ScrollInput input;
    input.globalPosition = event->globalPosition();
    input.timestamp = double(event->timestamp()) / 1000.0;
    input.continuous = event->phase() != Qt::NoScrollPhase;
    QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                  : QPointF(event->angleDelta()) / 120.0 * kPointsPerWheelNotch;
    if ((event->modifiers() & Qt::ShiftModifier) && qFuzzyIsNull(delta.x())) {
        delta = QPointF(delta.y(), 0);
    }
    if (event->modifiers() & Qt::ControlModifier) {
        input.zoom = true;
        const double notches = event->angleDelta().y() / 120.0;
        input.scale = std::pow(1.2, notches);
        delta = {};
    }
    input.delta = delta;
    switch (event->phase()) {
    case Qt::ScrollBegin:
        input.phase = ScrollInput::Phase::Began;
        break;
    case Qt::ScrollEnd:
        input.phase = ScrollInput::Phase::Ended;
        break;
    default:
        input.phase = ScrollInput::Phase::Changed;
        break;
    }
    return routeScroll(receiver, input);
}

bool GestureArena::handleNativeGesture(QWidget* receiver, QNativeGestureEvent* event)
{
    if (event->gestureType() != Qt::ZoomNativeGesture && event->gestureType() != Qt::BeginNativeGesture
        && event->gestureType() != Qt::EndNativeGesture)
        return false;
    ScrollInput input;
    input.globalPosition = event->globalPosition();
    input.timestamp = double(event->timestamp()) / 1000.0;
    input.continuous = true;
    input.zoom = true;
    if (event->gestureType() == Qt::BeginNativeGesture) {
        input.phase = ScrollInput::Phase::Began;
    } else if (event->gestureType() == Qt::EndNativeGesture) {
        input.phase = ScrollInput::Phase::Ended;
    } else {
        input.phase = ScrollInput::Phase::Changed;
        input.scale = 1.0 + event->value();
    }
    return routeScroll(receiver, input);
}

bool GestureArena::routeScroll(QWidget* receiver, ScrollInput input)
{
    if (m_scrollOwner && m_scrollOwner->m_state != State::Failed) {
        // A gesture already under way keeps the wheel until it ends, whatever it turns to.
        if (input.phase == ScrollInput::Phase::Began)
            input.phase = ScrollInput::Phase::Changed;
        QPointer<GestureRecognizer> owner = m_scrollOwner;
        if (input.phase == ScrollInput::Phase::Ended) {
            m_wheelIdle.stop();
            m_scrollOwner = nullptr;
        } else if (!input.continuous) {
            m_wheelIdle.start();
        }
        owner->scrollInput(input);
        if (owner && input.phase == ScrollInput::Phase::Ended)
            resetFinished();
        return true;
    }
    m_scrollOwner = nullptr;
    if (input.phase == ScrollInput::Phase::Ended)
        return false;
    input.phase = ScrollInput::Phase::Began;
    for (QWidget* w = receiver; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        for (GestureRecognizer* r : gestureRecognizers(w)) {
            if (!r->isEnabled() || !w->isVisible() || !r->acceptsScrollInput(input))
                continue;
            if (r->m_state != State::Possible)
                r->reset();
            r->m_sequenceEnded = false;
            QPointer<GestureRecognizer> guard(r);
            m_scrollOwner = r;
            r->scrollInput(input);
            if (guard && guard->m_state != State::Failed && guard->m_state != State::Possible) {
                if (!input.continuous)
                    m_wheelIdle.start();
                return true;
            }
            m_scrollOwner = nullptr;
            if (guard && guard->m_state == State::Failed)
                guard->reset();
        }
    }
    return false;
}

void GestureArena::endScroll()
{
    if (!m_scrollOwner)
        return;
    ScrollInput input;
    input.phase = ScrollInput::Phase::Ended;
    input.globalPosition = QCursor::pos();
    QPointer<GestureRecognizer> owner = m_scrollOwner;
    m_scrollOwner = nullptr;
    owner->scrollInput(input);
    if (owner)
        resetFinished();
}

void GestureArena::beginSequence(Sequence& sequence, QWidget* target, std::vector<Touch> touches)
{
    resetFinished();
    sequence = Sequence {};
    sequence.active = true;
    sequence.touchInput = &sequence == &m_touch;
    sequence.target = target;
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        for (GestureRecognizer* r : gestureRecognizers(w)) {
            if (!r->isEnabled() || !w->isVisible())
                continue;
            if (r->m_delegate && !r->m_delegate->gestureRecognizerShouldReceiveTouch(*r, touches.front()))
                continue;
            sequence.participants.emplace_back(r);
        }
    }
    // A recogniser still waiting for a further tap that this touch does not reach has failed.
    const auto lingering = m_lingering;
    m_lingering.clear();
    for (const auto& r : lingering) {
        if (!r)
            continue;
        const bool joins = std::any_of(
            sequence.participants.begin(), sequence.participants.end(), [&](const auto& p) { return p == r; });
        if (joins)
            m_lingering.push_back(r);
        else if (r->m_state == State::Possible)
            tryRecognize(r, State::Failed);
    }
    if (sequence.participants.empty()) {
        sequence.active = !m_lingering.empty();
        if (!sequence.active)
            return;
    }
    for (const auto& r : sequence.participants) {
        if (r && r->m_state != State::Possible && !std::count(m_lingering.begin(), m_lingering.end(), r))
            r->reset();
        if (r) {
            r->m_inArena = true;
            r->m_sequenceEnded = false;
        }
    }
    deliver(sequence, touches, Touch::Phase::Began);
}

void GestureArena::deliver(Sequence& sequence, const std::vector<Touch>& changed, Touch::Phase phase)
{
    // Keep the sequence's own list of fingers current.
    for (const Touch& t : changed) {
        auto it = std::find_if(sequence.touches.begin(), sequence.touches.end(),
            [&](const Touch& s) { return s.identifier == t.identifier; });
        if (phase == Touch::Phase::Began) {
            if (it == sequence.touches.end())
                sequence.touches.push_back(t);
        } else if (it != sequence.touches.end()) {
            const QPointF start = it->startGlobalPosition;
            *it = t;
            it->startGlobalPosition = start;
        }
    }
    ++m_depth;
    const auto participants = sequence.participants;
    for (const auto& r : participants) {
        if (!r || !r->m_enabled || r->m_state == State::Failed || r->m_state == State::Cancelled
            || r->m_state == State::Ended)
            continue;
        r->m_touches = sequence.touches;
        switch (phase) {
        case Touch::Phase::Began:
            r->touchesBegan(changed);
            break;
        case Touch::Phase::Moved:
        case Touch::Phase::Stationary:
            r->touchesMoved(changed);
            break;
        case Touch::Phase::Ended:
            r->touchesEnded(changed);
            break;
        case Touch::Phase::Cancelled:
            r->touchesCancelled(changed);
            break;
        }
    }
    --m_depth;
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled) {
        for (const Touch& t : changed)
            std::erase_if(sequence.touches, [&](const Touch& s) { return s.identifier == t.identifier; });
        for (const auto& r : participants)
            if (r)
                r->m_touches = sequence.touches;
    }
}

void GestureArena::endSequence(Sequence& sequence)
{
    const auto participants = sequence.participants;
    sequence.active = false;
    sequence.swallowing = false;
    sequence.touches.clear();
    sequence.participants.clear();
    for (const auto& r : participants) {
        if (!r)
            continue;
        r->m_sequenceEnded = true;
        r->m_inArena = false;
        if (r->m_state == State::Possible && std::find(m_lingering.begin(), m_lingering.end(), r) == m_lingering.end())
            m_lingering.push_back(r);
        // A finished gesture is ready for the next one once every finger has lifted.
        else if (isTerminal(r->m_state) && r != m_scrollOwner && m_depth == 0)
            r->reset();
    }
    resetFinished();
}

void GestureArena::resetFinished()
{
    if (m_depth > 0)
        return;
    auto sweep = [this](const std::vector<QPointer<GestureRecognizer>>& list) {
        for (const auto& r : list)
            if (r && isTerminal(r->m_state) && r != m_scrollOwner)
                r->reset();
    };
    if (!m_mouse.active)
        sweep(m_mouse.participants);
    if (!m_touch.active)
        sweep(m_touch.participants);
    std::erase_if(m_lingering, [](const auto& r) { return !r || (r->m_state != State::Possible); });
    for (const auto& r : m_lingering)
        if (r && r->m_state == State::Possible && !r->m_pending && r->m_sequenceEnded) {
            // still waiting for a later tap or for another recogniser: nothing to do
        }
}

void GestureArena::cancelTouchesOfTarget(Sequence& sequence)
{
    if (sequence.swallowing)
        return;
    sequence.swallowing = true;
    QWidget* target = sequence.target;
    if (!target || sequence.touchInput)
        return;
    // Widgets have no cancelled touch: a release far outside makes a pressed button let go
    // without clicking.
    const QPointF far(-1.0e6, -1.0e6);
    QMouseEvent release(QEvent::MouseButtonRelease, far, far, far, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    m_sendingCancel = true;
    QCoreApplication::sendEvent(target, &release);
    m_sendingCancel = false;
}

std::vector<GestureRecognizer*> GestureArena::arenaMembers() const
{
    std::vector<GestureRecognizer*> members;
    auto add = [&](const std::vector<QPointer<GestureRecognizer>>& list) {
        for (const auto& r : list)
            if (r && std::find(members.begin(), members.end(), r.data()) == members.end())
                members.push_back(r);
    };
    if (m_mouse.active)
        add(m_mouse.participants);
    if (m_touch.active)
        add(m_touch.participants);
    add(m_lingering);
    return members;
}

bool GestureArena::shouldBegin(GestureRecognizer* recognizer) const
{
    return !recognizer->m_delegate || recognizer->m_delegate->gestureRecognizerShouldBegin(*recognizer);
}

bool GestureArena::simultaneous(GestureRecognizer* a, GestureRecognizer* b)
{
    return (a->m_delegate && a->m_delegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*a, *b))
        || (b->m_delegate
            && b->m_delegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*b, *a));
}

bool GestureArena::prevents(GestureRecognizer* winner, GestureRecognizer* other)
{
    return !simultaneous(winner, other) && winner->canPreventGestureRecognizer(*other)
        && other->canBePreventedByGestureRecognizer(*winner);
}

bool GestureArena::waitsFor(GestureRecognizer* waiter, GestureRecognizer* other)
{
    if (waiter == other)
        return false;
    for (const auto& r : waiter->m_requiredToFail)
        if (r == other)
            return true;
    return waiter->shouldRequireFailureOfGestureRecognizer(*other)
        || other->shouldBeRequiredToFailByGestureRecognizer(*waiter)
        || (waiter->m_delegate
            && waiter->m_delegate->gestureRecognizerShouldRequireFailureOfGestureRecognizer(*waiter, *other))
        || (other->m_delegate
            && other->m_delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*other, *waiter));
}

bool GestureArena::hasUndecidedDependency(GestureRecognizer* recognizer) const
{
    for (GestureRecognizer* other : arenaMembers())
        if (other != recognizer && other->m_state == State::Possible && other->m_enabled && waitsFor(recognizer, other))
            return true;
    return false;
}

void GestureArena::request(GestureRecognizer* recognizer, State state)
{
    const State current = recognizer->m_state;
    if (state == current && state != State::Changed)
        return;
    if (current == State::Possible) {
        if (state == State::Began || state == State::Ended) {
            if (recognizer->m_pending) {
                // Still waiting: a continuous gesture that ends meanwhile ends once released.
                if (state == State::Ended)
                    recognizer->m_pendingState = State::Ended;
                return;
            }
            tryRecognize(recognizer, state);
            return;
        }
        if (state == State::Changed)
            return;
        if (state == State::Failed || state == State::Cancelled) {
            recognizer->m_pending = false;
            recognizer->applyState(State::Failed);
            failed(recognizer);
            return;
        }
        return;
    }
    if (isTerminal(current))
        return;
    // Began or Changed: the gesture goes on, ends or is cancelled.
    recognizer->applyState(state);
    if (isTerminal(state) && !m_mouse.active && !m_touch.active)
        resetFinished();
}

void GestureArena::tryRecognize(GestureRecognizer* recognizer, State state)
{
    QPointer<GestureRecognizer> guard(recognizer);
    if (state == State::Failed) {
        recognizer->m_pending = false;
        recognizer->applyState(State::Failed);
        failed(recognizer);
        return;
    }
    if (!shouldBegin(recognizer)) {
        if (!guard)
            return;
        recognizer->m_pending = false;
        recognizer->applyState(State::Failed);
        failed(recognizer);
        return;
    }
    for (GestureRecognizer* other : arenaMembers()) {
        if (other == recognizer)
            continue;
        const bool won = isActive(other->m_state) || other->m_state == State::Ended;
        if (won && prevents(other, recognizer)) {
            recognizer->m_pending = false;
            recognizer->applyState(State::Failed);
            failed(recognizer);
            return;
        }
    }
    if (hasUndecidedDependency(recognizer)) {
        recognizer->m_pending = true;
        recognizer->m_pendingState = state;
        return;
    }
    commit(recognizer, state);
}

void GestureArena::commit(GestureRecognizer* recognizer, State state)
{
    QPointer<GestureRecognizer> guard(recognizer);
    const bool endAfterwards
        = recognizer->m_pending && recognizer->m_pendingState == State::Ended && state == State::Began;
    recognizer->m_pending = false;
    // The winner stops every undecided recogniser it may stop, and those waiting for it.
    for (GestureRecognizer* other : arenaMembers()) {
        if (other == recognizer || other->m_state != State::Possible)
            continue;
        if (prevents(recognizer, other) || (other->m_pending && waitsFor(other, recognizer))) {
            other->m_pending = false;
            other->applyState(State::Failed);
        }
    }
    if (!guard)
        return;
    if (recognizer->m_cancelsTouchesInView) {
        if (m_mouse.active && std::any_of(m_mouse.participants.begin(), m_mouse.participants.end(), [&](const auto& p) {
                return p == recognizer;
            }))
            cancelTouchesOfTarget(m_mouse);
        if (m_touch.active && std::any_of(m_touch.participants.begin(), m_touch.participants.end(), [&](const auto& p) {
                return p == recognizer;
            }))
            cancelTouchesOfTarget(m_touch);
    }
    recognizer->applyState(state);
    if (guard && endAfterwards && isActive(recognizer->m_state))
        recognizer->applyState(State::Ended);
    // Recognisers that failed above free those that waited for them.
    for (GestureRecognizer* other : arenaMembers())
        if (other->m_state == State::Failed)
            failed(other);
    if (!m_mouse.active && !m_touch.active)
        resetFinished();
}

void GestureArena::failed(GestureRecognizer* recognizer)
{
    Q_UNUSED(recognizer);
    // A recogniser that waited only on ones that have now failed may act.
    bool progress = true;
    while (progress) {
        progress = false;
        for (GestureRecognizer* waiter : arenaMembers()) {
            if (!waiter->m_pending || waiter->m_state != State::Possible || hasUndecidedDependency(waiter))
                continue;
            bool blocked = !shouldBegin(waiter);
            for (GestureRecognizer* other : arenaMembers()) {
                if (blocked)
                    break;
                if (other != waiter && (isActive(other->m_state) || other->m_state == State::Ended)
                    && prevents(other, waiter))
                    blocked = true;
            }
            if (blocked) {
                waiter->m_pending = false;
                waiter->applyState(State::Failed);
            } else {
                // A continuous gesture that ended while it waited begins and ends at once.
                const State wanted = waiter->m_pendingState;
                commit(waiter, wanted == State::Ended && waiter->isContinuous() ? State::Began : wanted);
            }
            progress = true;
            break;
        }
    }
    if (!m_mouse.active && !m_touch.active)
        resetFinished();
}

void GestureArena::detach(GestureRecognizer* recognizer)
{
    if (m_scrollOwner == recognizer)
        m_scrollOwner = nullptr;
    std::erase_if(m_lingering, [&](const auto& r) { return !r || r == recognizer; });
    std::erase_if(m_mouse.participants, [&](const auto& r) { return !r || r == recognizer; });
    std::erase_if(m_touch.participants, [&](const auto& r) { return !r || r == recognizer; });
}

GestureRecognizer::GestureRecognizer(Action action, QObject* parent)
    : QObject(parent)
{
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    if (QCoreApplication::instance())
        GestureArena::shared().detach(this);
}

void GestureRecognizer::addTarget(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        if (m_state == State::Began || m_state == State::Changed)
            setState(State::Cancelled);
        else if (m_state == State::Possible)
            m_pending = false;
        reset();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(GestureRecognizer* other)
{
    if (other && other != this && !m_requiredToFail.contains(other))
        m_requiredToFail.append(other);
}

QPointF GestureRecognizer::locationInView(const QWidget* target) const
{
    if (m_touches.empty())
        return target && m_view ? target->mapFrom(m_view.data(), QPointF(0, 0)) : QPointF();
    QPointF sum;
    for (const Touch& t : m_touches)
        sum += t.globalPosition;
    const QPointF centre = sum / double(m_touches.size());
    return target ? target->mapFromGlobal(centre) : centre;
}

QPointF GestureRecognizer::locationOfTouchInView(int index, const QWidget* target) const
{
    if (index < 0 || index >= int(m_touches.size()))
        return {};
    return m_touches[size_t(index)].locationInView(target);
}

bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer& other) const
{
    Q_UNUSED(other);
    return true;
}

bool GestureRecognizer::canBePreventedByGestureRecognizer(const GestureRecognizer& other) const
{
    Q_UNUSED(other);
    return true;
}

bool GestureRecognizer::shouldRequireFailureOfGestureRecognizer(const GestureRecognizer& other) const
{
    Q_UNUSED(other);
    return false;
}

bool GestureRecognizer::shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const
{
    Q_UNUSED(other);
    return false;
}

bool GestureRecognizer::acceptsScrollInput(const ScrollInput& input) const
{
    Q_UNUSED(input);
    return false;
}

void GestureRecognizer::setState(State state)
{
    GestureArena::shared().request(this, state);
}

void GestureRecognizer::touchesBegan(const std::vector<Touch>& touches)
{
    Q_UNUSED(touches);
}
void GestureRecognizer::touchesMoved(const std::vector<Touch>& touches)
{
    Q_UNUSED(touches);
}
void GestureRecognizer::touchesEnded(const std::vector<Touch>& touches)
{
    Q_UNUSED(touches);
}

void GestureRecognizer::touchesCancelled(const std::vector<Touch>& touches)
{
    Q_UNUSED(touches);
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::scrollInput(const ScrollInput& input)
{
    Q_UNUSED(input);
}

void GestureRecognizer::reset()
{
    m_state = State::Possible;
    m_pending = false;
    m_pendingState = State::Possible;
    m_touches.clear();
}

void GestureRecognizer::applyState(State state)
{
    m_state = state;
    QPointer<GestureRecognizer> guard(this);
    if (state != State::Failed && state != State::Possible)
        runActions();
    if (guard)
        emit stateChanged(state);
}

void GestureRecognizer::runActions()
{
    QPointer<GestureRecognizer> guard(this);
    const auto actions = m_actions;
    for (const Action& action : actions) {
        if (!guard)
            return;
        action(*this);
    }
}

void addGestureRecognizer(QWidget* view, GestureRecognizer* recognizer)
{
    if (!view || !recognizer)
        return;
    (void)GestureArena::shared();
    recognizer->m_view = view;
    // The view owns its recognisers; they are found again as its children, in the order added.
    recognizer->setParent(nullptr);
    recognizer->setParent(view);
}

void removeGestureRecognizer(QWidget* view, GestureRecognizer* recognizer)
{
    if (!view || !recognizer || recognizer->m_view != view)
        return;
    recognizer->m_view = nullptr;
    delete recognizer;
}

QList<GestureRecognizer*> gestureRecognizers(const QWidget* view)
{
    if (!view)
        return {};
    QList<GestureRecognizer*> result = view->findChildren<GestureRecognizer*>(Qt::FindDirectChildrenOnly);
    result.removeIf([view](GestureRecognizer* r) { return r->view() != view; });
    return result;
}

} // namespace sv
