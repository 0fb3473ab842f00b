#include <Platform/UI/PinchGestureRecognizer.h>

#include <QWidget>

#include <cmath>

namespace sv {

PinchGestureRecognizer::PinchGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
}

void PinchGestureRecognizer::setScale(double scale)
{
    // Later movement multiplies the given scale.
    const double current = m_startSpread > 0 && touches().size() >= 2 ? spread() / m_startSpread : 1.0;
    m_scaleBase = current > 0 ? scale / current : scale;
    m_scale = scale;
    m_lastScale = scale;
}

QPointF PinchGestureRecognizer::locationInView(const QWidget* view) const
{
    if (touches().size() >= 2)
        return GestureRecognizer::locationInView(view);
    return view ? view->mapFromGlobal(m_location) : m_location;
}

double PinchGestureRecognizer::spread() const
{
    if (touches().size() < 2)
        return 0;
    const QPointF a = touches()[0].globalPosition;
    const QPointF b = touches()[1].globalPosition;
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

void PinchGestureRecognizer::touchesBegan(const std::vector<Touch>& began)
{
    if (touches().size() > 2 && state() == State::Possible) {
        setState(State::Failed);
        return;
    }
    if (touches().size() == 2) {
        m_startSpread = spread();
        m_scaleBase = m_scale;
        m_lastTime = began.front().timestamp;
        m_location = (touches()[0].globalPosition + touches()[1].globalPosition) / 2.0;
    }
}

void PinchGestureRecognizer::touchesMoved(const std::vector<Touch>& moved)
{
    if (touches().size() < 2 || m_startSpread <= 0)
        return;
    m_location = (touches()[0].globalPosition + touches()[1].globalPosition) / 2.0;
    const double current = spread();
    const double scale = m_scaleBase * current / m_startSpread;
    const double now = moved.front().timestamp;
    if (now > m_lastTime)
        m_velocity = (scale - m_lastScale) / (now - m_lastTime);
    m_lastTime = now;
    m_lastScale = scale;
    m_scale = scale;
    if (state() == State::Possible) {
        if (std::abs(current - m_startSpread) >= kHysteresis)
            setState(State::Began);
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const std::vector<Touch>& ended)
{
    Q_UNUSED(ended);
    if (state() == State::Possible) {
        if (int(touches().size()) <= int(ended.size()))
            setState(State::Failed);
        return;
    }
    // The pinch ends as soon as either finger lifts.
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void PinchGestureRecognizer::scrollInput(const ScrollInput& input)
{
    m_location = input.globalPosition.isNull() ? m_location : input.globalPosition;
    switch (input.phase) {
    case ScrollInput::Phase::Began:
        m_scale = input.scale;
        m_velocity = 0;
        m_lastTime = input.timestamp;
        m_lastScale = m_scale;
        setState(State::Began);
        break;
    case ScrollInput::Phase::Changed:
        m_scale *= input.scale;
        if (input.timestamp > m_lastTime)
            m_velocity = (m_scale - m_lastScale) / (input.timestamp - m_lastTime);
        m_lastTime = input.timestamp;
        m_lastScale = m_scale;
        if (state() == State::Began || state() == State::Changed)
            setState(State::Changed);
        break;
    case ScrollInput::Phase::Ended:
        m_velocity = 0;
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        break;
    }
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_scale = 1.0;
    m_scaleBase = 1.0;
    m_velocity = 0;
    m_startSpread = 0;
    m_lastScale = 1.0;
}

} // namespace sv
