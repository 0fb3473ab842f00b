#pragma once

// Which markers stand alone on screen, so that a click there can only mean that one. Every kind
// of marker counts: a second report of the same aircraft (another kind) may lie exactly on it.

#include <LiveTraffic/TARNQuadTreeManager.h>

#include <QHash>
#include <QLineF>
#include <QPoint>
#include <QPointF>

#include <cmath>
#include <vector>

class LoneMarkers {
public:
    explicit LoneMarkers(const TARNMarkerCollection& all, double distance = 40)
        : m_distance(distance)
    {
        for (const TARNMarkerDictionary& markers : all)
            for (const auto& marker : markers)
                if (marker->screenPoint() != QPointF())
                    m_drawn[square(marker->screenPoint())].push_back(marker->screenPoint());
    }

    // Whether the marker drawn at `here` has no other within the distance: only neighbouring
    // squares are looked at, not the whole fleet.
    [[nodiscard]] bool alone(QPointF here) const
    {
        const QPoint centre = square(here);
        int near = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (const QPointF& other : m_drawn.value(centre + QPoint(dx, dy)))
                    near += QLineF(other, here).length() < m_distance;
        return near == 1; // itself
    }

private:
    [[nodiscard]] QPoint square(QPointF p) const
    {
        return { int(std::floor(p.x() / m_distance)), int(std::floor(p.y() / m_distance)) };
    }

    double m_distance;
    QHash<QPoint, std::vector<QPointF>> m_drawn;
};
