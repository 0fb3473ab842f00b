// The chart catalogue and the chart tiles the service draws: airspace rings around the airports, a
// latitude and longitude grid, and the day's North Atlantic tracks.

#include "FeedWriter.h"
#include "GeoMath.h"
#include "PictureFactory.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "SimulationHash.h"

#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace refsvc {

namespace {

enum ChartSalt : quint64 { SaltTracks = 501 };

constexpr int tileSize = 256;

struct ChartDefinition {
    const char* id;
    const char* description;
    int minZoom;
    int maxZoom;
    // west, south, east, north in degrees
    double west, south, east, north;
};

constexpr ChartDefinition charts[] = {
    { "rings", "Terminal airspace rings", 4, 11, -180, -85, 180, 85 },
    { "grid", "Latitude and longitude grid", 2, 8, -180, -85, 180, 85 },
    { "nat", "North Atlantic tracks", 3, 7, -70, 40, -5, 65 },
};

const ChartDefinition* chartNamed(const QString& id)
{
    for (const ChartDefinition& chart : charts) {
        if (id == QLatin1String(chart.id))
            return &chart;
    }
    return nullptr;
}

// Web Mercator pixels of a zoom level, the tile's own top-left subtracted by the caller.
QPointF worldPixel(double lat, double lon, int zoom)
{
    const double size = double(tileSize) * double(qint64(1) << zoom);
    const double x = (lon + 180.0) / 360.0 * size;
    const double sinLat = std::sin(std::clamp(lat, -85.05, 85.05) * geo::degToRad);
    const double y = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * M_PI)) * size;
    return { x, y };
}

double latitudeOfPixel(double y, int zoom)
{
    const double size = double(tileSize) * double(qint64(1) << zoom);
    const double n = M_PI - 2.0 * M_PI * y / size;
    return std::atan(std::sinh(n)) * geo::radToDeg;
}

struct Tile {
    int zoom = 0;
    int x = 0;
    int y = 0;
    [[nodiscard]] QPointF origin() const { return { double(x) * tileSize, double(y) * tileSize }; }
    [[nodiscard]] double north() const { return latitudeOfPixel(double(y) * tileSize, zoom); }
    [[nodiscard]] double south() const { return latitudeOfPixel(double(y + 1) * tileSize, zoom); }
    [[nodiscard]] double west() const { return double(x) / double(qint64(1) << zoom) * 360.0 - 180.0; }
    [[nodiscard]] double east() const { return double(x + 1) / double(qint64(1) << zoom) * 360.0 - 180.0; }
};

void drawRings(QPainter& painter, const Tile& tile, const std::vector<Airport>& airports)
{
    const double pixelsPerDegree = double(tileSize) * double(qint64(1) << tile.zoom) / 360.0;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    for (const Airport& airport : airports) {
        // Small airports get their rings only once the map is close enough to tell them apart.
        if (!airport.popular && tile.zoom < 7)
            continue;
        const double outerNm = airport.popular ? 30 : 10;
        const double radius = outerNm / 60.0 * pixelsPerDegree / std::max(0.05, std::cos(airport.lat * geo::degToRad));
        const QPointF centre = worldPixel(airport.lat, airport.lon, tile.zoom) - tile.origin();
        if (centre.x() + radius < 0 || centre.x() - radius > tileSize || centre.y() + radius < 0
            || centre.y() - radius > tileSize)
            continue;
        painter.setBrush(QColor(160, 40, 160, 28));
        painter.setPen(QPen(QColor(160, 40, 160, 200), 1.5));
        painter.drawEllipse(centre, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(160, 40, 160, 160), 1.0, Qt::DashLine));
        painter.drawEllipse(centre, radius / 3, radius / 3);
        if (tile.zoom >= 6 && radius > 12) {
            painter.setPen(QColor(120, 20, 120, 230));
            painter.drawText(centre + QPointF(radius * 0.72 + 2, -radius * 0.72), QString::fromStdString(airport.icao));
        }
    }
}

void drawGrid(QPainter& painter, const Tile& tile)
{
    const double step = tile.zoom < 4 ? 10 : tile.zoom < 6 ? 5 : 1;
    painter.setPen(QPen(QColor(30, 90, 200, 150), tile.zoom < 5 ? 1.0 : 1.5));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (double lon = std::ceil(tile.west() / step) * step; lon <= tile.east(); lon += step) {
        const double x = worldPixel(0, lon, tile.zoom).x() - tile.origin().x();
        painter.drawLine(QPointF(x, 0), QPointF(x, tileSize));
        painter.drawText(QPointF(x + 3, 12), QStringLiteral("%1°").arg(lon, 0, 'f', 0));
    }
    for (double lat = std::ceil(tile.south() / step) * step; lat <= tile.north(); lat += step) {
        const double y = worldPixel(lat, 0, tile.zoom).y() - tile.origin().y();
        painter.drawLine(QPointF(0, y), QPointF(tileSize, y));
        painter.drawText(QPointF(3, y - 3), QStringLiteral("%1°").arg(lat, 0, 'f', 0));
    }
}

