#include <CameraView/ARProjection.h>

#include <Platform/Map/SphericalGeometry.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kARDegreesPerRadian = 180.0 / std::numbers::pi;

double arRadians(double degrees)
{
    return degrees / kARDegreesPerRadian;
}

// Degrees in (-180, 180].
double arSignedAngle(double degrees)
{
    double angle = std::fmod(degrees, 360.0);
    if (angle <= -180)
        angle += 360;
    else if (angle > 180)
        angle -= 360;
    return angle;
}

} // namespace

bool ARRangeBox::contains(const sv::Coordinate2D& coordinate) const
{
    if (coordinate.latitude < minimumLatitude || coordinate.latitude > maximumLatitude)
        return false;
    return longitudeHalfWidth >= 180
        || std::abs(arSignedAngle(coordinate.longitude - centerLongitude)) <= longitudeHalfWidth;
}

namespace ARProjection {

ARSighting sighting(const sv::Coordinate2D& from, double fromAltitude, const sv::Coordinate2D& to, double toAltitude)
{
    ARSighting result;
    result.distance = sv::geometryDistance(from, to);
    result.bearing = sv::geometryHeading(from, to);
    // Both points on rays from the Earth's centre, the central angle between them: the
    // aircraft's height over the viewer's horizon plane falls away with the curvature, so a
    // distant aircraft at cruise height can sit below the horizon.
    const double angle = result.distance / sv::kSphericalEarthRadius;
    const double viewerRadius = sv::kSphericalEarthRadius + fromAltitude;
    const double targetRadius = sv::kSphericalEarthRadius + toAltitude;
    const double along = targetRadius * std::sin(angle);
    const double up = targetRadius * std::cos(angle) - viewerRadius;
    result.elevation = std::atan2(up, along) * kARDegreesPerRadian;
    return result;
}

double verticalFieldOfView(const ARViewpoint& viewpoint)
{
    if (viewpoint.viewport.width() <= 0)
        return viewpoint.horizontalFieldOfView;
    const double aspect = viewpoint.viewport.height() / viewpoint.viewport.width();
    return 2 * std::atan(std::tan(arRadians(viewpoint.horizontalFieldOfView) / 2) * aspect) * kARDegreesPerRadian;
}

std::optional<QPointF> screenPoint(const ARViewpoint& viewpoint, const ARSighting& sighting)
{
    // The line of sight in east/north/up, then in the camera's right/up/forward frame.
    const double b = arRadians(sighting.bearing), e = arRadians(sighting.elevation);
    const double east = std::cos(e) * std::sin(b), north = std::cos(e) * std::cos(b), up = std::sin(e);
    const double h = arRadians(viewpoint.heading), p = arRadians(viewpoint.pitch);
    const double forward = east * std::cos(p) * std::sin(h) + north * std::cos(p) * std::cos(h) + up * std::sin(p);
    const double right = east * std::cos(h) - north * std::sin(h);
    const double cameraUp = -east * std::sin(p) * std::sin(h) - north * std::sin(p) * std::cos(h) + up * std::cos(p);
    // Points at or behind the camera's plane have no place on the picture (they would come
    // out mirrored through the centre).
    if (forward <= 1e-9)
        return std::nullopt;
    const double width = viewpoint.viewport.width(), height = viewpoint.viewport.height();
    const double focal = width / 2 / std::tan(arRadians(viewpoint.horizontalFieldOfView) / 2);
    return QPointF(width / 2 + focal * right / forward, height / 2 - focal * cameraUp / forward);
}

ARRangeBox rangeBox(const sv::Coordinate2D& center, double range)
{
    ARRangeBox box;
    const double angle = std::max(0.0, range) / sv::kSphericalEarthRadius;
    box.minimumLatitude = std::max(-90.0, center.latitude - angle * kARDegreesPerRadian);
    box.maximumLatitude = std::min(90.0, center.latitude + angle * kARDegreesPerRadian);
    box.centerLongitude = center.longitude;
    // The widest longitude reached within the angle is where the small circle touches a
    // meridian: sin Δλ = sin δ / cos φ. When the circle holds a pole, every longitude is in.
    const double cosLatitude = std::cos(arRadians(center.latitude));
    const double ratio = cosLatitude > 0 ? std::sin(angle) / cosLatitude : 2.0;
    if (box.maximumLatitude >= 90 || box.minimumLatitude <= -90 || ratio >= 1 || angle >= std::numbers::pi / 2)
        box.longitudeHalfWidth = 180;
    else
        box.longitudeHalfWidth = std::asin(ratio) * kARDegreesPerRadian;
    return box;
}

std::vector<int> withinRangeByDistance(
    const sv::Coordinate2D& center, const std::vector<sv::Coordinate2D>& coordinates, double range)
{
    const ARRangeBox box = rangeBox(center, range);
    std::vector<std::pair<double, int>> kept;
    for (int i = 0; i < int(coordinates.size()); ++i) {
        const sv::Coordinate2D& coordinate = coordinates[size_t(i)];
        if (!box.contains(coordinate))
            continue;
        const double distance = sv::geometryDistance(center, coordinate);
        if (distance <= range)
            kept.emplace_back(distance, i);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> indices;
    indices.reserve(kept.size());
    for (const auto& [distance, index] : kept)
        indices.push_back(index);
    return indices;
}

int nearestFrameIndex(const std::vector<QRectF>& frames, const QPointF& point)
{
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (int i = 0; i < int(frames.size()); ++i) {
        const QPointF d = frames[size_t(i)].center() - point;
        const float distance = float(std::sqrt(d.x() * d.x() + d.y() * d.y()));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace ARProjection
