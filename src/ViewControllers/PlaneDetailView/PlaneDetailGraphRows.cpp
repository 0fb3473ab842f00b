#include <ViewControllers/PlaneDetailView/PlaneDetailGraphRows.h>

#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/FlightPath.h>

namespace PlaneDetailGraphRows {

Units Units::current()
{
    const auto& units = TARNFlightDataManager::sharedInstance();
    return { units.convertedAltitudeWithFeet(1.0), units.convertedSpeedWithKnots(1.0) };
}

std::vector<Sample> build(const FlightPath& path, const Units& units)
{
    std::vector<Sample> samples;
    samples.reserve(path.points.size());
    for (const FlightPathPoint& point : path.points) {
        // Written so that a value that is not a number is refused too.
        if (!(point.altitude < kMaximumAltitudeFeet) || !(point.speed < kMaximumSpeedKnots))
            continue;
        samples.push_back(
            { point.timestamp, point.altitude * units.altitudePerFoot, point.speed * units.speedPerKnot });
    }
    return samples;
}

} // namespace PlaneDetailGraphRows
