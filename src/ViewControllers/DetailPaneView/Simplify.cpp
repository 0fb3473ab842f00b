#include "Simplify.h"

#include <cmath>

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

namespace {
// Squared distance of p from the segment a-b.
double squaredSegmentDistance(QPointF p, QPointF a, QPointF b)
{
    double x = a.x();
    double y = a.y();
    const double dx = b.x() - x;
    const double dy = b.y() - y;
    if (dx != 0 || dy != 0) {
        const double t = ((p.x() - x) * dx + (p.y() - y) * dy) / (dx * dx + dy * dy);
        if (t > 1) {
            x = b.x();
            y = b.y();
        } else if (t > 0) {
            x += dx * t;
            y += dy * t;
        }
    }
    const double ex = p.x() - x;
    const double ey = p.y() - y;
    return ex * ex + ey * ey;
}
} // namespace

QPolygonF Simplify::simplifyForDrawing(const GraphSeries& points, double squaredTolerance)
{
    QPolygonF input;
    input.reserve(qsizetype(points.size()));
    for (const GraphDataPointPtr& point : points)
        if (std::isfinite(point->x) && std::isfinite(point->y))
            input.append(QPointF(point->x, point->y));
    if (input.size() < 3)
        return input;

    std::vector<char> keep(size_t(input.size()), 0);
    keep.front() = keep.back() = 1;
    // An explicit stack of runs rather than recursion: a long series cannot run the stack out.
    std::vector<Range> runs { Range { 0, size_t(input.size()) - 1 } };
    while (!runs.empty()) {
        const Range run = runs.back();
        runs.pop_back();
        double farthest = squaredTolerance;
        size_t split = 0;
        for (size_t i = run.first + 1; i < run.last; ++i) {
            const double distance
                = squaredSegmentDistance(input[qsizetype(i)], input[qsizetype(run.first)], input[qsizetype(run.last)]);
            if (distance > farthest) {
                farthest = distance;
                split = i;
            }
        }
        if (split == 0)
            continue;
        keep[split] = 1;
        runs.push_back(Range { run.first, split });
        runs.push_back(Range { split, run.last });
    }

    QPolygonF kept;
    for (qsizetype i = 0; i < input.size(); ++i)
        if (keep[size_t(i)])
            kept.append(input[i]);
    return kept;
}
