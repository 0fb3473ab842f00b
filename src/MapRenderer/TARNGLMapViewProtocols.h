#pragma once

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/Map/MapGeometry.h>

#include <QMarginsF>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace sv {
class AlertController;
}
class TARNGLMapView;

// What the GL map view tells the map view controller. Every call comes on the main thread.
class TARNGLMapViewDelegate {
public:
    virtual ~TARNGLMapViewDelegate() = default;
    // After every selectAnnotation(), with null for a cleared selection.
    virtual void glMapViewDidSelectAnnotation(TARNGLMapView& view, const TARNAnnotationPtr& annotation)
    {
        Q_UNUSED(view);
        Q_UNUSED(annotation);
    }
    // A tap that hit no marker.
    virtual void glMapViewDidTapMap(TARNGLMapView& view) { Q_UNUSED(view); }
    // Focus mode switched on: fit the aircraft's flight path clear of the pane's insets.
    virtual void glMapViewZoomToShowFlightPathForAnnotation(
        TARNGLMapView& view, const TARNAnnotationPtr& annotation, const QMarginsF& insets)
    {
        Q_UNUSED(view);
        Q_UNUSED(annotation);
        Q_UNUSED(insets);
    }
    // Focus mode switched off.
    virtual void glMapViewRestorePreviousMapBounds(TARNGLMapView& view) { Q_UNUSED(view); }
};

// The map geometry the GL map view asks for. Without a data source every rect and point
// reads as zeros, and nothing is fetched or placed.
class TARNGLMapViewDataSource {
public:
    virtual ~TARNGLMapViewDataSource() = default;
    // The map's heading in degrees.
    [[nodiscard]] virtual double mapRotation() const = 0;
    // At level z the world is 256 × 2^z points wide.
    [[nodiscard]] virtual float zoomLevel() const = 0;
    // The point of a coordinate in the view, origin top-left.
    [[nodiscard]] virtual QPointF pointForGLMapViewWithCoordinate(
        const TARNGLMapView& view, const sv::Coordinate2D& coordinate) const = 0;
    [[nodiscard]] virtual sv::MapRect visibleMapRect() const = 0;
    [[nodiscard]] virtual sv::MapRect visibleMapRectWithMetersPadding(double meters) const = 0;
};

// The parts of the main screen that the GL map view reaches while it draws and selects:
// the map label, the playback controls, the detail pane's insets, the current map view
// controller's camera and the screens behind the "Not currently tracked" answers. The map
// screen installs one object; without it those calls go nowhere. Main thread only.
class TARNGLMapViewHost {
public:
    virtual ~TARNGLMapViewHost() = default;

    virtual void setCountWithMax(unsigned count, unsigned max) = 0;
    virtual void setMapLabelMessage(const QString& message) = 0;
    virtual void setMapLabelHideCount(bool hide) = 0;
    virtual void playbackUpdateUI() = 0;
    [[nodiscard]] virtual QMarginsF detailPaneEdgeInsets() const = 0;
    // The current map view controller, if there is one.
    [[nodiscard]] virtual bool hasMapViewController() const = 0;
    virtual void setCenterCoordinate(const sv::Coordinate2D& coordinate, bool animated) = 0;
    virtual void selectAnnotationZoomLevelMakeVisible(
        const TARNAnnotationPtr& annotation, double zoomLevel, bool makeVisible)
        = 0;
    virtual void showPreviousFlightsForFlightNo(const QString& flightNumber) = 0;
    virtual void showPlaneHistoryForADSHEX(const QString& adshex) = 0;
    virtual void showURLFromAPNS(const QUrl& url) = 0;
    virtual void createOneShotAlert(const QString& flightNumber) = 0;
    // Shows the alert over the map; the host owns it from here.
    virtual void presentAlert(std::unique_ptr<sv::AlertController> alert) = 0;

    static void install(TARNGLMapViewHost* host);
    [[nodiscard]] static TARNGLMapViewHost* shared();
};

// The hand-off activity of the selected marker, filled by the GL map view.
struct TARNUserActivity {
    static constexpr const char* kSelectedPlaneActivityType = "net.skyvane.activity.selectedplane";

    QString activityType = QString::fromLatin1(kSelectedPlaneActivityType);
    QString title;
    QUrl webpageURL;
    QSet<QString> keywords;
    bool eligibleForSearch = false;
    bool eligibleForHandoff = false;
    QVariantMap userInfo;
    // The searchable attribute set.
    QString contentType;
    QString attributeTitle;
    QUrl contentURL;
    QString contentDescription;
    bool valid = true;

    void invalidate() { valid = false; }
};
