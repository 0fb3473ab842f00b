#pragma once

#include <ViewControllers/DetailPaneView/GraphDataPoint.h>

#include <QPolygonF>

// Thins a polyline of graph points.
class Simplify {
public:
    // A run of input positions, first to last, both included.
    struct Range {
        size_t first = 0;
        size_t last = 0;
    };

    // In one pass: a point within the tolerance of the last kept point is dropped; the first
    // and last points are always kept. `squaredTolerance` is compared with squared distances
    // (x, y and z). Returns a subsequence of the same point objects, in order; fewer than two
    // points come back as they are. A series handed over by move is thinned in place.
    [[nodiscard]] static GraphSeries simplify(GraphSeries points, double squaredTolerance);

    // For drawing only: the vertices of a line that passes within the tolerance of every point
    // (x and y), found by splitting each run at its point farthest from the chord between the
    // run's ends until every point lies near its chord. A smooth stretch of many samples becomes
    // a few vertices while every bend the eye could see stays. `squaredTolerance` is compared
    // with squared distances; points that are not numbers are left out.
    [[nodiscard]] static QPolygonF simplifyForDrawing(const GraphSeries& points, double squaredTolerance);
};
