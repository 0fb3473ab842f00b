#pragma once

// Which markers stand alone on screen, so that a click there can only mean that one. Every kind
// of marker counts: a second report of the same aircraft (another kind) may lie exactly on it.
// Only markers of the map's last frame count: one left out of a frame (off screen after the map
// moved) keeps the screen point it was last drawn at, which says nothing of the screen now.
// And the clicks on the map as the user makes them, through the window, once the map is at rest:
// on such a marker where it is drawn when the click comes, on a view pinned to the map where it
// stands, and on the map where nothing is drawn. A click is made again only when the thing
// clicked has moved meanwhile; one that misses a thing still standing where it was clicked is
// lost (something took it), and the helper fails, naming what the press reached.

#include "WaitFor.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapAnnotationView.h>
#include <Platform/Map/MapView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
// After the controller: its pane view holds the controller by a QPointer.
#include <ViewControllers/DetailPaneView/DetailPaneView.h>

#include <QApplication>
#include <QDebug>
#include <QHash>
#include <QImage>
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

// How far from any marker a click on empty map is made, in points.
constexpr double kClearOfMarkers = 60;

// Names a widget for a report: its class and, where it has one, its object name.
[[nodiscard]] inline QString widgetName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QString name = widget->objectName();
    return name.isEmpty()
        ? QString::fromLatin1(widget->metaObject()->className())
        : QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

// Watches, while it lives, where a press of the mouse goes: the widget it reaches first (what
// stands in front where the click is made) and whether `target` is given it at all, whether
// directly, handed on by a widget in front that does not take it, or passed on by a see-through
// view.
class PressWitness : public QObject {
public:
    explicit PressWitness(const QWidget* target)
        : m_target(target)
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~PressWitness() override { QApplication::instance()->removeEventFilter(this); }

    [[nodiscard]] bool reachedTarget() const { return m_reachedTarget; }
    // What the press reached, for a report.
    [[nodiscard]] QString report() const
    {
        if (m_first.isEmpty())
            return QStringLiteral("no widget was given the press");
        return QStringLiteral("the press reached %1 first, and %2 the map")
            .arg(m_first, m_reachedTarget ? QStringLiteral("then") : QStringLiteral("never"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (m_first.isEmpty())
                m_first = widgetName(widget); // named now: it may be gone by the report
            m_reachedTarget = m_reachedTarget || widget == m_target;
        }
        return false;
    }

private:
    const QWidget* m_target;
    QString m_first;
    bool m_reachedTarget = false;
};

// The widget drawn over `target` at `point` (in the target): one stacked above it (above it or
// above one of its parents) that paints there, however it takes clicks. A widget that covers
// the point but draws nothing there (a see-through view, a box in the middle of a page) is no
// widget in front of it to the user.
[[nodiscard]] inline const QWidget* widgetDrawnOver(const QWidget* target, QPoint point)
{
    const QWidget* window = target->window();
    const QPoint inWindow = target->mapTo(window, point);
    const QWidget* onPath = target;
    for (const QWidget* parent = target->parentWidget(); parent && !onPath->isWindow();
         onPath = parent, parent = parent->parentWidget()) {
        const QObjectList& siblings = parent->children();
        // The children later in the list are stacked above.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(onPath)) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
            if (!sibling || sibling->isWindow() || !sibling->isVisible())
                continue;
            const QPoint local = sibling->mapFrom(window, inWindow);
            if (!sibling->rect().contains(local))
                continue;
            const QImage drawn = sibling->grab(QRect(local, QSize(1, 1))).toImage();
            if (!drawn.isNull() && qAlpha(drawn.pixel(0, 0)) > 0)
                return sibling;
        }
    }
    return nullptr;
}

// Where the map's last frame drew the marker, once a frame has drawn it where it is now (see
// drawnWhereItIs); none if none does within the wait.
[[nodiscard]] inline std::optional<QPointF> drawnMarker(
    const TARNGLMapView& overlay, const sv::MapView& map, const TARNAnnotation& marker)
{
    std::optional<QPointF> drawn;
    (void)QTest::qWaitFor(
        [&] {
            drawn = marker.lastRenderedTS() >= overlay.lastFrameRenderTS() ? drawnWhereItIs(map, marker) : std::nullopt;
            return drawn.has_value();
        },
        waitfor::kTimeout);
    return drawn;
}

