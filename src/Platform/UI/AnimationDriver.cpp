#include <Platform/UI/AnimationDriver.h>

#include <Platform/Foundation/MediaTime.h>

#include <algorithm>

namespace sv {

AnimationClient::~AnimationClient()
{
    AnimationDriver::shared().remove(this);
}

AnimationDriver& AnimationDriver::shared()
{
    static AnimationDriver driver;
    return driver;
}

AnimationDriver::AnimationDriver()
{
    connect(&m_displayLink, &DisplayLink::tick, this, [this] { runFrame(now()); });
}

double AnimationDriver::now() const
{
    return m_manual ? m_manualTime : currentMediaTime();
}

void AnimationDriver::wake(AnimationClient* client)
{
    if (!client || isActive(client))
        return;
    m_clients.push_back(client);
    updateDisplayLink();
}

void AnimationDriver::remove(AnimationClient* client)
{
    auto it = std::find(m_clients.begin(), m_clients.end(), client);
    if (it == m_clients.end())
        return;
    // Inside a frame the slot is cleared rather than erased, so the frame's loop stays valid.
    if (m_inFrame)
        *it = nullptr;
    else
        m_clients.erase(it);
    updateDisplayLink();
}

bool AnimationDriver::isActive(const AnimationClient* client) const
{
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

void AnimationDriver::setManualClock(bool manual, double startTime)
{
    m_manual = manual;
    m_manualTime = startTime;
    updateDisplayLink();
}

void AnimationDriver::advance(double seconds)
{
    if (!m_manual)
        return;
    const double end = m_manualTime + seconds;
    while (m_manualTime < end - 1e-9) {
        m_manualTime = std::min(end, m_manualTime + DisplayLink::kFrameInterval);
        runFrame(m_manualTime);
    }
}

void AnimationDriver::runFrame(double time)
{
    m_inFrame = true;
    // Clients woken during the frame join at the end of the list and get this frame too.
    for (size_t i = 0; i < m_clients.size(); ++i) {
        AnimationClient* client = m_clients[i];
        if (client && !client->advanceToTime(time)) {
            // The client may have removed itself (and been replaced) while it ran.
            if (i < m_clients.size() && m_clients[i] == client)
                m_clients[i] = nullptr;
        }
    }
    m_inFrame = false;
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), nullptr), m_clients.end());
    updateDisplayLink();
}

void AnimationDriver::updateDisplayLink()
{
    if (m_inFrame)
        return;
    const bool wanted = !m_manual && !m_clients.empty();
    if (wanted && !m_displayLink.isRunning())
        m_displayLink.start();
    else if (!wanted && m_displayLink.isRunning())
        m_displayLink.stop();
}

} // namespace sv
