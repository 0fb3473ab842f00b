#include <Platform/UI/TapGestureRecognizer.h>

#include <Platform/UI/Control.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

namespace sv {

namespace {

bool isControl(const QWidget* w)
{
    return qobject_cast<const Control*>(w) || qobject_cast<const QAbstractButton*>(w)
        || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w);
}

// Whether the touch landed on a control of its own inside `view`.
bool landsOnControl(const QWidget* touched, const QWidget* view)
{
    for (const QWidget* w = touched; w && w != view; w = w->parentWidget())
        if (isControl(w))
            return true;
    return false;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

TapGestureRecognizer::TapGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
{
    m_nextTapTimer.setSingleShot(true);
    connect(&m_nextTapTimer, &QTimer::timeout, this, &TapGestureRecognizer::tooLate);
}

bool TapGestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer& other) const
{
    // A single tap does not stop a double tap that is still counting, nor the reverse.
    if (auto* tap = qobject_cast<const TapGestureRecognizer*>(&other))
        return tap->m_tapsRequired <= m_tapsRequired;
    return true;
}

QPointF TapGestureRecognizer::locationInView(const QWidget* target) const
{
    if (!touches().empty())
        return GestureRecognizer::locationInView(target);
    return target ? target->mapFromGlobal(m_lastGlobal) : m_lastGlobal;
}

void TapGestureRecognizer::touchesBegan(const std::vector<Touch>& began)
{
    m_nextTapTimer.stop();
    if (state() != State::Possible)
        return;
    for (const Touch& t : began)
        if (landsOnControl(t.view, view())) {
            setState(State::Failed);
            return;
        }
    if (m_tapsSoFar == 0)
        m_firstTapGlobal = began.front().globalPosition;
    else if (distance(began.front().globalPosition, m_firstTapGlobal) > kAllowableMovement * 4) {
        setState(State::Failed);
        return;
    }
    m_maxTouches = std::max(m_maxTouches, int(touches().size()));
    m_lastGlobal = began.front().globalPosition;
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch>& moved)
{
    if (state() != State::Possible)
        return;
    for (const Touch& t : moved)
        if (distance(t.globalPosition, t.startGlobalPosition) > kAllowableMovement) {
            setState(State::Failed);
            return;
        }
    m_lastGlobal = moved.front().globalPosition;
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch>& ended)
{
    if (state() != State::Possible)
        return;
    m_lastGlobal = ended.front().globalPosition;
    if (!touches().empty() && int(touches().size()) > int(ended.size()))
        return; // some fingers are still down
    if (m_maxTouches != m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    m_maxTouches = 0;
    ++m_tapsSoFar;
    if (m_tapsSoFar >= m_tapsRequired) {
        setState(State::Ended);
        return;
    }
    m_nextTapTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TapGestureRecognizer::tooLate()
{
    if (state() == State::Possible)
        setState(State::Failed);
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_nextTapTimer.stop();
    m_tapsSoFar = 0;
    m_maxTouches = 0;
}

} // namespace sv
