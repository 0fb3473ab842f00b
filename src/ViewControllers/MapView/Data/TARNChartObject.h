#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QString>
#include <QVariantMap>

#include <memory>

namespace sv {
class TileOverlay;
}

// One aviation chart of the catalogue: where its tiles live, its name (also the key of its
// stored state), the zooms and area it covers, whether the user has it on and its place among
// the charts that are on. It carries a ready tile layer for each map provider.
class TARNChartObject {
public:
    static constexpr int kInactiveOrder = 99999;

    // `record` holds "product_url", "product_description" and "product_metadata" with
    // "minzoom" and "maxzoom".
    TARNChartObject(const QVariantMap& record, const sv::MapRect& bounds, const sv::Coordinate2D& coordinate);
    ~TARNChartObject();
    TARNChartObject(const TARNChartObject&) = delete;
    TARNChartObject& operator=(const TARNChartObject&) = delete;

    // A chart from a catalogue record whose "product_metadata" also gives "bounds" as
    // "lon,lat,lon,lat" of two opposite corners; without bounds the chart covers the world.
    // Null when the record names no tiles or no chart.
    [[nodiscard]] static std::shared_ptr<TARNChartObject> fromRecord(const QVariantMap& record);
    // The rect spanned by two corners' map points.
    [[nodiscard]] static sv::MapRect boundsFromCorners(const sv::Coordinate2D& a, const sv::Coordinate2D& b);

    [[nodiscard]] QString url() const { return m_url; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] int minZoom() const { return m_minZoom; }
    [[nodiscard]] int maxZoom() const { return m_maxZoom; }
    [[nodiscard]] sv::MapRect bounds() const { return m_bounds; }
    [[nodiscard]] sv::Coordinate2D coordinate() const { return m_coordinate; }
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    [[nodiscard]] int order() const { return m_order; }
    void setOrder(int order) { m_order = order; }
    [[nodiscard]] float opacity() const { return m_opacity; }

    // The platform map's layer ("{z}/{x}/{y}.png" after the prefix) and the vector kit's
    // ("%lu/%lu/%lu.png"); each with the chart's zooms and area. Tiles once fetched are
    // served from the tile cache by URL.
    [[nodiscard]] const std::shared_ptr<sv::TileOverlay>& overlay() const { return m_overlay; }
    [[nodiscard]] const std::shared_ptr<sv::TileOverlay>& tileLayer() const { return m_tileLayer; }

private:
    QString m_url;
    QString m_name;
    int m_minZoom = 0;
    int m_maxZoom = 0;
    sv::MapRect m_bounds;
    sv::Coordinate2D m_coordinate;
    bool m_active = false;
    int m_order = kInactiveOrder;
    float m_opacity = 1.0f;
    std::shared_ptr<sv::TileOverlay> m_overlay;
    std::shared_ptr<sv::TileOverlay> m_tileLayer;
};

using TARNChartObjectPtr = std::shared_ptr<TARNChartObject>;
