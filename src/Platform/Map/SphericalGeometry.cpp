#include <Platform/Map/SphericalGeometry.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace sv {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

double radians(double degrees)
{
    return degrees * kRadiansPerDegree;
}
double degrees(double radians)
{
    return radians / kRadiansPerDegree;
}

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

} // namespace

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

namespace {

// Below this many radians (about 64 km) a hop's sine and cosine, and the arcsine and arctangent
// of the small angles it turns through, are power series exact to a double's precision; an
// aircraft's reckoning between two reports is such a hop, and runs for every aircraft of a poll.
constexpr double kShortHop = 0.01;
// Beyond this latitude a short hop can still swing the longitude far: the full formula.
constexpr double kShortHopLatitudeLimit = 80.0;
// Largest tangent of the longitude's turn the arctangent series below covers in full.
constexpr double kShortTurnTangent = 0.06;

// Sine and cosine of a heading in degrees. Reports carry whole degrees: those are looked up,
// the very values the library call gives.
void headingSinCos(double heading, double& sine, double& cosine)
{
    struct Table {
        double sine[360];
        double cosine[360];
    };
    static const Table table = [] {
        Table made {};
        for (int whole = 0; whole < 360; ++whole)
            ::sincos(radians(whole), &made.sine[whole], &made.cosine[whole]);
        return made;
    }();
    if (heading >= 0 && heading < 360) {
        const int whole = int(heading);
        if (whole == heading) {
            sine = table.sine[whole];
            cosine = table.cosine[whole];
            return;
        }
    }
    ::sincos(radians(heading), &sine, &cosine);
}

// sin x and cos x for |x| < kShortHop (Taylor terms to x^8: the next is below 1e-18).
void shortSinCos(double x, double& sine, double& cosine)
{
    const double x2 = x * x;
    sine = x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
    cosine = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56)));
}

// asin s for |s| < 0.011: s + s^3/6 + 3s^5/40 + 5s^7/112 + 35s^9/1152.
double shortAsin(double s)
{
    const double s2 = s * s;
    return s * (1 + s2 * (1.0 / 6 + s2 * (3.0 / 40 + s2 * (5.0 / 112 + s2 * (35.0 / 1152)))));
}

// atan t for |t| < kShortTurnTangent (terms to t^15: the next is below 1e-19 of t).
double shortAtan(double t)
{
    const double t2 = t * t;
    double sum = -1.0 / 15;
    for (const double coefficient : { 1.0 / 13, -1.0 / 11, 1.0 / 9, -1.0 / 7, 1.0 / 5, -1.0 / 3, 1.0 })
        sum = coefficient + t2 * sum;
    return t * sum;
}

// The same destination as the full formula below, for a short hop away from the poles: two
// sine-cosine pairs and a square root instead of five transcendental calls. The turns in
// latitude and longitude are found from their own small sines and tangents, so the sums keep
// the start's precision.
struct ShortHop {
    Coordinate2D coordinate;
    double sinLatitude;
};

std::optional<ShortHop> shortHopOffset(const Coordinate2D& from, double delta, double heading)
{
    if (!(std::abs(delta) < kShortHop) || !(std::abs(from.latitude) < kShortHopLatitudeLimit))
        return std::nullopt;
    // Sine and cosine from one call each: the angle is reduced once.
    double sinTheta = 0, cosTheta = 0, sinPhi1 = 0, cosPhi1 = 0;
    headingSinCos(heading, sinTheta, cosTheta);
    ::sincos(radians(from.latitude), &sinPhi1, &cosPhi1);
    double sinDelta = 0, cosDelta = 0;
    shortSinCos(delta, sinDelta, cosDelta);
    const double sinPhi2 = sinPhi1 * cosDelta + cosPhi1 * sinDelta * cosTheta;
    const double cosPhi2 = std::sqrt((1 - sinPhi2) * (1 + sinPhi2));
    // sin(phi2 - phi1), about delta * cos(theta).
    const double dPhi = shortAsin(sinPhi2 * cosPhi1 - cosPhi2 * sinPhi1);
    const double y = sinTheta * sinDelta * cosPhi1;
    const double x = cosDelta - sinPhi1 * sinPhi2;
    if (!(x > 0) || !(std::abs(y) < kShortTurnTangent * x))
        return std::nullopt;
    const double dLambda = shortAtan(y / x);
    double longitude = from.longitude + degrees(dLambda);
    if (longitude < -180.0 || longitude >= 180.0)
        longitude = wrappedLongitude(longitude);
    return ShortHop { { from.latitude + degrees(dPhi), longitude }, sinPhi2 };
}

// The full great-circle formula, for any hop.
Coordinate2D greatCircleOffset(const Coordinate2D& from, double delta, double heading)
{
    const double theta = radians(heading);
    const double phi1 = radians(from.latitude);
    const double lambda1 = radians(from.longitude);
    const double sinPhi2
        = std::clamp(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta), -1.0, 1.0);
    const double phi2 = std::asin(sinPhi2);
    const double lambda2 = lambda1
        + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - std::sin(phi1) * sinPhi2);
    return { degrees(phi2), wrappedLongitude(degrees(lambda2)) };
}

} // namespace

Coordinate2D geometryOffset(const Coordinate2D& from, double distance, double heading)
{
    const double delta = distance / kSphericalEarthRadius;
    if (const std::optional<ShortHop> hop = shortHopOffset(from, delta, heading))
        return hop->coordinate;
    return greatCircleOffset(from, delta, heading);
}

CoordinateOnMap geometryOffsetOnMap(const Coordinate2D& from, double distance, double heading)
{
    const double delta = distance / kSphericalEarthRadius;
    // A short hop ends below 81 degrees of latitude, inside the projection's limits.
    if (const std::optional<ShortHop> hop = shortHopOffset(from, delta, heading))
        return { hop->coordinate, mapPointForLongitudeAndSineOfLatitude(hop->coordinate.longitude, hop->sinLatitude) };
    const Coordinate2D to = greatCircleOffset(from, delta, heading);
    return { to, mapPointForCoordinate(to) };
}

double geometryDistance(const Coordinate2D& from, const Coordinate2D& to)
{
    return centralAngle(from, to) * kSphericalEarthRadius;
}

Coordinate2D geometryInterpolate(const Coordinate2D& from, const Coordinate2D& to, double fraction)
{
    const double angle = centralAngle(from, to);
    if (angle < 1e-12)
        return { from.latitude + (to.latitude - from.latitude) * fraction,
            from.longitude + (to.longitude - from.longitude) * fraction };
    const double a = std::sin((1 - fraction) * angle) / std::sin(angle);
    const double b = std::sin(fraction * angle) / std::sin(angle);
    const double phi1 = radians(from.latitude), lambda1 = radians(from.longitude);
    const double phi2 = radians(to.latitude), lambda2 = radians(to.longitude);
    const double x = a * std::cos(phi1) * std::cos(lambda1) + b * std::cos(phi2) * std::cos(lambda2);
    const double y = a * std::cos(phi1) * std::sin(lambda1) + b * std::cos(phi2) * std::sin(lambda2);
    const double z = a * std::sin(phi1) + b * std::sin(phi2);
    return { degrees(std::atan2(z, std::hypot(x, y))), wrappedLongitude(degrees(std::atan2(y, x))) };
}

} // namespace sv
