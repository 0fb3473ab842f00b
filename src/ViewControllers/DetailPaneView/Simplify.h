#pragma once

#include "GraphDataPoint.h"

// Thins a polyline in one pass before it is drawn: a point within the tolerance of the last
// kept point is dropped. The first and last points are always kept.
class Simplify {
public:
    // `squaredTolerance` is compared with squared distances (x, y and z). Returns a subsequence
    // of the same point objects, in order; fewer than two points come back as they are.
    [[nodiscard]] static GraphSeries simplify(const GraphSeries& points, double squaredTolerance);
};
