#pragma once

#include <memory>
#include <vector>

// One sample of a graph series. The graph writes `x` and `y` into the very objects it is given,
// so its render data and highlighted points refer to the caller's samples.
class GraphDataPoint {
public:
    GraphDataPoint() = default;
    GraphDataPoint(double value, double timestamp)
        : value(value)
        , timestamp(timestamp)
    {
    }

    // In the series' unit (altitude or speed in the user's units).
    double value = 0;
    // Compared across series when scrubbing.
    double timestamp = 0;
    // The position in the graph view, written when the graph lays the series out.
    double x = 0;
    double y = 0;
    // Takes part in the distance of the polyline reduction.
    double z = 0;
};

using GraphDataPointPtr = std::shared_ptr<GraphDataPoint>;
using GraphSeries = std::vector<GraphDataPointPtr>;
// Row r holds the sample of every series at that index: rows[r][s].
using GraphRows = std::vector<std::vector<GraphDataPointPtr>>;
