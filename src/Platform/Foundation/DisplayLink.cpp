#include <Platform/Foundation/DisplayLink.h>

#include <Platform/Foundation/MediaTime.h>

#include <cmath>

namespace sv {

DisplayLink::DisplayLink(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DisplayLink::fire);
}

void DisplayLink::start()
{
    if (m_running)
        return;
    m_running = true;
    m_startTime = currentMediaTime();
    m_frameIndex = 0;
    scheduleNext();
}

void DisplayLink::stop()
{
    m_running = false;
    m_timer.stop();
}

void DisplayLink::fire()
{
    if (!m_running)
        return;
    m_timestamp = currentMediaTime();
    ++m_tickCount;
    emit tick(m_timestamp);
    if (m_running)
        scheduleNext();
}

void DisplayLink::scheduleNext()
{
    const double now = currentMediaTime();
    const auto due = static_cast<qint64>(std::floor((now - m_startTime) / kFrameInterval)) + 1;
    m_frameIndex = std::max(m_frameIndex + 1, due);
    const double deadline = m_startTime + m_frameIndex * kFrameInterval;
    const auto waitMs = static_cast<int>(std::max(0.0, std::round((deadline - now) * 1000.0)));
    m_timer.start(waitMs);
}

} // namespace sv