// Clicks the marker as the user does, through the window, where the map draws it at that
// moment, and answers the point of the map view clicked once a click selected it. The map tells
// a click only once no second click can make it a double click, and then hit-tests the frame
// drawn by then: should a poll or the map move the marker meanwhile, the click selects another
// or nothing, and it is made again where the marker is drawn then (up to `attempts` clicks). A
// click that missed the marker where it still stands fails. What was selected is checked by
// identity, not by place.
[[nodiscard]] inline std::optional<QPoint> clickMarker(
    const TARNGLMapView& overlay, sv::MapView& map, const TARNAnnotationPtr& marker, int attempts = 3)
{
    QWidget* window = map.window();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<QPointF> drawn = drawnMarker(overlay, map, *marker);
        if (!drawn) {
            qInfo() << "the marker to click is not drawn where it is";
            return std::nullopt;
        }
        const QPoint onMap = drawn->toPoint();
        const quint64 moves = map.deliberateMoveCount();
        const PressWitness witness(&map);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, map.mapTo(window, onMap));
        if (!QTest::qWaitFor([&] { return !map.hasPendingTap(); }, waitfor::kTimeout))
            return std::nullopt;
        const TARNAnnotationPtr selected = overlay.selectedAnnotation();
        if (selected == marker)
            return onMap;
        const QString instead = selected
            ? QStringLiteral("selected %1 \"%2\"").arg(selected->className(), selected->uniqueID())
            : QStringLiteral("selected nothing");
        const std::optional<QPointF> now = drawnMarker(overlay, map, *marker);
        if (map.deliberateMoveCount() != moves || !now || QLineF(*now, *drawn).length() > 2) {
            qInfo().noquote() << QStringLiteral("the click at (%1, %2) %3: the marker had moved, and is clicked again")
                                     .arg(onMap.x())
                                     .arg(onMap.y())
                                     .arg(instead);
            continue;
        }
        qWarning().noquote() << QStringLiteral("the click at (%1, %2) on a marker that stood there still %3; %4")
                                    .arg(onMap.x())
                                    .arg(onMap.y())
                                    .arg(instead, witness.report());
        return std::nullopt;
    }
    return std::nullopt;
}

// The widget a click at `at` (in the window) reaches: the deepest one there, or, where the
// pane's see-through root lies over the map screen, the one it hands the click on to.
[[nodiscard]] inline QWidget* widgetAClickReaches(QWidget* window, QPoint at)
{
    QWidget* under = window->childAt(at);
    if (auto* passthrough = qobject_cast<DetailPassthroughView*>(under))
        return passthrough->passthroughWidgetAt(passthrough->mapFrom(window, at));
    return under;
}

// Whether the map at rest has laid the pinned view on `coordinate`.
[[nodiscard]] inline bool pinnedWhereItBelongs(
    const sv::MapView& map, const sv::MapAnnotationView& view, const sv::Coordinate2D& coordinate)
{
    return !map.isMoving() && view.isVisible()
        && QLineF(QRectF(view.geometry()).center(), map.pointForCoordinate(coordinate)).length() <= 1;
}

// Clicks a view pinned to the map (an airport's marker on a flight's own map) as the user does,
// through the window, where it stands once the map is at rest and has laid it on `coordinate`
// with nothing drawn in front of it, and answers whether the map selected it. Should the view
// move before the map tells the click (once no second click can make it a double click), the
// click is made again where the view stands then (up to `attempts` clicks); a click that missed
// the view where it still stands fails. Whether something in front takes the click without
// showing there (a box fading out over the whole page) is what the click finds out, not a
// reason to wait.
[[nodiscard]] inline bool clickPinnedView(
    sv::MapView& map, sv::MapAnnotationView& view, const sv::Coordinate2D& coordinate, int attempts = 3)
{
    QWidget* window = map.window();
    const QPoint centre = view.rect().center();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QPoint at;
        if (!QTest::qWaitFor(
                [&] {
                    at = view.mapTo(window, centre);
                    return pinnedWhereItBelongs(map, view, coordinate) && !widgetDrawnOver(&view, centre);
                },
                waitfor::kTimeout)) {
            qInfo() << "the pinned view is not where its coordinate is, or something is drawn over it";
            return false;
        }
        const quint64 moves = map.deliberateMoveCount();
        const PressWitness witness(&map);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        if (!QTest::qWaitFor([&] { return !map.hasPendingTap(); }, waitfor::kTimeout))
            return false;
        if (map.selectedAnnotationView() == &view)
            return true;
        if (map.deliberateMoveCount() != moves || !pinnedWhereItBelongs(map, view, coordinate)
            || view.mapTo(window, centre) != at) {
            qInfo() << "the click at" << at << "did not select the pinned view, which had moved: clicked again";
            continue;
        }
        qWarning().noquote() << QStringLiteral(
            "the click at (%1, %2) did not select the pinned view standing there; %3")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(witness.report());
        return false;
    }
    return false;
}

