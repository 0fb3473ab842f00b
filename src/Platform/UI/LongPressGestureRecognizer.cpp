#include <Platform/UI/LongPressGestureRecognizer.h>

#include <cmath>

namespace sv {

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LongPressGestureRecognizer::held);
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>& began)
{
    Q_UNUSED(began);
    if (state() != State::Possible)
        return;
    if (int(touches().size()) == m_touchesRequired)
        m_timer.start(int(std::lround(m_minimumPressDuration * 1000.0)));
    else
        m_timer.stop();
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>& moved)
{
    if (state() == State::Possible) {
        for (const Touch& t : moved)
            if (std::hypot(
                    t.globalPosition.x() - t.startGlobalPosition.x(), t.globalPosition.y() - t.startGlobalPosition.y())
                > m_allowableMovement) {
                m_timer.stop();
                setState(State::Failed);
                return;
            }
        return;
    }
    if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>& ended)
{
    Q_UNUSED(ended);
    m_timer.stop();
    if (state() == State::Possible)
        setState(State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void LongPressGestureRecognizer::held()
{
    if (state() == State::Possible && int(touches().size()) == m_touchesRequired)
        setState(State::Began);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_timer.stop();
}

} // namespace sv
