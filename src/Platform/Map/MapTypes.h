#pragma once

// Small value types shared by the map view, its tile pipeline and the providers built on it.

#include <QHashFunctions>
#include <QMarginsF>

#include <cstdint>

namespace sv {

// The base map's look. The numbers are the ones the map-type setting stores.
enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2, Terrain = 3 };

// One square of the web-map tile pyramid: at zoom z the world is 2^z tiles wide,
// x counted east from the 180th meridian, y south from the northern edge.
struct TileID {
    int z = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const TileID&, const TileID&) = default;
    [[nodiscard]] bool isValid() const { return z >= 0 && z < 31 && x >= 0 && y >= 0 && x < (1 << z) && y < (1 << z); }
    // The tile one level up that covers this one.
    [[nodiscard]] TileID parent() const { return { z - 1, x >> 1, y >> 1 }; }
};

inline size_t qHash(const TileID& id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, id.z, id.x, id.y);
}

// Space kept clear at the view's edges (a side pane, bars), in widget points.
using EdgeInsets = QMarginsF;

} // namespace sv
