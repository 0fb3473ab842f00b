#include "SphericalGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

double radians(double degrees) { return degrees * kRadiansPerDegree; }
double degrees(double radians) { return radians / kRadiansPerDegree; }

// Central angle between two coordinates, in radians (haversine: steady for short distances).
double centralAngle(const Coordinate2D& from, const Coordinate2D& to)
{
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double sinHalfDPhi = std::sin((phi2 - phi1) / 2);
    const double sinHalfDLambda = std::sin(radians(to.longitude - from.longitude) / 2);
    const double h = sinHalfDPhi * sinHalfDPhi + std::cos(phi1) * std::cos(phi2) * sinHalfDLambda * sinHalfDLambda;
    return 2 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

}  // namespace

double geometryHeading(const Coordinate2D& from, const Coordinate2D& to)
{
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double dLambda = radians(to.longitude - from.longitude);
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    double heading = std::fmod(degrees(std::atan2(y, x)), 360.0);
    if (heading < 0)
        heading += 360.0;
    // -0.0 and values rounding up to 360 both mean due north.
    return heading >= 360.0 ? 0.0 : heading + 0.0;
}

Coordinate2D geometryOffset(const Coordinate2D& from, double distance, double heading)
{
    const double delta = distance / kSphericalEarthRadius;
    const double theta = radians(heading);
    const double phi1 = radians(from.latitude);
    const double lambda1 = radians(from.longitude);
    const double sinPhi2 = std::clamp(
        std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta), -1.0, 1.0);
    const double phi2 = std::asin(sinPhi2);
    const double lambda2 = lambda1
                           + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                        std::cos(delta) - std::sin(phi1) * sinPhi2);
    return {degrees(phi2), wrappedLongitude(degrees(lambda2))};
}

double geometryDistance(const Coordinate2D& from, const Coordinate2D& to)
{
    return centralAngle(from, to) * kSphericalEarthRadius;
}

Coordinate2D geometryInterpolate(const Coordinate2D& from, const Coordinate2D& to, double fraction)
{
    const double angle = centralAngle(from, to);
    if (angle < 1e-12)
        return {from.latitude + (to.latitude - from.latitude) * fraction,
                from.longitude + (to.longitude - from.longitude) * fraction};
    const double a = std::sin((1 - fraction) * angle) / std::sin(angle);
    const double b = std::sin(fraction * angle) / std::sin(angle);
    const double phi1 = radians(from.latitude), lambda1 = radians(from.longitude);
    const double phi2 = radians(to.latitude), lambda2 = radians(to.longitude);
    const double x = a * std::cos(phi1) * std::cos(lambda1) + b * std::cos(phi2) * std::cos(lambda2);
    const double y = a * std::cos(phi1) * std::sin(lambda1) + b * std::cos(phi2) * std::sin(lambda2);
    const double z = a * std::sin(phi1) + b * std::sin(phi2);
    return {degrees(std::atan2(z, std::hypot(x, y))), wrappedLongitude(degrees(std::atan2(y, x)))};
}

}  // namespace sv
