#pragma once

// Which markers stand alone on screen, so that a click there can only mean that one. Every kind
// of marker counts: a second report of the same aircraft (another kind) may lie exactly on it.
// Only markers of the map's last frame count: one left out of a frame (off screen after the map
// moved) keeps the screen point it was last drawn at, which says nothing of the screen now.

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>

#include <QHash>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <functional>
#include <vector>

class LoneMarkers {
public:
    // `lastFrame` is the map's `lastFrameRenderTS()`, read before the markers were fetched.
    LoneMarkers(const TARNMarkerCollection& all, double lastFrame, double distance = 40)
        : m_lastFrame(lastFrame)
        , m_distance(distance)
    {
        for (const TARNMarkerDictionary& markers : all)
            for (const auto& marker : markers)
                if (drawn(*marker))
                    m_drawn[square(marker->screenPoint())].push_back(marker->screenPoint());
    }

    // Whether the marker was in the last frame (or a later one).
    [[nodiscard]] bool drawn(const TARNAnnotation& marker) const
    {
        return marker.screenPoint() != QPointF() && marker.lastRenderedTS() >= m_lastFrame;
    }

    // Whether the marker drawn at `here` has no other within the distance: only neighbouring
    // squares are looked at, not the whole fleet.
    [[nodiscard]] bool alone(QPointF here) const { return neighbours(here).size() == 1; } // itself

    // The drawn markers within the distance of `here`, the marker there included.
    [[nodiscard]] std::vector<QPointF> neighbours(QPointF here) const
    {
        const QPoint centre = square(here);
        std::vector<QPointF> near;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (const QPointF& other : m_drawn.value(centre + QPoint(dx, dy)))
                    if (QLineF(other, here).length() < m_distance)
                        near.push_back(other);
        return near;
    }

private:
    [[nodiscard]] QPoint square(QPointF p) const
    {
        return { int(std::floor(p.x() / m_distance)), int(std::floor(p.y() / m_distance)) };
    }

    double m_lastFrame;
    double m_distance;
    QHash<QPoint, std::vector<QPointF>> m_drawn;
};

// The aircraft that `wanted` accepts and that the map drew alone in its last frame, at a point of
// `area` (in `map`, the map view, from its top-left corner) outside `covered`: a click there can
// only mean that aircraft. In the order of the marker collection.
inline std::vector<TARNPlanePtr> loneAircraft(const TARNGLMapView& overlay, const QWidget& map, const QRect& area,
    const std::function<bool(const TARNPlane&)>& wanted, const QRect& covered = {})
{
    const double lastFrame = overlay.lastFrameRenderTS();
    const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllObjects();
    const LoneMarkers lone(all, lastFrame);
    std::vector<TARNPlanePtr> found;
    for (const auto& marker : all.value(QStringLiteral("TARNPlane"))) {
        auto plane = std::dynamic_pointer_cast<TARNPlane>(marker);
        if (!plane || !lone.drawn(*plane) || !wanted(*plane))
            continue;
        const QPointF here = plane->screenPoint();
        const QPoint onMap(qRound(here.x()), qRound(map.height() - here.y()));
        if (area.contains(onMap) && !covered.contains(onMap) && lone.alone(here))
            found.push_back(plane);
    }
    return found;
}