// Five westbound tracks of the day between 50° W and 20° W; the entry latitudes move day by day.
void drawTracks(QPainter& painter, const Tile& tile, quint64 seed, qint64 now)
{
    const quint64 day = quint64(now / 86400);
    const quint64 h = hash::mix(seed, day, SaltTracks);
    const double base = 47 + double(h % 6);
    const double shift = double(int((h >> 30) % 5) - 2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    for (int track = 0; track < 5; ++track) {
        const double eastLat = base + track + double((h >> (8 + track * 4)) % 3) * 0.5;
        const double westLat = eastLat + shift;
        const geo::LatLon east { eastLat, -15 };
        const geo::LatLon west { westLat, -55 };
        QPainterPath path;
        for (int i = 0; i <= 40; ++i) {
            const geo::LatLon p = geo::interpolate(east, west, i / 40.0);
            const QPointF point = worldPixel(p.lat, p.lon, tile.zoom) - tile.origin();
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(QPen(QColor(0, 140, 110, 210), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(QColor(0, 110, 90));
        painter.drawText(
            worldPixel(eastLat, -15, tile.zoom) - tile.origin() + QPointF(4, 4), QString(QChar('A' + track)));
    }
}

} // namespace

Reply ReferenceService::chartCatalogue(Params& params)
{
    if (params.failed())
        return params.errorReply();
    QJsonArray records;
    const QString base = baseUrl().toString() + QStringLiteral("APPAPIv3/charts/");
    for (const ChartDefinition& chart : charts) {
        records.append(QJsonObject {
            { QStringLiteral("product_url"), base + QLatin1String(chart.id) + QLatin1Char('/') },
            { QStringLiteral("product_description"), QLatin1String(chart.description) },
            { QStringLiteral("product_metadata"),
                QJsonObject { { QStringLiteral("minzoom"), chart.minZoom },
                    { QStringLiteral("maxzoom"), chart.maxZoom },
                    { QStringLiteral("bounds"),
                        QStringLiteral("%1,%2,%3,%4")
                            .arg(chart.west)
                            .arg(chart.south)
                            .arg(chart.east)
                            .arg(chart.north) } } },
        });
    }
    return json(QJsonDocument(QJsonObject { { QStringLiteral("charts"), records } }).toJson(QJsonDocument::Compact));
}

Reply ReferenceService::chartTile(Params& params)
{
    // "/APPAPIv3/charts/<chart>/<z>/<x>/<y>.png"
    static const QRegularExpression pattern(
        QStringLiteral("^/APPAPIv3/charts/([a-z]{1,16})/([0-9]{1,2})/([0-9]{1,7})/([0-9]{1,7})\\.png$"));
    const QRegularExpressionMatch match = pattern.match(params.path());
    if (!match.hasMatch())
        return error(400, QStringLiteral("A chart tile is <chart>/<zoom>/<x>/<y>.png"));
    const ChartDefinition* chart = chartNamed(match.captured(1));
    if (!chart)
        return error(404, QStringLiteral("No chart %1").arg(match.captured(1)));
    const Tile tile { match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt() };
    if (tile.zoom < chart->minZoom || tile.zoom > chart->maxZoom)
        return error(
            404, QStringLiteral("Chart %1 has no tiles at zoom %2").arg(QLatin1String(chart->id)).arg(tile.zoom));
    const qint64 tilesAcross = qint64(1) << tile.zoom;
    if (tile.x >= tilesAcross || tile.y >= tilesAcross)
        return error(
            400, QStringLiteral("Tile %1/%2 lies outside zoom level %3").arg(tile.x).arg(tile.y).arg(tile.zoom));
    // Tiles outside the chart's area are empty, and all alike.
    const bool outside = tile.east() <= chart->west || tile.west() >= chart->east || tile.north() <= chart->south
        || tile.south() >= chart->north;
    const bool daily = qstrcmp(chart->id, "nat") == 0;
    const QByteArray key = outside
        ? QByteArray("tile:empty")
        : "tile:" + QByteArray(chart->id) + ':' + match.captured(2).toLatin1() + '/' + match.captured(3).toLatin1()
            + '/' + match.captured(4).toLatin1() + (daily ? ':' + QByteArray::number(now() / 86400) : QByteArray());
    return picture(key, [&] {
        QImage image(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!outside) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(QRectF(worldPixel(chart->north, chart->west, tile.zoom) - tile.origin(),
                worldPixel(chart->south, chart->east, tile.zoom) - tile.origin()));
            if (qstrcmp(chart->id, "rings") == 0)
                drawRings(painter, tile, m_data.airports());
            else if (qstrcmp(chart->id, "grid") == 0)
                drawGrid(painter, tile);
            else
                drawTracks(painter, tile, m_options.simulation.seed, now());
        }
        return PictureFactory::png(image);
    });
}

} // namespace refsvc
