#include <Platform/Map/OfflineBaseMap.h>

#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/MapLogging.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace sv {

namespace {

constexpr double kStoredUnitsPerMapPoint = 16;

enum class LayerKind : quint8 { Land = 0, Lakes = 1, Borders = 2 };

struct Palette {
    QColor water;
    QColor land;
    QColor border;
};

Palette paletteFor(MapType type)
{
    if (type == MapType::Terrain)
        return { QColor(151, 196, 224), QColor(214, 224, 190), QColor(150, 128, 110) };
    return { QColor(170, 211, 223), QColor(242, 239, 233), QColor(160, 150, 170) };
}

// Reads the little-endian stream the generator writes; any overrun marks it failed.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_data(data)
    {
    }

    [[nodiscard]] bool failed() const { return m_failed; }

    quint32 u32()
    {
        if (m_offset + 4 > m_data.size()) {
            m_failed = true;
            return 0;
        }
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_offset);
        m_offset += 4;
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }

    quint8 u8()
    {
        if (m_offset + 1 > m_data.size()) {
            m_failed = true;
            return 0;
        }
        return quint8(m_data[m_offset++]);
    }

    qint64 zigzag()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_offset >= m_data.size()) {
                m_failed = true;
                return 0;
            }
            const auto byte = quint8(m_data[m_offset++]);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return qint64(value >> 1) ^ -qint64(value & 1);
        }
        m_failed = true;
        return 0;
    }

    QByteArrayView take(qsizetype size)
    {
        if (m_offset + size > m_data.size()) {
            m_failed = true;
            return {};
        }
        const QByteArrayView view(m_data.constData() + m_offset, size);
        m_offset += size;
        return view;
    }

private:
    const QByteArray& m_data;
    qsizetype m_offset = 0;
    bool m_failed = false;
};

// The painter transform that puts a tile's square of the world onto 256 × 256 pixels.
QTransform tileTransform(const TileID& tile)
{
    const double span = kMapWorldWidth / double(1 << tile.z);
    const double scale = OfflineBaseMap::kTileSize / span;
    return QTransform::fromScale(scale, scale).translate(-tile.x * span, -tile.y * span);
}

QRectF tileRect(const TileID& tile, double marginPixels)
{
    const double span = kMapWorldWidth / double(1 << tile.z);
    const double margin = marginPixels * span / OfflineBaseMap::kTileSize;
    return { tile.x * span - margin, tile.y * span - margin, span + 2 * margin, span + 2 * margin };
}

// Draws the features that reach into `visible`, including those whose shapes run past the
// 180th meridian and so show up again one world width away.
void drawFeatures(QPainter& painter, const std::vector<OfflineBaseMap::Feature>& layer, const QRectF& visible)
{
    const QTransform base = painter.transform();
    for (const OfflineBaseMap::Feature& feature : layer) {
        for (double shift : { 0.0, -kMapWorldWidth, kMapWorldWidth }) {
            if (!feature.bounds.translated(shift, 0).intersects(visible))
                continue;
            painter.setTransform(QTransform::fromTranslate(shift, 0) * base);
            painter.drawPath(feature.path);
        }
    }
    painter.setTransform(base);
}

} // namespace

const OfflineBaseMap& OfflineBaseMap::shared()
{
    static const OfflineBaseMap map(
        ApplicationPaths::bundleFile(QStringLiteral("basemap/basemap.bin")), defaultSatelliteFile());
    return map;
}

QString OfflineBaseMap::defaultSatelliteFile()
{
    const QString bundled = ApplicationPaths::bundleFile(QStringLiteral("basemap/bluemarble.jpg"));
    if (QFileInfo::exists(bundled))
        return bundled;
    return QStringLiteral("/usr/share/marble/data/maps/earth/bluemarble/bluemarble.jpg");
}

OfflineBaseMap::OfflineBaseMap(const QString& vectorFile, const QString& satelliteFile)
    : m_satelliteFile(satelliteFile)
{
    if (!readVectors(vectorFile))
        qCWarning(lcMap) << "Offline base map unreadable:" << vectorFile;
}

bool OfflineBaseMap::readVectors(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    Reader reader(data);
    if (reader.take(4) != QByteArrayView("SVBM") || reader.u32() != 1)
        return false;
    const quint32 layerCount = reader.u32();
    for (quint32 l = 0; l < layerCount && !reader.failed(); ++l) {
        const auto kind = LayerKind(reader.u8());
        Layer* layer = kind == LayerKind::Land ? &m_land : kind == LayerKind::Lakes ? &m_lakes : &m_borders;
        const bool closed = kind != LayerKind::Borders;
        const quint32 featureCount = reader.u32();
        layer->reserve(featureCount);
        for (quint32 f = 0; f < featureCount && !reader.failed(); ++f) {
            Feature feature;
            feature.path.setFillRule(Qt::OddEvenFill);
            qint64 x = 0, y = 0;
            const quint32 ringCount = reader.u32();
            for (quint32 r = 0; r < ringCount && !reader.failed(); ++r) {
                const quint32 pointCount = reader.u32();
                for (quint32 p = 0; p < pointCount && !reader.failed(); ++p) {
                    x += reader.zigzag();
                    y += reader.zigzag();
                    const QPointF point(x / kStoredUnitsPerMapPoint, y / kStoredUnitsPerMapPoint);
                    if (p == 0)
                        feature.path.moveTo(point);
                    else
                        feature.path.lineTo(point);
                }
                if (closed)
                    feature.path.closeSubpath();
            }
            feature.bounds = feature.path.boundingRect();
            layer->push_back(std::move(feature));
        }
    }
    if (reader.failed()) {
        m_land.clear();
        m_lakes.clear();
        m_borders.clear();
        return false;
    }
    return true;
}

