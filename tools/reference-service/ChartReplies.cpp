// The chart catalogue and the chart tiles the service draws: airspace rings around the airports, a
// latitude and longitude grid, and the day's North Atlantic tracks.
//
// The charts are drawn, not scanned, so the service has tiles for them down to the map's deepest
// zoom. Each chart has its finest detail from some zoom on (the grid's whole degrees, the small
// airports' rings); deeper than that the same detail is drawn larger, with lines and labels of
// the usual weight, rather than left to the map to magnify the last tiles into thick blurred
// bands. Labels are placed on the world, not on the tile: a label across a tile's edge is drawn
// by both tiles, each its own part, so that it shows whole.

#include "FeedWriter.h"
#include "GeoMath.h"
#include "PictureFactory.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "SimulationHash.h"

#include <QFont>
#include <QFontMetricsF>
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

// The map's deepest zoom: every chart has tiles down to it.
constexpr int deepestZoom = 20;

constexpr ChartDefinition charts[] = {
    { "rings", "Terminal airspace rings", 4, deepestZoom, -180, -85, 180, 85 },
    { "grid", "Latitude and longitude grid", 2, deepestZoom, -180, -85, 180, 85 },
    { "nat", "North Atlantic tracks", 3, deepestZoom, -70, 40, -5, 65 },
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
    const QFontMetricsF metrics(font);
    for (const Airport& airport : airports) {
        // Small airports get their rings only once the map is close enough to tell them apart.
        if (!airport.popular && tile.zoom < 7)
            continue;
        const double outerNm = airport.popular ? 30 : 10;
        const double radius = outerNm / 60.0 * pixelsPerDegree / std::max(0.05, std::cos(airport.lat * geo::degToRad));
        const QPointF centre = worldPixel(airport.lat, airport.lon, tile.zoom) - tile.origin();
        const QString code = QString::fromStdString(airport.icao);
        const bool labelled = tile.zoom >= 6 && radius > 12;
        const QPointF labelAt = centre + QPointF(radius * 0.72 + 2, -radius * 0.72);
        // The ring, or its label reaching out of it, touches the tile.
        QRectF reach(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        if (labelled)
            reach |= QRectF(
                labelAt + QPointF(0, -metrics.ascent()), QSizeF(metrics.horizontalAdvance(code), metrics.height()));
        if (!reach.intersects(QRectF(0, 0, tileSize, tileSize)))
            continue;
        painter.setBrush(QColor(160, 40, 160, 28));
        painter.setPen(QPen(QColor(160, 40, 160, 200), 1.5));
        painter.drawEllipse(centre, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(160, 40, 160, 160), 1.0, Qt::DashLine));
        painter.drawEllipse(centre, radius / 3, radius / 3);
        if (labelled) {
            painter.setPen(QColor(120, 20, 120, 230));
            painter.drawText(labelAt, code);
        }
    }
}

// Degrees between grid lines: the finest step whose lines lie far enough apart on the equator
// for their labels to stand side by side (whole degrees once the map is close enough).
double gridStep(int zoom)
{
    constexpr double steps[] = { 1, 2, 5, 10, 15, 30, 45, 90 };
    constexpr double minimumSpacing = 44; // pixels: the widest label ("-170°") and a gap
    const double pixelsPerDegree = double(tileSize) * double(qint64(1) << zoom) / 360.0;
    for (const double step : steps)
        if (step * pixelsPerDegree >= minimumSpacing)
            return step;
    return steps[std::size(steps) - 1];
}

QString degreesLabel(double degrees)
{
    // Adding zero turns a negative zero into "0°".
    return QStringLiteral("%1°").arg(degrees + 0.0, 0, 'f', 0);
}

// A line of degrees every `step` from the first at or below `from` to the first at or above `to`.
std::vector<double> gridLines(double from, double to, double step, double lowest, double highest)
{
    std::vector<double> lines;
    for (double value = std::max(lowest, std::floor(from / step) * step); value <= std::min(highest, to + step);
         value += step)
        lines.push_back(value);
    return lines;
}

// Lines every `step` degrees; each meridian is labelled just below a parallel and each parallel
// just above a meridian, right of the crossing, at every `every`-th crossing, so that the labels
// repeat about once a tile without touching: a meridian's label below the parallel, the
// parallel's above it, and the next crossing at least a label's width and height away.
void drawGrid(QPainter& painter, const Tile& tile)
{
    const double step = gridStep(tile.zoom);
    const double spacing = step * double(tileSize) * double(qint64(1) << tile.zoom) / 360.0;
    const int every = std::max(1, int(std::lround(180.0 / spacing)));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Lines and labels that may reach into the tile: a label's width west of it, a line's
    // label height south of it.
    const double margin = metrics.horizontalAdvance(QStringLiteral("-170°")) + 4;
    const double degreesPerPixel = 360.0 / (double(tileSize) * double(qint64(1) << tile.zoom));
    const std::vector<double> meridians
        = gridLines(tile.west() - margin * degreesPerPixel, tile.east(), step, -180, 180);
    const std::vector<double> parallels
        = gridLines(latitudeOfPixel(double(tile.y + 1) * tileSize + margin, tile.zoom), tile.north(), step, -90, 90);

    painter.setPen(QPen(QColor(30, 90, 200, 150), tile.zoom < 5 ? 1.0 : 1.5));
    for (const double lon : meridians) {
        const double x = worldPixel(0, lon, tile.zoom).x() - tile.origin().x();
        painter.drawLine(QPointF(x, 0), QPointF(x, tileSize));
    }
    for (const double lat : parallels) {
        const double y = worldPixel(lat, 0, tile.zoom).y() - tile.origin().y();
        painter.drawLine(QPointF(0, y), QPointF(tileSize, y));
    }
    painter.setPen(QColor(20, 50, 130));
    for (const double lon : meridians) {
        const long meridian = std::lround(lon / step);
        for (const double lat : parallels) {
            const long parallel = std::lround(lat / step);
            const QPointF crossing = worldPixel(lat, lon, tile.zoom) - tile.origin();
            if (parallel % every == 0)
                painter.drawText(crossing + QPointF(3, metrics.ascent() + 3), degreesLabel(lon));
            if (meridian % every == 0)
                painter.drawText(crossing + QPointF(3, -metrics.descent() - 3), degreesLabel(lat));
        }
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
