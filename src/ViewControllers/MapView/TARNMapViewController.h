#pragma once

#include <Application/TARNSettingCodes.h>
#include <LiveTraffic/TARNPlaneDataManagerDataSource.h>
#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/MapView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointF>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class TARNChartObject;
struct TARNSettingUpdatedPayload;
class TARNMapContainerViewController;

namespace sv {
class TileOverlay;
}

// Options for a freshly loaded map, written by the settings screen when it swaps providers.
inline const QString kVisibleMapRegionCenter = QStringLiteral("kVisibleMapRegionCenter");
inline const QString kVisibleMapRegionSpan = QStringLiteral("kVisibleMapRegionSpan");
inline const QString kSelectedMarker = QStringLiteral("kSelectedMarker");

// The part of the map screen's map that does not depend on the provider: it answers the
// overlay's and the live-traffic manager's questions about the map on screen, turns overlay
// selections into the bars and the detail pane, picks the region shown first, follows the
// settings, and keeps the user-location switch. The providers build the map itself.
class TARNMapViewController : public TARNBaseViewController,
                              public TARNPlaneDataManagerDataSource,
                              public TARNGLMapViewDelegate,
                              public TARNGLMapViewDataSource {
    Q_OBJECT
public:
    explicit TARNMapViewController(const QVariantMap& mapOptions = {}, QObject* parent = nullptr);
    // The options that bring a new map back to `region`: the centre as {"latitude",
    // "longitude"} and the span as {"latitudeDelta", "longitudeDelta"}.
    [[nodiscard]] static QVariantMap mapOptionsForRegion(const sv::CoordinateRegion& region);
    ~TARNMapViewController() override;

    // Ends the controller's life before the container drops it. Providers remove their own
    // observers first and then call this.
    virtual void teardown();

    [[nodiscard]] TARNGLMapView* glMapView() const { return m_glMapView.get(); }
    [[nodiscard]] sv::MapView* mapView() const { return m_mapView; }
    [[nodiscard]] const QVariantMap& passedMapOptions() const { return m_passedMapOptions; }
    [[nodiscard]] bool hasShownUsersPreferredMapBounds() const { return m_hasShownUsersPreferredMapBounds; }
    [[nodiscard]] std::optional<sv::Coordinate2D> userLocation() const { return m_userLocation; }
    // Also puts the dot there until the map's own following of the device moves it.
    void setUserLocation(std::optional<sv::Coordinate2D> location);
    [[nodiscard]] TARNMapContainerViewController* container() const;

    // Data source of the live-traffic manager and the overlay, answered from the provider's
    // map view: the null rect and zero points until it has one.
    [[nodiscard]] sv::MapRect visibleMapRect() const override;
    [[nodiscard]] sv::MapRect visibleMapRectWithMetersPadding(double meters) const override;
    [[nodiscard]] double mapRotation() const override { return mapBearing(); }
    // Each provider reads its own map's zoom (whole levels on one, fractional on the other).
    [[nodiscard]] float zoomLevel() const override = 0;
    [[nodiscard]] QPointF pointForGLMapViewWithCoordinate(
        const TARNGLMapView& view, const sv::Coordinate2D& coordinate) const override;

    // Camera and geometry. What the two providers answer alike over their map view is
    // answered here; what each answers in its own map's terms, each must provide.
    virtual void setCenterCoordinate(const sv::Coordinate2D& center, bool animated) = 0;
    virtual void setCenterCoordinate(const sv::Coordinate2D& center, float zoomLevel, bool animated) = 0;
    virtual void setZoom(float zoom) = 0;
    // Shows the rect between the region's corners (see mapRectBetweenCorners). The region's centre
    // is its corners' midpoint in degrees, as visibleMapRegion() and the bookmarks give it, not the
    // middle of the view, which the Mercator map puts nearer the pole.
    virtual void setMapRegion(const sv::CoordinateRegion& region) = 0;
    virtual void setMapType(MapStyle mapType) = 0;
    [[nodiscard]] sv::Coordinate2D centerCoordinate() const;
    [[nodiscard]] sv::CoordinateRegion visibleMapRegion() const;
    // North, south, east, west; empty without a map.
    [[nodiscard]] virtual QList<double> visibleMapBounds() const = 0;
    [[nodiscard]] double mapBearing() const;
    [[nodiscard]] bool showingUserLocation() const;
    // Switches the map's location dot, stores the switch in the settings and announces it.
    void setShowingUserLocation(bool showing);
    [[nodiscard]] virtual sv::MapRect mapBoundsWithPadding(double meters) const;
    virtual void saveCurrentMapBounds() = 0;
    virtual void restorePreviousMapBounds() = 0;

    // Selection and the detail pane.
    void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation, bool makeVisible);
    void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation, float zoomLevel, bool makeVisible);
    void showDetailScreenForAnnotation(const std::shared_ptr<TARNAnnotation>& annotation);
    void updateAnnotationsAfterSettingsChange();
    void showUsersPreferredMapRegion();
    void didUpdateSetting(const TARNSettingUpdatedPayload& update);

    // Overlay callbacks (the overlay calls them on the main thread). The map view offers every
    // tap to the overlay first and tells a double tap from a single one itself, so there are
    // no tap recognisers to install.
    void glMapViewDidSelectAnnotation(TARNGLMapView& view, const TARNAnnotationPtr& annotation) override;
    void glMapViewDidTapMap(TARNGLMapView& view) override;
    void glMapViewRestorePreviousMapBounds(TARNGLMapView& view) override;
    // Focus mode: the marker's flight path and position fitted into the part of the map the
    // insets leave uncovered, after the view is saved for the way back.
    void glMapViewZoomToShowFlightPathForAnnotation(
        TARNGLMapView& view, const TARNAnnotationPtr& annotation, const QMarginsF& insets) override;
    void glMapViewSaveCurrentMapBounds(TARNGLMapView& view);

    // Screens asked for by remote notifications.
    void showChartAPNSMessage(const QString& message);
    void showURLFromAPNS(const QString& url);

    // Peek and pop is not offered on the desktop: the hook registers nothing.
    void registerForForceTouch() { }

    // The picture of the map screen as it is on show.
    [[nodiscard]] QImage mapSnapshot();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The map's own type for one of the four styles; none for a stored number outside them.
    [[nodiscard]] static std::optional<sv::MapType> knownMapType(MapStyle mapType);
    // Providers call this from loadView: lays the overlay over `mapView`, which becomes the view.
    void installMapView(sv::MapView* mapView);
    // The rect grown on every side by `meters`, converted at `latitude`.
    [[nodiscard]] static sv::MapRect paddedMapRect(const sv::MapRect& rect, double meters, double latitude);
    // The region between the view's north-east and south-west corners; across the 180th
    // meridian its centre longitude lies above 180.
    [[nodiscard]] static sv::CoordinateRegion regionFromCorners(
        const sv::Coordinate2D& northEast, const sv::Coordinate2D& southWest);
    // The rect between a region's corners as a map can show it: no more than the world's width,
    // the latitudes within its edges, its west edge in the world and the rest east of it. A region
    // the map gave may reach past the 180th meridian (then its centre lies east of 180) or, with the
    // whole world in view, past it on one side; it is shown, not refused. Null for a region that
    // is no region at all (not a number).
    [[nodiscard]] static sv::MapRect mapRectBetweenCorners(const sv::CoordinateRegion& region);
    // The coordinates of a marker's flight path and then its own position, for fitting the map.
    [[nodiscard]] static QList<sv::Coordinate2D> flightPathCoordinates(
        const std::shared_ptr<TARNAnnotation>& annotation);
    // Sends the map's camera notices on to the overlay.
    void forwardCameraNotices(sv::MapView* mapView);
    // The provider's tile layer of a chart.
    [[nodiscard]] virtual std::shared_ptr<sv::TileOverlay> chartLayer(const TARNChartObject& chart) const;
    // Takes `old` off the map and lays the chart manager's active charts in the user's order
    // (the first on top), with the map label's warning while any is on; returns what it laid.
    QList<std::shared_ptr<sv::TileOverlay>> layChartOverlays(const QList<std::shared_ptr<sv::TileOverlay>>& old);

private:
    // Whether someone moved the map (or is moving it) since its view counted
    // `deliberateMovesBefore` deliberate moves, for answers that come late.
    [[nodiscard]] bool cameraMovedSince(std::optional<quint64> deliberateMovesBefore) const;
    void releaseOverlay();
    // True, having told the user, when the filters hide the aircraft asked for.
    bool refuseHiddenAnnotation(const TARNAnnotation& annotation);

    sv::NotificationObserver m_settingsUpdateNotifier;
    QVariantMap m_passedMapOptions;
    bool m_hasShownUsersPreferredMapBounds = false;
    std::unique_ptr<TARNGLMapView> m_glMapView;
    QPointer<sv::MapView> m_mapView;
    std::optional<sv::Coordinate2D> m_userLocation;
};
