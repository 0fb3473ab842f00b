#include <Platform/UI/PanGestureRecognizer.h>

#include <QWidget>

#include <cmath>

namespace sv {

namespace {
// Velocity is taken over this much of the latest movement.
constexpr double kVelocityWindow = 0.1;
} // namespace

PanGestureRecognizer::PanGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

QPointF PanGestureRecognizer::translationInView(const QWidget* view) const
{
    Q_UNUSED(view); // views are never scaled or turned, so a distance is the same in every one
    return m_translation;
}

void PanGestureRecognizer::setTranslationInView(QPointF translation, const QWidget* view)
{
    Q_UNUSED(view);
    // Later movement adds to the given translation.
    m_origin += m_translation - translation;
    m_translation = translation;
    m_samples.clear();
}

QPointF PanGestureRecognizer::velocityInView(const QWidget* view) const
{
    Q_UNUSED(view);
    return m_velocity;
}

bool PanGestureRecognizer::acceptsScrollInput(const ScrollInput& input) const
{
    if (input.zoom)
        return false;
    return input.continuous ? bool(m_scrollTypes & ScrollType::Continuous) : bool(m_scrollTypes & ScrollType::Discrete);
}

QPointF PanGestureRecognizer::locationInView(const QWidget* view) const
{
    if (!touches().empty())
        return GestureRecognizer::locationInView(view);
    return view ? view->mapFromGlobal(m_lastLocation) : m_lastLocation;
}

QPointF PanGestureRecognizer::centroid() const
{
    QPointF sum;
    for (const Touch& t : touches())
        sum += t.globalPosition;
    return touches().empty() ? m_lastLocation : sum / double(touches().size());
}

void PanGestureRecognizer::addSample(double time, QPointF position)
{
    m_samples.push_back({ time, position });
    while (m_samples.size() > 2 && time - m_samples.front().time > kVelocityWindow)
        m_samples.pop_front();
    const Sample& first = m_samples.front();
    const double dt = time - first.time;
    m_velocity = dt > 1e-6 ? (position - first.position) / dt : QPointF();
}

void PanGestureRecognizer::rebase()
{
    // A finger joining or leaving moves the centroid; the translation carries on from where it was.
    const QPointF c = centroid();
    m_origin = c - m_translation;
    m_samples.clear();
    m_lastLocation = c;
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch>& began)
{
    if (state() == State::Possible && m_touchCount == 0) {
        m_scrolling = false;
        m_translation = {};
        m_origin = centroid();
        m_velocity = {};
        m_samples.clear();
    }
    m_touchCount = int(touches().size());
    if (m_touchCount > m_maximumTouches && state() == State::Possible) {
        setState(State::Failed);
        return;
    }
    rebase();
    addSample(began.front().timestamp, centroid());
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch>& moved)
{
    const QPointF c = centroid();
    m_lastLocation = c;
    m_translation = c - m_origin;
    addSample(moved.front().timestamp, c);
    if (state() == State::Possible) {
        if (m_touchCount < m_minimumTouches)
            return;
        if (std::hypot(m_translation.x(), m_translation.y()) < kHysteresis)
            return;
        m_wantsToBegin = true;
        setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch>& ended)
{
    addSample(ended.front().timestamp, ended.front().globalPosition);
    m_touchCount = int(touches().size()) - int(ended.size());
    if (m_touchCount > 0) {
        // Fewer fingers: the pan goes on from the remaining ones.
        std::vector<Touch> left;
        for (const Touch& t : touches())
            if (std::none_of(ended.begin(), ended.end(), [&](const Touch& e) { return e.identifier == t.identifier; }))
                left.push_back(t);
        QPointF sum;
        for (const Touch& t : left)
            sum += t.globalPosition;
        m_origin = sum / double(left.size()) - m_translation;
        return;
    }
    m_lastLocation = ended.front().globalPosition;
    if (state() == State::Possible)
        setState(m_wantsToBegin ? State::Ended : State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void PanGestureRecognizer::scrollInput(const ScrollInput& input)
{
    m_lastLocation = input.globalPosition;
    switch (input.phase) {
    case ScrollInput::Phase::Began:
        m_scrolling = true;
        m_translation = input.delta;
        m_velocity = {};
        m_samples.clear();
        m_samples.push_back({ input.timestamp, {} });
        setState(State::Began);
        break;
    case ScrollInput::Phase::Changed:
        m_translation += input.delta;
        if (input.continuous)
            addSample(input.timestamp, m_translation);
        if (state() == State::Began || state() == State::Changed)
            setState(State::Changed);
        break;
    case ScrollInput::Phase::Ended:
        // A wheel's notches carry no speed; a touchpad's own momentum arrives as more scrolling.
        m_velocity = {};
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        break;
    }
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_wantsToBegin = false;
    m_touchCount = 0;
    m_scrolling = false;
    m_translation = {};
    m_samples.clear();
}

} // namespace sv
