#pragma once

#include <Platform/Map/MapTypes.h>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <mutex>
#include <vector>

namespace sv {

// The world map shipped with the application, drawn without a network: land, lakes and
// country borders as vectors (from "basemap/basemap.bin" in the bundle) for the standard
// and terrain looks, and the Blue Marble picture of the Earth reprojected to Mercator for
// satellite and hybrid. Tiles are drawn on worker threads; the data is read once and
// never changed after, so any number of threads may draw at once.
class OfflineBaseMap {
public:
    static constexpr int kTileSize = 256;

    // The map read from the bundle on first use.
    [[nodiscard]] static const OfflineBaseMap& shared();

    // Reads a vector file and a satellite picture; either may be missing, which leaves that
    // part empty (plain water).
    OfflineBaseMap(const QString& vectorFile, const QString& satelliteFile);

    [[nodiscard]] bool hasVectors() const { return !m_land.empty(); }
    [[nodiscard]] bool hasSatelliteImagery() const;

    // One 256 × 256 tile of the given look, premultiplied RGBA.
    [[nodiscard]] QImage renderTile(const TileID& tile, MapType type) const;
    // The colour of open water in a look: what the map shows where no tile has arrived yet.
    [[nodiscard]] static QColor waterColor(MapType type);

    // Where the bundle keeps the picture of the Earth, or the system's copy of it.
    [[nodiscard]] static QString defaultSatelliteFile();

    struct Feature {
        QRectF bounds; // map points
        QPainterPath path;
    };

private:
    using Layer = std::vector<Feature>;

    bool readVectors(const QString& file);
    void drawVectorTile(QImage& image, const TileID& tile, MapType type) const;
    void drawSatelliteTile(QImage& image, const TileID& tile) const;
    void drawBorders(QImage& image, const TileID& tile, const QColor& color, double width) const;
    const QImage& satelliteImage() const;

    Layer m_land;
    Layer m_lakes;
    Layer m_borders;
    QString m_satelliteFile;
    mutable std::once_flag m_satelliteLoaded;
    mutable QImage m_satellite;
};

} // namespace sv
