/*
 * Drives an sv::MapView as one of the map screen's providers: loadView() makes and installs it,
 * and the camera methods do nothing, or return zero or an empty list, while there is none. Chart
 * layers arrive through a callback: a charts-updated notification, or charts stored as active,
 * leads to processChartUpdates(), which hands the layers laid so far to layChartOverlays() and
 * keeps what comes back.
 */
#include <ViewControllers/MapView/TARNGMapViewController.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Map/MapView.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMapScreen)

TARNGMapViewController::TARNGMapViewController(const QVariantMap& mapOptions, QObject* parent)
    : TARNMapViewController(mapOptions, parent)
{
    // A notification can still be waiting on the main queue when the controller goes; the guarded
    // pointer then reads null and the call is dropped.
    QPointer<TARNGMapViewController> weakSelf(this);
    m_chartUpdateNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        kChartsUpdatedNotification, nullptr, &sv::DispatchQueue::main(), [weakSelf](const sv::Notification&) {
            if (weakSelf)
                weakSelf->processChartUpdates();
        });
}

void TARNGMapViewController::loadView()
{
    auto* map = new sv::MapView;
    map->setObjectName(QStringLiteral("vectorMapView"));
    // The starting camera is set before the notices are hooked up, so this first jump is not
    // passed on as a camera move.
    map->setCenterCoordinateAndZoom(kInitialCameraTarget, kInitialCameraZoom, false);
    forwardCameraNotices(map);
    installMapView(map);
    // Charts the user switched on in an earlier run (or on the other provider) are laid at once.
    if (TARNChartManager::hasStoredActiveCharts())
        processChartUpdates();
}

void TARNGMapViewController::teardown()
{
    // The chart observer goes before the base class takes the map apart, so that no chart update
    // starts on a half-dismantled map.
    m_chartUpdateNotifier.reset();
    TARNMapViewController::teardown();
}

void TARNGMapViewController::setMapType(MapStyle mapType)
{
    if (!mapView())
        return;
    // A style this kit does not know is its normal map.
    mapView()->setMapType(knownMapType(mapType).value_or(sv::MapType::Standard));
}

void TARNGMapViewController::setCenterCoordinate(const sv::Coordinate2D& center, bool animated)
{
    if (mapView())
        setCenterCoordinate(center, float(mapView()->zoomLevel()), animated);
}

void TARNGMapViewController::setCenterCoordinate(const sv::Coordinate2D& center, float zoom, bool animated)
{
    if (mapView())
        mapView()->setCenterCoordinateAndZoom(center, double(zoom), animated);
}

void TARNGMapViewController::setZoom(float zoom)
{
    if (mapView())
        mapView()->setZoomLevel(double(zoom), false);
}

void TARNGMapViewController::setMapRegion(const sv::CoordinateRegion& region)
{
    // The bounds between the region's corners, fitted at once with no insets.
    if (mapView())
        mapView()->setVisibleMapRect(mapRectBetweenCorners(region), {}, false);
}

float TARNGMapViewController::zoomLevel() const
{
    return mapView() ? float(mapView()->zoomLevel()) : 0.0f;
}

QList<double> TARNGMapViewController::visibleMapBounds() const
{
    sv::MapView* map = mapView();
    if (!map)
        return {};
    // The view's top left and bottom right corners. With (52, -1) and (51, 2) the list reads 52,
    // 51, 2, -1: both latitudes first, then the right longitude before the left.
    const sv::Coordinate2D first = map->coordinateForPoint(QPointF(0, 0));
    const sv::Coordinate2D second = map->coordinateForPoint(QPointF(map->width(), map->height()));
    return { first.latitude, second.latitude, second.longitude, first.longitude };
}

void TARNGMapViewController::saveCurrentMapBounds()
{
    if (mapView())
        m_previousMapBounds = visibleMapRegion();
}

void TARNGMapViewController::restorePreviousMapBounds()
{
    // The saved region is kept, so a second restore without a new save goes to the same place.
    if (mapView() && m_previousMapBounds)
        mapView()->setVisibleMapRect(mapRectBetweenCorners(*m_previousMapBounds), {}, true);
}

void TARNGMapViewController::processChartUpdates()
{
    QPointer<TARNGMapViewController> weakSelf(this);
    TARNChartManager::sharedInstance().getChartsWithSuccess(
        [weakSelf] {
            if (weakSelf)
                weakSelf->m_chartOverlays = weakSelf->layChartOverlays(weakSelf->m_chartOverlays);
        },
        [](const QString& error) { qCWarning(lcMapScreen).noquote() << error; });
}

std::shared_ptr<sv::TileOverlay> TARNGMapViewController::chartLayer(const TARNChartObject& chart) const
{
    return chart.tileLayer();
}
