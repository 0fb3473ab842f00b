#include <Platform/Map/TileFailureRecord.h>

#include <algorithm>
#include <iterator>

namespace sv {

double TileFailureRecord::failed(const TileID& tile, double now, quint64 frame)
{
    Failure& failure = m_failures[tile];
    failure.delay = std::min(failure.delay > 0 ? 2 * failure.delay : kFirstDelay, kLongestDelay);
    failure.retryAt = now + failure.delay;
    failure.lastShown = std::max(failure.lastShown, frame);
    const double retryAt = failure.retryAt;
    while (m_failures.size() > kCapacity) {
        auto oldest = m_failures.begin();
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it)
            if (it->lastShown < oldest->lastShown)
                oldest = it;
        m_failures.erase(oldest);
    }
    return retryAt;
}

std::optional<double> TileFailureRecord::retryAt(const TileID& tile) const
{
    const auto found = m_failures.constFind(tile);
    if (found == m_failures.cend())
        return std::nullopt;
    return found->retryAt;
}

void TileFailureRecord::shown(const TileID& tile, quint64 frame)
{
    auto found = m_failures.find(tile);
    if (found != m_failures.end())
        found->lastShown = frame;
}

void TileFailureRecord::forgetUnshownSince(quint64 frame)
{
    for (auto it = m_failures.begin(); it != m_failures.end();)
        it = it->lastShown < frame ? m_failures.erase(it) : std::next(it);
}

} // namespace sv
