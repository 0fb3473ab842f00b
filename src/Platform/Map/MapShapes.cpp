#include <Platform/Map/MapShapes.h>

#include <Platform/Map/SphericalGeometry.h>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

// Great-circle pieces no longer than this are straight enough on the map.
constexpr double kGeodesicStepMetres = 50000;
constexpr int kMaximumGeodesicSteps = 256;

MapRect boundsOf(const std::vector<MapPoint>& points)
{
    MapRect bounds = mapRectNull();
    for (const MapPoint& p : points)
        bounds = mapRectUnion(bounds, mapRectMake(p.x, p.y, 0, 0));
    return bounds;
}

// Keeps x continuous: each point goes to the world copy nearest the previous one.
MapPoint continuing(const MapPoint& previous, MapPoint next)
{
    next.x -= std::round((next.x - previous.x) / kMapWorldWidth) * kMapWorldWidth;
    return next;
}

} // namespace

void MapShape::setStrokeColor(const QColor& color)
{
    m_strokeColor = color;
    emit changed();
}

void MapShape::setLineWidth(double width)
{
    m_lineWidth = std::max(0.0, width);
    emit changed();
}

MapPolygon::MapPolygon(std::vector<MapPoint> points, std::vector<std::vector<MapPoint>> holes)
    : m_points(std::move(points))
    , m_holes(std::move(holes))
    , m_bounds(boundsOf(m_points))
{
}

std::unique_ptr<MapPolygon> MapPolygon::fromCoordinates(const QList<Coordinate2D>& coordinates)
{
    std::vector<MapPoint> points;
    points.reserve(coordinates.size());
    for (const Coordinate2D& c : coordinates) {
        const MapPoint p = mapPointForCoordinate(c);
        points.push_back(points.empty() ? p : continuing(points.back(), p));
    }
    return std::make_unique<MapPolygon>(std::move(points));
}

void MapPolygon::setFillColor(const QColor& color)
{
    m_fillColor = color;
    emit changed();
}

MapPolyline::MapPolyline(const QList<Coordinate2D>& coordinates, bool geodesic)
    : m_coordinates(coordinates)
    , m_geodesic(geodesic)
{
    for (qsizetype i = 0; i < coordinates.size(); ++i) {
        if (m_geodesic && i > 0) {
            const Coordinate2D& from = coordinates[i - 1];
            const Coordinate2D& to = coordinates[i];
            const int steps
                = std::clamp(int(geometryDistance(from, to) / kGeodesicStepMetres), 1, kMaximumGeodesicSteps);
            for (int s = 1; s < steps; ++s)
                m_path.push_back(
                    continuing(m_path.back(), mapPointForCoordinate(geometryInterpolate(from, to, double(s) / steps))));
        }
        const MapPoint p = mapPointForCoordinate(coordinates[i]);
        m_path.push_back(m_path.empty() ? p : continuing(m_path.back(), p));
    }
}

MapRect MapPolyline::boundingMapRect() const
{
    return boundsOf(m_path);
}

} // namespace sv
