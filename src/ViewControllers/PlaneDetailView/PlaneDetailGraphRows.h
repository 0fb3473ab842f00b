#pragma once

#include <vector>

struct FlightPath;

// The altitude and speed series of the detail's graph, one sample per point of the aircraft's
// flight path, in the user's units. Times stay in double precision: seconds since 1970 do not
// fit a float to better than two minutes.
namespace PlaneDetailGraphRows {

// Points at or above these are sensor noise, not flight.
inline constexpr double kMaximumAltitudeFeet = 70000;
inline constexpr double kMaximumSpeedKnots = 1000;

struct Sample {
    double timestamp = 0;
    double altitude = 0; // the user's altitude unit
    double speed = 0; // the user's speed unit
};

// Factors from feet and knots to the user's units, taken on the main thread where the
// settings live.
struct Units {
    double altitudePerFoot = 1;
    double speedPerKnot = 1;
    [[nodiscard]] static Units current();
};

// Walks one path record from start to end; call it on the flight-path queue, which keeps the
// record from being replaced during the walk.
[[nodiscard]] std::vector<Sample> build(const FlightPath& path, const Units& units);

} // namespace PlaneDetailGraphRows
