#pragma once

// Where an aircraft should appear on the camera picture, worked out apart from the
// application's projection: straight vector arithmetic in Earth-centred coordinates for the
// line of sight, and Qt's own camera matrices for the picture. Tests compare the two.

#include <CameraView/ARProjection.h>

#include <Platform/Map/SphericalGeometry.h>

#include <QMatrix4x4>
#include <QQuaternion>

#include <cmath>
#include <numbers>
#include <optional>

namespace independent {

constexpr double kRad = std::numbers::pi / 180;

struct Vec {
    double x, y, z;
    Vec operator-(const Vec& o) const { return { x - o.x, y - o.y, z - o.z }; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Earth-centred coordinates of a point on the sphere the projection uses.
inline Vec earthCentred(const sv::Coordinate2D& c, double altitude)
{
    const double r = sv::kSphericalEarthRadius + altitude;
    return { r * std::cos(c.latitude * kRad) * std::cos(c.longitude * kRad),
        r * std::cos(c.latitude * kRad) * std::sin(c.longitude * kRad), r * std::sin(c.latitude * kRad) };
}

// The line of sight in the viewer's east/north/up frame, from straight vector arithmetic:
// a computation that shares nothing with the great-circle formulas under test.
struct LocalSight {
    double east, north, up;
};
inline LocalSight localSight(
    const sv::Coordinate2D& from, double fromAltitude, const sv::Coordinate2D& to, double toAltitude)
{
    const Vec d = earthCentred(to, toAltitude) - earthCentred(from, fromAltitude);
    const double lat = from.latitude * kRad, lon = from.longitude * kRad;
    const Vec east { -std::sin(lon), std::cos(lon), 0 };
    const Vec north { -std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat) };
    const Vec up { std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat) };
    return { d.dot(east), d.dot(north), d.dot(up) };
}

inline double bearingOf(const LocalSight& s)
{
    const double b = std::atan2(s.east, s.north) / kRad;
    return b < 0 ? b + 360 : b;
}
inline double elevationOf(const LocalSight& s)
{
    return std::atan2(s.up, std::hypot(s.east, s.north)) / kRad;
}

// The picture point through Qt's own camera matrices: the camera turned from looking north
// by the heading about the up axis and by the pitch about its right axis.
inline std::optional<QPointF> qtScreenPoint(const ARViewpoint& v, const LocalSight& s)
{
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(0, 0, 1, float(-v.heading))
        * QQuaternion::fromAxisAndAngle(1, 0, 0, float(v.pitch));
    const QVector3D forward = turn.rotatedVector({ 0, 1, 0 });
    const QVector3D up = turn.rotatedVector({ 0, 0, 1 });
    QMatrix4x4 view;
    view.lookAt({ 0, 0, 0 }, forward, up);
    QMatrix4x4 projection;
    const float aspect = float(v.viewport.width() / v.viewport.height());
    projection.perspective(float(ARProjection::verticalFieldOfView(v)), aspect, 0.001f, 10.0f);
    const double length = std::sqrt(s.east * s.east + s.north * s.north + s.up * s.up);
    const QVector4D eye = view * QVector4D(float(s.east / length), float(s.north / length), float(s.up / length), 1);
    if (eye.z() >= 0)
        return std::nullopt;
    const QVector4D clip = projection * eye;
    return QPointF(
        (clip.x() / clip.w() + 1) / 2 * v.viewport.width(), (1 - clip.y() / clip.w()) / 2 * v.viewport.height());
}

// The picture point of an aircraft for a viewpoint, from the two computations above.
inline std::optional<QPointF> expectedScreenPoint(
    const ARViewpoint& v, const sv::Coordinate2D& aircraft, double altitude)
{
    return qtScreenPoint(v, localSight(v.location, v.altitude, aircraft, altitude));
}

} // namespace independent
