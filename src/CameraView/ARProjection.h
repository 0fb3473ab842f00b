#pragma once

// Where an aircraft appears in the camera picture. The viewer stands at a coordinate and
// altitude and looks along a heading (degrees clockwise from true north) and a pitch
// (degrees above the horizon) through a camera of a known horizontal field of view; an
// aircraft is seen at a bearing and an elevation over the curved Earth, and lands on the
// picture through a pinhole projection. Plain functions so that tests and the screen share
// one computation with no window.

#include <Platform/Map/MapGeometry.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

struct ARViewpoint {
    sv::Coordinate2D location;
    double altitude = 0; // metres
    double heading = 0; // degrees clockwise from north
    double pitch = 0; // degrees above the horizon
    double horizontalFieldOfView = 60; // degrees across the picture's width
    QSizeF viewport; // picture size in points
};

// How one aircraft is seen from the viewer.
struct ARSighting {
    double bearing = 0; // degrees clockwise from north, [0, 360)
    double elevation = 0; // degrees above the viewer's horizon, Earth's curvature included
    double distance = 0; // great-circle metres along the ground
};

// The area of the ground within a range of a centre, as latitude and longitude limits. The
// longitude limits wrap across the 180th meridian; near a pole the box spans every longitude.
struct ARRangeBox {
    double minimumLatitude = 0;
    double maximumLatitude = 0;
    double centerLongitude = 0;
    double longitudeHalfWidth = 180; // degrees either side of the centre; 180 is all around

    [[nodiscard]] bool contains(const sv::Coordinate2D& coordinate) const;
};

namespace ARProjection {

[[nodiscard]] ARSighting sighting(
    const sv::Coordinate2D& from, double fromAltitude, const sv::Coordinate2D& to, double toAltitude);
// The picture point of a sighting; nothing when it lies behind the camera's plane.
[[nodiscard]] std::optional<QPointF> screenPoint(const ARViewpoint& viewpoint, const ARSighting& sighting);
// The smallest latitude/longitude box holding every point within `range` metres of `center`.
[[nodiscard]] ARRangeBox rangeBox(const sv::Coordinate2D& center, double range);
// Of the frames, the one whose centre lies nearest `point`; the earlier of equals; -1 for none.
[[nodiscard]] int nearestFrameIndex(const std::vector<QRectF>& frames, const QPointF& point);
// Indices of the coordinates that lie within `range` metres of `center` (inside the range box,
// then by great-circle distance, the range itself included), nearest first; equal distances
// keep their given order.
[[nodiscard]] std::vector<int> withinRangeByDistance(
    const sv::Coordinate2D& center, const std::vector<sv::Coordinate2D>& coordinates, double range);
// The vertical field of view of the viewpoint's picture, in degrees.
[[nodiscard]] double verticalFieldOfView(const ARViewpoint& viewpoint);

} // namespace ARProjection
