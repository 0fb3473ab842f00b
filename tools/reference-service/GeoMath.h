#pragma once

#include <cmath>

// Spherical geometry in nautical miles and degrees, shared by the simulation and its tests.
namespace refsvc::geo {

constexpr double earthRadiusNm = 3440.065;
constexpr double degToRad = M_PI / 180.0;
constexpr double radToDeg = 180.0 / M_PI;

struct LatLon {
    double lat = 0;
    double lon = 0;
};

[[nodiscard]] inline double normalizedLongitude(double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

[[nodiscard]] inline double distanceNm(LatLon a, LatLon b)
{
    const double dLat = (b.lat - a.lat) * degToRad;
    const double dLon = (b.lon - a.lon) * degToRad;
    const double s = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(a.lat * degToRad) * std::cos(b.lat * degToRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadiusNm * std::asin(std::sqrt(std::fmin(1.0, s)));
}

// Initial great-circle heading from a to b, degrees in [0, 360).
[[nodiscard]] inline double initialBearing(LatLon a, LatLon b)
{
    const double lat1 = a.lat * degToRad;
    const double lat2 = b.lat * degToRad;
    const double dLon = (b.lon - a.lon) * degToRad;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    double bearing = std::atan2(y, x) * radToDeg;
    if (bearing < 0)
        bearing += 360.0;
    return bearing >= 360.0 ? 0.0 : bearing;
}

// The point reached from a along an initial heading over a distance.
[[nodiscard]] inline LatLon destination(LatLon a, double bearingDeg, double distance)
{
    const double delta = distance / earthRadiusNm;
    const double theta = bearingDeg * degToRad;
    const double lat1 = a.lat * degToRad;
    const double lon1 = a.lon * degToRad;
    const double sinLat2 = std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(theta);
    const double lat2 = std::asin(std::fmax(-1.0, std::fmin(1.0, sinLat2)));
    const double lon2 = lon1
        + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(lat1), std::cos(delta) - std::sin(lat1) * sinLat2);
    return { lat2 * radToDeg, normalizedLongitude(lon2 * radToDeg) };
}

// The point a fraction f of the way along the great circle from a to b.
[[nodiscard]] inline LatLon interpolate(LatLon a, LatLon b, double f)
{
    const double lat1 = a.lat * degToRad, lon1 = a.lon * degToRad;
    const double lat2 = b.lat * degToRad, lon2 = b.lon * degToRad;
    const double d = distanceNm(a, b) / earthRadiusNm;
    if (d < 1e-9)
        return a;
    const double sinD = std::sin(d);
    const double A = std::sin((1 - f) * d) / sinD;
    const double B = std::sin(f * d) / sinD;
    const double x = A * std::cos(lat1) * std::cos(lon1) + B * std::cos(lat2) * std::cos(lon2);
    const double y = A * std::cos(lat1) * std::sin(lon1) + B * std::cos(lat2) * std::sin(lon2);
    const double z = A * std::sin(lat1) + B * std::sin(lat2);
    return { std::atan2(z, std::sqrt(x * x + y * y)) * radToDeg, normalizedLongitude(std::atan2(y, x) * radToDeg) };
}

} // namespace refsvc::geo
