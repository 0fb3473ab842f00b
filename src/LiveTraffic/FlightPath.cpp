#include <LiveTraffic/FlightPath.h>

#include <new>

bool FlightPath::append(const FlightPathPoint& point)
{
    if (points.size() == points.capacity()) {
        try {
            points.reserve(points.capacity() + kGrowth);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    points.push_back(point);
    return true;
}
