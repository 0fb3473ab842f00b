#pragma once

// Map points as the phone platform's map framework defines them: a spherical Mercator
// plane 268,435,456 points wide and high, x growing east from the 180th meridian and
// y growing south from latitude 85.0511°. Stored map rects, delta-poll bounds and the
// quad tree all speak these units, so the numbers must match the phone's exactly.

#include <Platform/Foundation/Coordinate.h>

#include <cmath>
#include <limits>

namespace sv {

inline constexpr double kMapWorldWidth = 268435456.0; // 2^28
inline constexpr double kMapWorldHeight = 268435456.0;
// The latitude at which the square Mercator world ends, north and south.
inline constexpr double kMapMaximumLatitude = 85.0511287798066;
// Equatorial radius used for map-point scale (metres per map point).
inline constexpr double kMapEquatorialRadius = 6378137.0;

struct MapPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct MapSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const MapSize&, const MapSize&) = default;
};

struct MapRect {
    MapPoint origin;
    MapSize size;

    [[nodiscard]] constexpr double minX() const { return origin.x; }
    [[nodiscard]] constexpr double minY() const { return origin.y; }
    [[nodiscard]] constexpr double maxX() const { return origin.x + size.width; }
    [[nodiscard]] constexpr double maxY() const { return origin.y + size.height; }
    [[nodiscard]] constexpr double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] constexpr double midY() const { return origin.y + size.height / 2; }
    [[nodiscard]] constexpr double width() const { return size.width; }
    [[nodiscard]] constexpr double height() const { return size.height; }

    friend bool operator==(const MapRect&, const MapRect&) = default;
};

[[nodiscard]] constexpr MapSize mapSizeWorld()
{
    return { kMapWorldWidth, kMapWorldHeight };
}
[[nodiscard]] constexpr MapRect mapRectWorld()
{
    return { { 0, 0 }, mapSizeWorld() };
}
// The null rect: origin at infinity, no size. Callers test it by its origin.
[[nodiscard]] constexpr MapRect mapRectNull()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return { { inf, inf }, { 0, 0 } };
}
[[nodiscard]] constexpr MapRect mapRectMake(double x, double y, double width, double height)
{
    return { { x, y }, { width, height } };
}

[[nodiscard]] bool mapRectIsNull(const MapRect& rect);
// Null, or without width or height.
[[nodiscard]] bool mapRectIsEmpty(const MapRect& rect);

// Latitudes beyond ±85.0511° are clamped to the edge of the square world.
[[nodiscard]] MapPoint mapPointForCoordinate(const Coordinate2D& coordinate);
// The same for a coordinate whose latitude's sine is known already (the latitude within the
// projection's limits).
[[nodiscard]] MapPoint mapPointForLongitudeAndSineOfLatitude(double longitude, double sinLatitude);
[[nodiscard]] Coordinate2D coordinateForMapPoint(const MapPoint& point);

[[nodiscard]] double mapPointsPerMeterAtLatitude(double latitude);
[[nodiscard]] double metersPerMapPointAtLatitude(double latitude);

// Smallest rect holding both; a null rect adds nothing.
[[nodiscard]] MapRect mapRectUnion(const MapRect& a, const MapRect& b);
// The shared part; the null rect when they do not overlap.
[[nodiscard]] MapRect mapRectIntersection(const MapRect& a, const MapRect& b);
[[nodiscard]] bool mapRectIntersectsRect(const MapRect& a, const MapRect& b);
// Half-open: the min edges belong to the rect, the max edges do not.
[[nodiscard]] bool mapRectContainsPoint(const MapRect& rect, const MapPoint& point);
[[nodiscard]] bool mapRectContainsRect(const MapRect& outer, const MapRect& inner);
// Moves every edge inwards by dx and dy (outwards when negative); the null rect when
// nothing is left.
[[nodiscard]] MapRect mapRectInset(const MapRect& rect, double dx, double dy);
[[nodiscard]] MapRect mapRectOffset(const MapRect& rect, double dx, double dy);

// True when the rect reaches past the east or west edge of the world.
[[nodiscard]] bool mapRectSpans180thMeridian(const MapRect& rect);
// The part of the rect that lies beyond the world's east or west edge, moved back
// into the world by one world width; the null rect when nothing lies beyond.
[[nodiscard]] MapRect mapRectRemainder(const MapRect& rect);

// The rect whose corners are the region's corners. A region crossing the 180th meridian
// gives a rect that reaches past the world's east edge.
[[nodiscard]] MapRect mapRectForCoordinateRegion(const CoordinateRegion& region);
// The region whose corners are the rect's corners; its centre lies halfway between them
// in degrees, so that a region survives the round trip through a rect unchanged.
[[nodiscard]] CoordinateRegion coordinateRegionForMapRect(const MapRect& rect);

// The same longitude brought into [-180, 180).
[[nodiscard]] double wrappedLongitude(double longitude);

// Latitude within ±90 and longitude within ±180.
[[nodiscard]] bool coordinateIsValid(const Coordinate2D& coordinate);

} // namespace sv
