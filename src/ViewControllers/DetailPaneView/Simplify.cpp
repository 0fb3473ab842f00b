#include <ViewControllers/DetailPaneView/Simplify.h>

#include <cmath>

GraphSeries Simplify::simplify(GraphSeries points, double squaredTolerance)
{
    if (points.size() < 2)
        return points;
    // Kept points are moved towards the front in place: a series handed over is thinned
    // without copying its shared points.
    const GraphDataPointPtr lastPoint = points.back();
    size_t kept = 1;
    const GraphDataPoint* last = points.front().get();
    for (size_t i = 1; i < points.size(); ++i) {
        const GraphDataPoint& p = *points[i];
        const double dx = p.x - last->x;
        const double dy = p.y - last->y;
        const double dz = p.z - last->z;
        // A distance that is not a number fails the comparison: the point is skipped.
        if (dx * dx + dy * dy + dz * dz > squaredTolerance) {
            last = &p;
            if (kept != i)
                points[kept] = std::move(points[i]);
            ++kept;
        }
    }
    points.resize(kept);
    if (last != lastPoint.get())
        points.push_back(lastPoint);
    return points;
}

QPolygonF Simplify::simplifyForDrawing(const GraphSeries& points, double squaredTolerance)
{
    std::vector<QPointF> input;
    input.reserve(points.size());
    for (const GraphDataPointPtr& point : points)
        if (std::isfinite(point->x) && std::isfinite(point->y))
            input.emplace_back(point->x, point->y);
    if (input.size() < 3)
        return QPolygonF(input.begin(), input.end());

    std::vector<char> keep(input.size(), 0);
    keep.front() = keep.back() = 1;
    size_t keptCount = 2;
    // An explicit stack of runs rather than recursion: a long series cannot run the stack out.
    std::vector<Range> runs { Range { 0, input.size() - 1 } };
    while (!runs.empty()) {
        const Range run = runs.back();
        runs.pop_back();
        const QPointF a = input[run.first];
        const QPointF b = input[run.last];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length = dx * dx + dy * dy;
        // Distances are compared multiplied by the chord's squared length, which spares a
        // division per point; a chord of no length compares plain distances from its end.
        const double scale = length > 0 ? length : 1;
        double farthest = squaredTolerance * scale;
        size_t split = 0;
        for (size_t i = run.first + 1; i < run.last; ++i) {
            const double px = input[i].x() - a.x();
            const double py = input[i].y() - a.y();
            const double along = px * dx + py * dy;
            double distance;
            if (length <= 0 || along <= 0) {
                distance = (px * px + py * py) * scale;
            } else if (along >= length) {
                const double qx = input[i].x() - b.x();
                const double qy = input[i].y() - b.y();
                distance = (qx * qx + qy * qy) * scale;
            } else {
                const double across = px * dy - py * dx;
                distance = across * across;
            }
            if (distance > farthest) {
                farthest = distance;
                split = i;
            }
        }
        if (split == 0)
            continue;
        keep[split] = 1;
        ++keptCount;
        runs.push_back(Range { run.first, split });
        runs.push_back(Range { split, run.last });
    }

    QPolygonF kept;
    kept.reserve(qsizetype(keptCount));
    for (size_t i = 0; i < input.size(); ++i)
        if (keep[i])
            kept.append(input[i]);
    return kept;
}
