#include "Simplify.h"

GraphSeries Simplify::simplify(const GraphSeries& points, double squaredTolerance)
{
    if (points.size() < 2)
        return points;
    GraphSeries kept;
    kept.reserve(points.size());
    const GraphDataPoint* last = points.front().get();
    kept.push_back(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        const GraphDataPoint& p = *points[i];
        const double dx = p.x - last->x;
        const double dy = p.y - last->y;
        const double dz = p.z - last->z;
        // A distance that is not a number fails the comparison: the point is skipped.
        if (dx * dx + dy * dy + dz * dz > squaredTolerance) {
            kept.push_back(points[i]);
            last = &p;
        }
    }
    if (last != points.back().get())
        kept.push_back(points.back());
    return kept;
}
