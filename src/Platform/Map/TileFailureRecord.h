#pragma once

#include <Platform/Map/MapTypes.h>

#include <QHash>

#include <optional>

namespace sv {

// The tiles of one layer of one map whose last load failed, and when each may be asked for
// again: a while after the first failure, twice as long after each further one, so that a
// server that is down is not asked at every frame. It stays small: a tile is forgotten once it
// loads, once a frame no longer shows it (back on screen it is asked for at once), and past
// `kCapacity` tiles the one shown longest ago makes room. Times are seconds on any one clock.
class TileFailureRecord {
public:
    static constexpr double kFirstDelay = 2;
    static constexpr double kLongestDelay = 60;
    // A frame shows a few dozen tiles; a tilted one, a few more.
    static constexpr int kCapacity = 256;

    // Takes note of a failed load at `now`, shown in `frame`; answers when it may be asked for again.
    double failed(const TileID& tile, double now, quint64 frame);
    // When the tile may be asked for again; none for a tile whose last load did not fail.
    [[nodiscard]] std::optional<double> retryAt(const TileID& tile) const;
    // The tile, still missing, is shown in `frame`: it is kept.
    void shown(const TileID& tile, quint64 frame);
    // Forgets every tile not shown since `frame`.
    void forgetUnshownSince(quint64 frame);
    void forget(const TileID& tile) { m_failures.remove(tile); }
    void clear() { m_failures.clear(); }
    [[nodiscard]] int size() const { return int(m_failures.size()); }
    [[nodiscard]] bool isEmpty() const { return m_failures.isEmpty(); }

private:
    struct Failure {
        double delay = 0;
        double retryAt = 0;
        quint64 lastShown = 0;
    };
    QHash<TileID, Failure> m_failures;
};

} // namespace sv
