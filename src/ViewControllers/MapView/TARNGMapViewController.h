#pragma once

#include <ViewControllers/MapView/TARNMapViewController.h>

#include <Platform/Map/TileOverlay.h>

// The map provider in the manner of the vector map-view kit: a camera with a fractional
// zoom, terrain among its map types, and chart tile layers ordered by z-index.
class TARNGMapViewController : public TARNMapViewController {
    Q_OBJECT
public:
    static constexpr sv::Coordinate2D kInitialCameraTarget { 51.645294, -0.922852 };
    static constexpr double kInitialCameraZoom = 6.0;

    explicit TARNGMapViewController(const QVariantMap& mapOptions = {}, QObject* parent = nullptr);

    void teardown() override;

    void setMapType(MapStyle mapType) override;
    void setCenterCoordinate(const sv::Coordinate2D& center, bool animated) override;
    void setCenterCoordinate(const sv::Coordinate2D& center, float zoomLevel, bool animated) override;
    void setZoom(float zoom) override;
    // The rect between the region's corners: its centre is their midpoint in degrees.
    void setMapRegion(const sv::CoordinateRegion& region) override;
    [[nodiscard]] float zoomLevel() const override;
    [[nodiscard]] QList<double> visibleMapBounds() const override;
    void saveCurrentMapBounds() override;
    void restorePreviousMapBounds() override;

    void processChartUpdates();
    [[nodiscard]] const QList<std::shared_ptr<sv::TileOverlay>>& chartOverlays() const { return m_chartOverlays; }

protected:
    void loadView() override;
    [[nodiscard]] std::shared_ptr<sv::TileOverlay> chartLayer(const TARNChartObject& chart) const override;

private:
    sv::NotificationObserver m_chartUpdateNotifier;
    QList<std::shared_ptr<sv::TileOverlay>> m_chartOverlays;
    // The bounds saved before the overlay fits a flight path, as the region between their
    // corners: two corners alone would not say which way round the world a view wider than half
    // of it ran, nor where the whole world's view was centred.
    std::optional<sv::CoordinateRegion> m_previousMapBounds;
};