// A point of `area` (in the map view, from its top-left corner) where the map at rest shows
// nothing but the map: no view pinned to it or laid over it there, and, with an overlay, no
// marker its last frame drew within `distance`. None until the map comes to rest.
[[nodiscard]] inline std::optional<QPoint> emptyMapPoint(const sv::MapView& map, const QRect& area,
    const TARNGLMapView* overlay = nullptr, double distance = kClearOfMarkers)
{
    std::optional<QPoint> empty;
    QWidget* window = map.window();
    const bool found = QTest::qWaitFor(
        [&] {
            if (map.isMoving())
                return false;
            std::optional<LoneMarkers> drawn;
            if (overlay) {
                const double lastFrame = overlay->lastFrameRenderTS();
                const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllObjects();
                drawn.emplace(all, lastFrame, distance);
                // The last frame must show the map as it is now: a marker it drew lies where
                // the map puts it.
                TARNAnnotationPtr sample;
                for (const TARNMarkerDictionary& markers : all)
                    for (const auto& marker : markers)
                        if (!sample && drawn->drawn(*marker))
                            sample = marker;
                if (sample && !drawnWhereItIs(map, *sample))
                    return false;
            }
            for (int y = area.top() + 10; y < area.bottom() - 10; y += 20)
                for (int x = area.left() + 10; x < area.right() - 10; x += 20) {
                    const QPoint at(x, y);
                    // Markers are drawn with the map's bottom edge as y = 0.
                    if (widgetAClickReaches(window, map.mapTo(window, at)) != &map
                        || (drawn && !drawn->neighbours(QPointF(x, map.height() - y)).empty()))
                        continue;
                    empty = at;
                    return true;
                }
            return false;
        },
        waitfor::kTimeout);
    return found ? empty : std::nullopt;
}

// Clicks the map as the user does, through the window, at a point of `area` where it shows
// nothing but the map (see emptyMapPoint), and answers that point once the map has told the
// click. None when no such point was found, when the click never reached the map, or when it
// selected a marker other than one that a poll had moved there meanwhile (then it is made again
// elsewhere, up to `attempts` clicks).
[[nodiscard]] inline std::optional<QPoint> clickEmptyMap(
    sv::MapView& map, const QRect& area, const TARNGLMapView* overlay = nullptr, int attempts = 3)
{
    QWidget* window = map.window();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<QPoint> empty = emptyMapPoint(map, area, overlay);
        if (!empty) {
            qInfo() << "no point of" << area << "shows the map alone";
            return std::nullopt;
        }
        const TARNAnnotationPtr before = overlay ? overlay->selectedAnnotation() : nullptr;
        const PressWitness witness(&map);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, map.mapTo(window, *empty));
        if (!QTest::qWaitFor([&] { return !map.hasPendingTap(); }, waitfor::kTimeout))
            return std::nullopt;
        if (!witness.reachedTarget()) {
            qWarning().noquote() << QStringLiteral("the click at (%1, %2) on empty map was lost; %3")
                                        .arg(empty->x())
                                        .arg(empty->y())
                                        .arg(witness.report());
            return std::nullopt;
        }
        const TARNAnnotationPtr after = overlay ? overlay->selectedAnnotation() : nullptr;
        if (!after || after == before)
            return empty;
        // The point had no marker near it when it was chosen: one that is near it now came there.
        const std::optional<QPointF> drawn = drawnMarker(*overlay, map, *after);
        if (drawn && QLineF(*drawn, QPointF(*empty)).length() < kClearOfMarkers) {
            qInfo() << "the click at" << *empty << "selected a marker that had come there: clicked again elsewhere";
            continue;
        }
        qWarning().noquote() << QStringLiteral("the click at (%1, %2) on empty map selected %3 \"%4\", drawn elsewhere")
                                    .arg(empty->x())
                                    .arg(empty->y())
                                    .arg(after->className(), after->uniqueID());
        return std::nullopt;
    }
    return std::nullopt;
}
