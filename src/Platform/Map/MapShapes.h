#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QColor>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

namespace sv {

// A shape drawn by the map over its tiles and under its GL layers. Changing how it looks
// redraws the map that shows it.
class MapShape : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor& color);
    // Widget points; 0 draws no outline.
    [[nodiscard]] double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    [[nodiscard]] virtual MapRect boundingMapRect() const = 0;

signals:
    void changed();

protected:
    QColor m_strokeColor = Qt::transparent;
    double m_lineWidth = 0;
};

// A filled area: an outer ring and optional holes, in map points. Rings across the 180th
// meridian are given with x running past the world's edge.
class MapPolygon : public MapShape {
    Q_OBJECT

public:
    explicit MapPolygon(std::vector<MapPoint> points, std::vector<std::vector<MapPoint>> holes = {});
    [[nodiscard]] static std::unique_ptr<MapPolygon> fromCoordinates(const QList<Coordinate2D>& coordinates);

    [[nodiscard]] const std::vector<MapPoint>& points() const { return m_points; }
    [[nodiscard]] const std::vector<std::vector<MapPoint>>& holes() const { return m_holes; }
    [[nodiscard]] MapRect boundingMapRect() const override { return m_bounds; }

    [[nodiscard]] QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);

private:
    std::vector<MapPoint> m_points;
    std::vector<std::vector<MapPoint>> m_holes;
    MapRect m_bounds;
    QColor m_fillColor = Qt::transparent;
};

// A line through coordinates. A geodesic line follows the great circles between its points
// (the shortest way on the Earth, bowed on the Mercator map); every line takes the short way
// across the 180th meridian.
class MapPolyline : public MapShape {
    Q_OBJECT

public:
    explicit MapPolyline(const QList<Coordinate2D>& coordinates, bool geodesic = false);

    [[nodiscard]] const QList<Coordinate2D>& coordinates() const { return m_coordinates; }
    [[nodiscard]] bool isGeodesic() const { return m_geodesic; }
    // The line as drawn: map points, densified along great circles when geodesic, with x
    // continuing past the world's edge rather than jumping back.
    [[nodiscard]] const std::vector<MapPoint>& pathPoints() const { return m_path; }
    [[nodiscard]] MapRect boundingMapRect() const override;

private:
    QList<Coordinate2D> m_coordinates;
    bool m_geodesic;
    std::vector<MapPoint> m_path;
};

} // namespace sv
