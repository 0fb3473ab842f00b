#include <ViewControllers/MapView/TARNMapKitViewController.h>

#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Map/MapView.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>
#include <ViewControllers/MapView/Data/TARNVolcanoManager.h>

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcMapScreen)

namespace {
const QString kVolcanoOverlayChange = QStringLiteral("com.tarnwick.skyvane.volcano.overlaychange");

// Whole levels, as the platform map's zoom-level converter gives them; below zero is 0.
double wholeZoomLevel(float zoom)
{
    return zoom > 0 ? std::trunc(double(zoom)) : 0.0;
}
} // namespace

TARNMapKitViewController::TARNMapKitViewController(const QVariantMap& mapOptions, QObject* parent)
    : TARNMapViewController(mapOptions, parent)
{
    QPointer<TARNMapKitViewController> weakSelf(this);
    m_volcanoUpdateNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        kVolcanoOverlayChange, nullptr, &sv::DispatchQueue::main(), [weakSelf](const sv::Notification&) {
            if (weakSelf)
                weakSelf->processVolcanoUpdate();
        });
    m_chartUpdateNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        kChartsUpdatedNotification, nullptr, &sv::DispatchQueue::main(), [weakSelf](const sv::Notification&) {
            if (weakSelf)
                weakSelf->processChartUpdates();
        });
}

void TARNMapKitViewController::loadView()
{
    auto* map = new sv::MapView;
    map->setObjectName(QStringLiteral("platformMapView"));
    forwardCameraNotices(map);
    installMapView(map);
    // The dot opens nothing of its own; touching it ends the marker selection.
    connect(map, &sv::MapView::userLocationTapped, this, [this] {
        if (glMapView())
            glMapView()->selectAnnotation(nullptr);
    });
    // Charts the user switched on in an earlier run (or on the other provider) are laid at once.
    if (TARNChartManager::hasStoredActiveCharts())
        processChartUpdates();
}

void TARNMapKitViewController::teardown()
{
    m_volcanoUpdateNotifier.reset();
    m_chartUpdateNotifier.reset();
    TARNMapViewController::teardown();
}

void TARNMapKitViewController::viewWillAppear(bool animated)
{
    if (mapView())
        setUserLocation(mapView()->userLocation());
    TARNMapViewController::viewWillAppear(animated);
}

void TARNMapKitViewController::viewDidAppear(bool animated)
{
    TARNMapViewController::viewDidAppear(animated);
    TARNVolcanoManager::sharedInstance().checkforOverlay();
    // The platform map shows where the user is whenever it appears, whatever the location
    // button's setting says; the map view follows the position once the user has allowed it.
    if (mapView())
        mapView()->setShowsUserLocation(true);
}

void TARNMapKitViewController::setMapType(MapStyle mapType)
{
    if (!mapView())
        return;
    // A stored number past either end of the styles is taken as the style at that end.
    const sv::MapType nearestEnd = settingNumber(mapType) < 0 ? sv::MapType::Standard : sv::MapType::Terrain;
    mapView()->setMapType(knownMapType(mapType).value_or(nearestEnd));
}

void TARNMapKitViewController::setCenterCoordinate(const sv::Coordinate2D& center, bool animated)
{
    if (mapView())
        mapView()->setCenterCoordinate(center, animated);
}

void TARNMapKitViewController::setCenterCoordinate(const sv::Coordinate2D& center, float zoom, bool animated)
{
    if (mapView())
        mapView()->setCenterCoordinateAndZoom(center, wholeZoomLevel(zoom), animated);
}

void TARNMapKitViewController::setZoom(float zoom)
{
    if (mapView())
        mapView()->setZoomLevel(wholeZoomLevel(zoom), false);
}

void TARNMapKitViewController::setMapRegion(const sv::CoordinateRegion& region)
{
    // The regions handed here (the visible region, bookmarks) are centred halfway between their
    // corners' latitudes, south of where Mercator puts the middle of the view: centring the map
    // on that centre would move a wide view north or south. Their corners are what is shown.
    if (mapView())
        mapView()->setVisibleMapRect(mapRectBetweenCorners(region), {}, false);
}

float TARNMapKitViewController::zoomLevel() const
{
    return mapView() ? float(std::floor(mapView()->zoomLevel())) : 0.0f;
}

QList<double> TARNMapKitViewController::visibleMapBounds() const
{
    if (!mapView())
        return {};
    // The edges of what is on screen; the region's centre lies north of their midpoint.
    const sv::MapRect rect = mapView()->visibleMapRect();
    const sv::CoordinateRegion region = mapView()->region();
    return { sv::coordinateForMapPoint({ rect.midX(), rect.minY() }).latitude,
        sv::coordinateForMapPoint({ rect.midX(), rect.maxY() }).latitude,
        region.center.longitude + region.span.longitudeDelta / 2,
        region.center.longitude - region.span.longitudeDelta / 2 };
}

void TARNMapKitViewController::saveCurrentMapBounds()
{
    if (mapView())
        m_previousMapRegion = mapView()->region();
}

void TARNMapKitViewController::restorePreviousMapBounds()
{
    if (mapView())
        mapView()->setRegion(m_previousMapRegion, true);
}

void TARNMapKitViewController::processChartUpdates()
{
    QPointer<TARNMapKitViewController> weakSelf(this);
    TARNChartManager::sharedInstance().getChartsWithSuccess(
        [weakSelf] {
            if (weakSelf)
                weakSelf->m_chartOverlays = weakSelf->layChartOverlays(weakSelf->m_chartOverlays);
            // The ash lies above the charts: it is laid again over the new ones.
            if (weakSelf)
                weakSelf->processVolcanoUpdate();
        },
        [](const QString& error) { qCWarning(lcMapScreen).noquote() << error; });
}

void TARNMapKitViewController::processVolcanoUpdate()
{
    sv::MapView* map = mapView();
    if (!map)
        return;
    for (const auto& polygon : std::as_const(m_volcanoOverlays))
        map->removeShape(polygon);
    m_volcanoOverlays.clear();
    // Shapes are drawn above every tile overlay, so the ash always covers the charts.
    for (const auto& polygon : TARNVolcanoManager::sharedInstance().polyArray()) {
        polygon->setFillColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
        m_volcanoOverlays.append(polygon);
        map->addShape(polygon);
    }
}

std::shared_ptr<sv::TileOverlay> TARNMapKitViewController::chartLayer(const TARNChartObject& chart) const
{
    return chart.overlay();
}
