#include <Platform/Map/MapCamera.h>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

// Far less than a pixel at the deepest zoom (a map point is a pixel at zoom 20).
constexpr double kWorldEdgeTolerance = 1e-3;

double wrappedWorldX(double x)
{
    const double wrapped = std::fmod(x, kMapWorldWidth);
    if (wrapped >= 0)
        return wrapped;
    // A rounding error west of the world's west edge is that edge, not the east edge of the
    // world: a view of the whole world would otherwise start one world width east, at the
    // next copy of the world, and lie outside [0, world width) but for a hair.
    const double east = wrapped + kMapWorldWidth;
    return kMapWorldWidth - east < kWorldEdgeTolerance ? 0.0 : east;
}

} // namespace

void MapCamera::setViewportSize(const QSizeF& size)
{
    m_viewport = size;
    clampZoom();
    clampCenterY();
}

void MapCamera::setCenter(const MapPoint& center)
{
    m_center = { wrappedWorldX(center.x), center.y };
    clampCenterY();
}

void MapCamera::setZoom(double zoom)
{
    m_zoom = zoom;
    clampZoom();
    clampCenterY();
}

double MapCamera::minimumZoom() const
{
    const double side = std::max({ m_viewport.width(), m_viewport.height(), 1.0 });
    return std::clamp(std::log2(side / kTileSize), kMinimumZoom, kMaximumZoom);
}

void MapCamera::clampZoom()
{
    m_zoom = std::clamp(m_zoom, minimumZoom(), kMaximumZoom);
}

void MapCamera::setPosition(const Position& position)
{
    m_zoom = position.zoom;
    clampZoom();
    setCenter(position.center);
}

double MapCamera::mapPointsPerPoint() const
{
    return kMapWorldWidth / (kTileSize * std::exp2(m_zoom));
}

QPointF MapCamera::pointForMapPoint(const MapPoint& point) const
{
    double dx = point.x - m_center.x;
    // Of the world's repeated copies take the one nearest the centre.
    dx -= std::round(dx / kMapWorldWidth) * kMapWorldWidth;
    const double scale = mapPointsPerPoint();
    return { m_viewport.width() / 2 + dx / scale, m_viewport.height() / 2 + (point.y - m_center.y) / scale };
}

MapPoint MapCamera::mapPointForPoint(const QPointF& point) const
{
    const double scale = mapPointsPerPoint();
    return { m_center.x + (point.x() - m_viewport.width() / 2) * scale,
        m_center.y + (point.y() - m_viewport.height() / 2) * scale };
}

QPointF MapCamera::pointForCoordinate(const Coordinate2D& coordinate) const
{
    return pointForMapPoint(mapPointForCoordinate(coordinate));
}

Coordinate2D MapCamera::coordinateForPoint(const QPointF& point) const
{
    MapPoint p = mapPointForPoint(point);
    p.x = wrappedWorldX(p.x);
    p.y = std::clamp(p.y, 0.0, kMapWorldHeight);
    return coordinateForMapPoint(p);
}

MapRect MapCamera::visibleMapRect() const
{
    const double scale = mapPointsPerPoint();
    const double width = m_viewport.width() * scale;
    const double height = m_viewport.height() * scale;
    return mapRectMake(wrappedWorldX(m_center.x - width / 2), m_center.y - height / 2, width, height);
}

CoordinateRegion MapCamera::visibleRegion() const
{
    return coordinateRegionForMapRect(visibleMapRect());
}

void MapCamera::panBy(const QPointF& delta)
{
    const double scale = mapPointsPerPoint();
    setCenter({ m_center.x - delta.x() * scale, m_center.y - delta.y() * scale });
}

void MapCamera::zoomAbout(const QPointF& anchor, double zoom)
{
    const MapPoint under = mapPointForPoint(anchor);
    m_zoom = zoom;
    clampZoom();
    const double scale = mapPointsPerPoint();
    setCenter({ under.x - (anchor.x() - m_viewport.width() / 2) * scale,
        under.y - (anchor.y() - m_viewport.height() / 2) * scale });
}

MapCamera::Position MapCamera::positionFitting(const MapRect& rect, const EdgeInsets& insets) const
{
    if (mapRectIsNull(rect))
        return position();
    const double availableWidth = std::max(1.0, m_viewport.width() - insets.left() - insets.right());
    const double availableHeight = std::max(1.0, m_viewport.height() - insets.top() - insets.bottom());
    const double scaleX = rect.width() / availableWidth;
    const double scaleY = rect.height() / availableHeight;
    const double scale = std::max({ scaleX, scaleY, 1e-9 });
    const double zoom = std::clamp(std::log2(kMapWorldWidth / (kTileSize * scale)), minimumZoom(), kMaximumZoom);
    const double usedScale = kMapWorldWidth / (kTileSize * std::exp2(zoom));
    // Centre the rect in the part of the view the insets leave free.
    const double offsetX = (insets.left() - insets.right()) / 2 * usedScale;
    const double offsetY = (insets.top() - insets.bottom()) / 2 * usedScale;
    return { { rect.midX() - offsetX, rect.midY() - offsetY }, zoom };
}

void MapCamera::clampCenterY()
{
    const double halfHeight = m_viewport.height() / 2 * mapPointsPerPoint();
    if (halfHeight * 2 >= kMapWorldHeight)
        m_center.y = kMapWorldHeight / 2;
    else
        m_center.y = std::clamp(m_center.y, halfHeight, kMapWorldHeight - halfHeight);
}

} // namespace sv
