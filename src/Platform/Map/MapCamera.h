#pragma once

#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/MapTypes.h>

#include <QPointF>
#include <QSizeF>

namespace sv {

// Where the map looks: a centre in map points and a fractional zoom on the web-map scale
// (at zoom z the world is 256 × 2^z widget points wide), always north up, over a viewport
// measured in widget points. The world repeats east and west; north and south it ends.
// The camera never zooms out past the world filling the viewport, as map users expect: no
// empty band beyond the poles and no world repeated side by side.
// A plain value class so that gestures, animations and fitting can be tested without a window.
class MapCamera {
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMinimumZoom = 0;
    static constexpr double kMaximumZoom = 20;

    // A larger viewport may raise the zoom to keep the world filling it.
    void setViewportSize(const QSizeF& size);
    [[nodiscard]] QSizeF viewportSize() const { return m_viewport; }

    // The centre's x is brought back into the world; its y is kept where the view
    // does not show beyond the poles' edge of the square world.
    void setCenter(const MapPoint& center);
    [[nodiscard]] MapPoint center() const { return m_center; }
    void setCenterCoordinate(const Coordinate2D& coordinate) { setCenter(mapPointForCoordinate(coordinate)); }
    [[nodiscard]] Coordinate2D centerCoordinate() const { return coordinateForMapPoint(m_center); }

    void setZoom(double zoom);
    [[nodiscard]] double zoom() const { return m_zoom; }
    // The smallest zoom this viewport allows: the world as wide and as tall as the view's
    // larger side.
    [[nodiscard]] double minimumZoom() const;

    // Map points covered by one widget point at the current zoom.
    [[nodiscard]] double mapPointsPerPoint() const;

    // Widget point of a map point; of the world's copies the one nearest the centre.
    [[nodiscard]] QPointF pointForMapPoint(const MapPoint& point) const;
    // Map point under a widget point; x may lie outside the world when the view shows its copies.
    [[nodiscard]] MapPoint mapPointForPoint(const QPointF& point) const;
    [[nodiscard]] QPointF pointForCoordinate(const Coordinate2D& coordinate) const;
    // Coordinate under a widget point, longitude in [-180, 180), latitude within the world.
    [[nodiscard]] Coordinate2D coordinateForPoint(const QPointF& point) const;

    // Exactly the rect under the viewport: origin at the north-west corner with x inside the
    // world, so a view across the 180th meridian reaches past the world's east edge. Whoever
    // maps map points onto the view linearly with it lands where the base map is drawn.
    [[nodiscard]] MapRect visibleMapRect() const;
    [[nodiscard]] CoordinateRegion visibleRegion() const;

    // Moves the map with the pointer: content under the pointer follows it.
    void panBy(const QPointF& delta);
    // Changes the zoom keeping the map point under `anchor` where it is on screen.
    void zoomAbout(const QPointF& anchor, double zoom);

    struct Position {
        MapPoint center;
        double zoom = 0;
    };
    [[nodiscard]] Position position() const { return { m_center, m_zoom }; }
    void setPosition(const Position& position);

    // The camera showing the whole rect inside the viewport less the insets, as close as
    // allowed. A rect reaching past the world's east edge is fitted as it lies.
    [[nodiscard]] Position positionFitting(const MapRect& rect, const EdgeInsets& insets = {}) const;

private:
    void clampZoom();
    void clampCenterY();

    QSizeF m_viewport { 256, 256 };
    MapPoint m_center { kMapWorldWidth / 2, kMapWorldHeight / 2 };
    double m_zoom = 0;
};

} // namespace sv
