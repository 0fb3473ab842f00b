#pragma once

#include <ViewControllers/MapView/TARNMapViewController.h>

#include <Platform/Map/MapShapes.h>
#include <Platform/Map/TileOverlay.h>

// The map provider in the manner of the platform's map framework: whole zoom levels, a
// region-based camera, chart tile overlays and volcanic-ash polygons under the GL overlay.
class TARNMapKitViewController : public TARNMapViewController {
    Q_OBJECT
public:
    explicit TARNMapKitViewController(const QVariantMap& mapOptions = {}, QObject* parent = nullptr);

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

    // Chart tile overlays of the chart manager, rebuilt on "com.tarnwick.charts.updated".
    void processChartUpdates();
    // Ash polygons of the volcano manager, rebuilt on "com.tarnwick.skyvane.volcano.overlaychange".
    void processVolcanoUpdate();
    [[nodiscard]] const QList<std::shared_ptr<sv::MapPolygon>>& volcanoOverlays() const { return m_volcanoOverlays; }
    [[nodiscard]] const QList<std::shared_ptr<sv::TileOverlay>>& chartOverlays() const { return m_chartOverlays; }

protected:
    void loadView() override;
    [[nodiscard]] std::shared_ptr<sv::TileOverlay> chartLayer(const TARNChartObject& chart) const override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    sv::NotificationObserver m_volcanoUpdateNotifier;
    sv::NotificationObserver m_chartUpdateNotifier;
    QList<std::shared_ptr<sv::MapPolygon>> m_volcanoOverlays;
    QList<std::shared_ptr<sv::TileOverlay>> m_chartOverlays;
    sv::CoordinateRegion m_previousMapRegion;
};
