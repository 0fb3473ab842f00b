#pragma once

// Which markers stand alone on screen, so that a click there can only mean that one. Every kind
// of marker counts: a second report of the same aircraft (another kind) may lie exactly on it.
// Only markers of the map's last frame count: one left out of a frame (off screen after the map
// moved) keeps the screen point it was last drawn at, which says nothing of the screen now.
// And the click on such a marker, where it is drawn when the click comes.

#include "WaitFor.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>

#include <QDebug>
#include <QHash>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>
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

// Where the map's last frame drew the marker, in the map view from its top-left corner, if that
// frame drew it where the map puts it now: the map at rest, and neither the camera nor the
// marker (a poll, dead reckoning) moved since. Until then the point read is not the one on
// screen, nor the one the map's hit test goes by once it has drawn the next frame.
[[nodiscard]] inline std::optional<QPointF> drawnWhereItIs(const sv::MapView& map, const TARNAnnotation& marker)
{
    std::optional<QPointF> drawn;
    if (map.isMoving())
        return drawn;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        const QPointF onMap(marker.screenPoint().x(), map.height() - marker.screenPoint().y());
        if (marker.screenPoint() != QPointF() && QLineF(onMap, map.pointForMapPoint(marker.mapPoint())).length() < 2)
            drawn = onMap;
    });
    return drawn;
}

// The aircraft that `wanted` accepts and that the map drew alone in its last frame, where it is,
// at a point of `area` (in the map view, from its top-left corner) outside `covered`: a click
// there can only mean that aircraft. In the order of the marker collection.
inline std::vector<TARNPlanePtr> loneAircraft(const TARNGLMapView& overlay, const sv::MapView& map, const QRect& area,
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
        const std::optional<QPointF> drawn = drawnWhereItIs(map, *plane);
        if (!drawn)
            continue;
        const QPoint onMap = drawn->toPoint();
        if (area.contains(onMap) && !covered.contains(onMap) && lone.alone(plane->screenPoint()))
            found.push_back(plane);
    }
    return found;
}

// Clicks the marker as the user does, through the window, where the map draws it at that
// moment, and answers the point of the map view clicked once a click selected it (none when
// `attempts` clicks did not). The map tells a click only once no second click can make it a
// double click, and then hit-tests the frame drawn by then: should a poll or the map move the
// marker meanwhile, the click selects another or nothing, and it is made again where the
// marker is drawn then. What was selected is checked by identity, not by place.
[[nodiscard]] inline std::optional<QPoint> clickMarker(
    const TARNGLMapView& overlay, sv::MapView& map, const TARNAnnotationPtr& marker, int attempts = 3)
{
    QWidget* window = map.window();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::optional<QPointF> drawn;
        if (!QTest::qWaitFor(
                [&] {
                    drawn = marker->lastRenderedTS() >= overlay.lastFrameRenderTS() ? drawnWhereItIs(map, *marker)
                                                                                    : std::nullopt;
                    return drawn.has_value();
                },
                waitfor::kTimeout)) {
            qInfo() << "the marker to click is not drawn where it is";
            return std::nullopt;
        }
        const QPoint onMap = drawn->toPoint();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, map.mapTo(window, onMap));
        if (!QTest::qWaitFor([&] { return !map.hasPendingTap(); }, waitfor::kTimeout))
            return std::nullopt;
        if (overlay.selectedAnnotation() == marker)
            return onMap;
        qInfo() << "the click at" << onMap << "selected"
                << (overlay.selectedAnnotation() ? "another marker" : "nothing");
    }
    return std::nullopt;
}
