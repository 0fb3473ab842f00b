#pragma once

#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/MapTypes.h>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace sv {

// A raster tile layer over the map: where its 256-point tiles come from, how opaque it is,
// where it sits among the other layers and which zooms and area it covers. Tiles come from a
// URL template, a URL-making function, a loader that draws or reads a picture on a worker
// thread, or a loader that hands raw bytes back asynchronously. Shared between the map that
// draws it and its owner (a chart, a base map); changing a property redraws the map.
class TileOverlay : public QObject {
    Q_OBJECT

public:
    enum class Source { UrlTemplate, UrlConstructor, ImageLoader, DataLoader };

    using UrlConstructor = std::function<QUrl(int x, int y, int zoom)>;
    // Runs on a worker thread; a null image means the tile has nothing to show.
    using ImageLoader = std::function<QImage(const TileID& tile)>;
    using DataCallback = std::function<void(const QByteArray& data)>;
    // Runs on the main thread and answers through the callback on the main thread, at once or
    // later; empty data means the tile has nothing to show.
    using DataLoader = std::function<void(const TileID& tile, DataCallback done)>;

    // "{x}", "{y}" and "{z}" are replaced by the tile's numbers; a template without them takes
    // zoom, x and y, in that order, through its printf conversions ("…/%lu/%lu/%lu.png").
    [[nodiscard]] static std::shared_ptr<TileOverlay> withUrlTemplate(const QString& urlTemplate);
    [[nodiscard]] static std::shared_ptr<TileOverlay> withUrlConstructor(UrlConstructor constructor);
    [[nodiscard]] static std::shared_ptr<TileOverlay> withImageLoader(ImageLoader loader);
    [[nodiscard]] static std::shared_ptr<TileOverlay> withDataLoader(DataLoader loader);

    [[nodiscard]] Source source() const { return m_source; }
    [[nodiscard]] QString urlTemplate() const { return m_urlTemplate; }
    // The address of a tile for the two URL sources; empty for the loaders.
    [[nodiscard]] QUrl urlForTile(const TileID& tile) const;
    [[nodiscard]] const ImageLoader& imageLoader() const { return m_imageLoader; }
    [[nodiscard]] const DataLoader& dataLoader() const { return m_dataLoader; }

    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // Higher values are drawn above lower ones; equal values in the order they were added.
    [[nodiscard]] int zIndex() const { return m_zIndex; }
    void setZIndex(int zIndex);
    // Tiles exist from the minimum to the maximum zoom; beyond the maximum the last level is
    // scaled up, below the minimum nothing is drawn.
    [[nodiscard]] int minimumZoom() const { return m_minimumZoom; }
    [[nodiscard]] int maximumZoom() const { return m_maximumZoom; }
    void setZoomRange(int minimumZoom, int maximumZoom);
    // The area with tiles; the null rect (the default) means the whole world.
    [[nodiscard]] MapRect bounds() const { return m_bounds; }
    void setBounds(const MapRect& bounds);
    // Whether the layer hides everything under it (a base map); lets the map skip clearing.
    [[nodiscard]] bool isOpaque() const { return m_opaque && m_opacity >= 1.0; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    // Forgets the tiles already drawn so that they are loaded again (new data behind the URL).
    void reloadTiles();
    [[nodiscard]] quint64 contentGeneration() const { return m_generation; }

    // Whether a tile of this zoom and place has anything to load.
    [[nodiscard]] bool coversTile(const TileID& tile) const;

signals:
    void changed();
    void contentInvalidated();

private:
    explicit TileOverlay(Source source);

    Source m_source;
    QString m_urlTemplate;
    UrlConstructor m_urlConstructor;
    ImageLoader m_imageLoader;
    DataLoader m_dataLoader;
    double m_opacity = 1.0;
    int m_zIndex = 0;
    int m_minimumZoom = 0;
    int m_maximumZoom = 20;
    MapRect m_bounds = mapRectNull();
    bool m_opaque = false;
    quint64 m_generation = 0;
};

// Formats a tile address from a template as TileOverlay does.
[[nodiscard]] QString formatTileUrl(const QString& urlTemplate, const TileID& tile);

} // namespace sv
