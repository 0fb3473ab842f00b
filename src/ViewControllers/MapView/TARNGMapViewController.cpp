#include "TARNGMapViewController.h"

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Map/MapView.h>

TARNGMapViewController::TARNGMapViewController(const QVariantMap& mapOptions, QObject* parent)
    : TARNMapViewController(mapOptions, parent)
{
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
    map->setCenterCoordinateAndZoom(kInitialCameraTarget, kInitialCameraZoom, false);
    forwardCameraNotices(map);
    installMapView(map);
}

void TARNGMapViewController::teardown()
{
    m_chartUpdateNotifier.reset();
    TARNMapViewController::teardown();
}

void TARNGMapViewController::setMapType(qint64 mapType)
{
    if (!mapView())
        return;
    // 0 normal, 1 satellite, 2 hybrid, 3 terrain; anything else is the normal map.
    mapView()->setMapType(mapType >= 0 && mapType <= 3 ? sv::MapType(mapType) : sv::MapType::Standard);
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
    const sv::Coordinate2D northEast{region.center.latitude + region.span.latitudeDelta / 2,
                                     region.center.longitude + region.span.longitudeDelta / 2};
    const sv::Coordinate2D southWest{region.center.latitude - region.span.latitudeDelta / 2,
                                     region.center.longitude - region.span.longitudeDelta / 2};
    if (!mapView() || !sv::coordinateIsValid(northEast) || !sv::coordinateIsValid(southWest))
        return;
    mapView()->fitCoordinates({southWest, northEast}, {}, false);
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
    const sv::Coordinate2D first = map->coordinateForPoint(QPointF(0, 0));
    const sv::Coordinate2D second = map->coordinateForPoint(QPointF(map->width(), map->height()));
    return {first.latitude, second.latitude, second.longitude, first.longitude};
}

void TARNGMapViewController::saveCurrentMapBounds()
{
    sv::MapView* map = mapView();
    if (!map)
        return;
    m_previousMapBounds = std::pair(map->coordinateForPoint(QPointF(0, map->height())),
                                    map->coordinateForPoint(QPointF(map->width(), 0)));
}

void TARNGMapViewController::restorePreviousMapBounds()
{
    if (mapView() && m_previousMapBounds)
        mapView()->fitCoordinates({m_previousMapBounds->first, m_previousMapBounds->second}, {}, true);
}

void TARNGMapViewController::glMapViewZoomToShowFlightPathForAnnotation(TARNGLMapView& view, const TARNAnnotationPtr& annotation,
                                                                const QMarginsF& insets)
{
    Q_UNUSED(view);
    saveCurrentMapBounds();
    const QList<sv::Coordinate2D> coordinates = flightPathCoordinates(annotation);
    if (!coordinates.isEmpty() && mapView())
        mapView()->fitCoordinates(coordinates, insets, true);
}

void TARNGMapViewController::processChartUpdates()
{
    // The chart manager of the chart subsystem hands its tile layers here, each with a
    // z-index of minus its place in the user's list; until it exists the old layers go.
    if (sv::MapView* map = mapView())
        for (const auto& layer : std::as_const(m_chartOverlays))
            map->removeTileOverlay(layer);
    m_chartOverlays.clear();
}
