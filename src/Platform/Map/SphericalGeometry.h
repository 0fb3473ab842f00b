#pragma once

// Great-circle geometry on a spherical Earth, as the vector map kit computes it: the
// aircraft markers' dead reckoning and playback headings depend on these exact formulas
// and on the kit's Earth radius.

#include <Platform/Map/MapGeometry.h>

namespace sv {

inline constexpr double kSphericalEarthRadius = 6371009.0; // metres

// Initial heading of the great circle from one coordinate to another, degrees in [0, 360).
[[nodiscard]] double geometryHeading(const Coordinate2D& from, const Coordinate2D& to);
// Where one arrives after moving a distance in metres along an initial heading in degrees;
// the longitude is brought into [-180, 180).
[[nodiscard]] Coordinate2D geometryOffset(const Coordinate2D& from, double distance, double heading);
// The same destination with its map point, found together: a short hop knows the sine of the
// destination's latitude, which the projection needs (the point agrees with
// mapPointForCoordinate of the destination to a few units in the last place).
struct CoordinateOnMap {
    Coordinate2D coordinate;
    MapPoint mapPoint;
};
[[nodiscard]] CoordinateOnMap geometryOffsetOnMap(const Coordinate2D& from, double distance, double heading);
// Great-circle distance in metres.
[[nodiscard]] double geometryDistance(const Coordinate2D& from, const Coordinate2D& to);
// The point a fraction of the way along the great circle from one coordinate to another.
[[nodiscard]] Coordinate2D geometryInterpolate(const Coordinate2D& from, const Coordinate2D& to, double fraction);

} // namespace sv