bool OfflineBaseMap::hasSatelliteImagery() const
{
    return !satelliteImage().isNull();
}

const QImage& OfflineBaseMap::satelliteImage() const
{
    std::call_once(m_satelliteLoaded, [this] {
        QImage image(m_satelliteFile);
        if (image.isNull())
            qCWarning(lcMap) << "Satellite picture unreadable:" << m_satelliteFile;
        else
            m_satellite = image.convertToFormat(QImage::Format_RGB32);
    });
    return m_satellite;
}

QColor OfflineBaseMap::waterColor(MapType type)
{
    if (type == MapType::Satellite || type == MapType::Hybrid)
        return QColor(10, 20, 60);
    return paletteFor(type).water;
}

QImage OfflineBaseMap::renderTile(const TileID& tile, MapType type) const
{
    QImage image(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    if (!tile.isValid()) {
        image.fill(waterColor(type));
        return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    switch (type) {
    case MapType::Standard:
    case MapType::Terrain:
        drawVectorTile(image, tile, type);
        break;
    case MapType::Satellite:
        drawSatelliteTile(image, tile);
        break;
    case MapType::Hybrid:
        drawSatelliteTile(image, tile);
        drawBorders(image, tile, QColor(255, 255, 255, 170), 1.2);
        break;
    }
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

void OfflineBaseMap::drawVectorTile(QImage& image, const TileID& tile, MapType type) const
{
    const Palette palette = paletteFor(type);
    image.fill(palette.water);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setTransform(tileTransform(tile));
    const QRectF visible = tileRect(tile, 2);
    painter.setBrush(palette.land);
    drawFeatures(painter, m_land, visible);
    painter.setBrush(palette.water);
    drawFeatures(painter, m_lakes, visible);
    painter.end();
    drawBorders(image, tile, palette.border, tile.z < 3 ? 0.6 : 1.0);
}

void OfflineBaseMap::drawBorders(QImage& image, const TileID& tile, const QColor& color, double width) const
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(tileTransform(tile));
    QPen pen(color, width);
    pen.setCosmetic(true); // the width in pixels whatever the zoom
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawFeatures(painter, m_borders, tileRect(tile, 2));
}

void OfflineBaseMap::drawSatelliteTile(QImage& image, const TileID& tile) const
{
    const QImage& source = satelliteImage();
    if (source.isNull()) {
        image.fill(waterColor(MapType::Satellite));
        return;
    }
    const int sw = source.width();
    const int sh = source.height();
    const double span = kMapWorldWidth / double(1 << tile.z);
    const double pixelSpan = span / kTileSize;
    for (int py = 0; py < kTileSize; ++py) {
        // Mercator rows are evenly spaced in y, not in latitude: each row has its own latitude.
        const double mapY = tile.y * span + (py + 0.5) * pixelSpan;
        const double latitude = coordinateForMapPoint({ 0, mapY }).latitude;
        const double sy = std::clamp((90.0 - latitude) / 180.0 * sh - 0.5, 0.0, sh - 1.0);
        const int y0 = int(sy);
        const int y1 = std::min(y0 + 1, sh - 1);
        const double fy = sy - y0;
        const auto* row0 = reinterpret_cast<const QRgb*>(source.constScanLine(y0));
        const auto* row1 = reinterpret_cast<const QRgb*>(source.constScanLine(y1));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = 0; px < kTileSize; ++px) {
            const double mapX = tile.x * span + (px + 0.5) * pixelSpan;
            double sx = mapX / kMapWorldWidth * sw - 0.5;
            if (sx < 0)
                sx += sw;
            const int x0 = int(sx) % sw;
            const int x1 = (x0 + 1) % sw; // the picture wraps at the 180th meridian
            const double fx = sx - std::floor(sx);
            auto mix = [&](int shift) {
                const double top = ((row0[x0] >> shift) & 0xFF) * (1 - fx) + ((row0[x1] >> shift) & 0xFF) * fx;
                const double bottom = ((row1[x0] >> shift) & 0xFF) * (1 - fx) + ((row1[x1] >> shift) & 0xFF) * fx;
                return int(top * (1 - fy) + bottom * fy + 0.5);
            };
            out[px] = qRgb(mix(16), mix(8), mix(0));
        }
    }
}

} // namespace sv
