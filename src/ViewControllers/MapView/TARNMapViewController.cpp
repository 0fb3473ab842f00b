/*
 * Holds what a map provider shares with its siblings: the platform map view, the GL overlay that
 * draws the markers on it, and the wiring to settings, plane data and the container. A provider's
 * loadView makes the map and passes it to installMapView, which creates the overlay; teardown
 * takes both apart, overlay first. On the first appearance the opening region is chosen, while
 * later appearances leave the camera alone. Selections and taps come back from the overlay through
 * the glMapView methods and are passed to the container's toolbars and detail pane. Marker state
 * is read and changed inside the quad tree manager's performWithMarkers, and flight paths are read
 * on their own queue.
 */
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <ViewControllers/MapView/TARNMapContainerViewController.h>

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/TileOverlay.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/MapLocationButton.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <QEvent>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// The category is defined at global scope because the provider's source declares it there and logs
// to it as well.
Q_LOGGING_CATEGORY(lcMapScreen, "skyvane.mapscreen")

namespace {
const QString kShowUserLocation = QStringLiteral("kShowUserLocation");
constexpr double kPreferredRegionSpan = 1.5;

// Reads back the centre written by mapOptionsForRegion. A value that is not a map converts to an
// empty one, so it ends as nullopt just like a map lacking either key; 0, 0 is never made up for a
// missing position.
std::optional<sv::Coordinate2D> coordinateOption(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    if (!map.contains(QStringLiteral("latitude")) || !map.contains(QStringLiteral("longitude")))
        return std::nullopt;
    return sv::Coordinate2D { map.value(QStringLiteral("latitude")).toDouble(),
        map.value(QStringLiteral("longitude")).toDouble() };
}

// The counterpart for the span, with the same rule: both deltas must be present or there is no
// span.
std::optional<sv::CoordinateSpan> spanOption(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    if (!map.contains(QStringLiteral("latitudeDelta")) || !map.contains(QStringLiteral("longitudeDelta")))
        return std::nullopt;
    return sv::CoordinateSpan { map.value(QStringLiteral("latitudeDelta")).toDouble(),
        map.value(QStringLiteral("longitudeDelta")).toDouble() };
}
} // namespace

// Packs a region into the options the constructor accepts. The inner key names must match those in
// coordinateOption and spanOption, or the region is silently ignored when the new map appears.
QVariantMap TARNMapViewController::mapOptionsForRegion(const sv::CoordinateRegion& region)
{
    return { { kVisibleMapRegionCenter,
                 QVariantMap { { QStringLiteral("latitude"), region.center.latitude },
                     { QStringLiteral("longitude"), region.center.longitude } } },
        { kVisibleMapRegionSpan,
            QVariantMap { { QStringLiteral("latitudeDelta"), region.span.latitudeDelta },
                { QStringLiteral("longitudeDelta"), region.span.longitudeDelta } } } };
}

// Translates a stored style to the platform's. The result is optional because the stored number
// may lie outside the enumerators; the provider then picks its own substitute.
std::optional<sv::MapType> TARNMapViewController::knownMapType(MapStyle mapType)
{
    switch (mapType) {
    case MapStyle::standard:
        return sv::MapType::Standard;
    case MapStyle::satellite:
        return sv::MapType::Satellite;
    case MapStyle::hybrid:
        return sv::MapType::Hybrid;
    case MapStyle::terrain:
        return sv::MapType::Terrain;
    }
    // Reached with a number that is none of the styles. Having no default label lets the compiler
    // warn when a new style lacks a case.
    return std::nullopt;
}

// The options are just kept here: there is no map yet to apply them to, so
// showUsersPreferredMapRegion reads them at the first appearance.
TARNMapViewController::TARNMapViewController(const QVariantMap& mapOptions, QObject* parent)
    : TARNBaseViewController(parent)
    , m_passedMapOptions(mapOptions)
{
    // Delta polls ask the map on screen: a new provider takes over as soon as it is made.
    TARNPlaneDataManager::sharedInstance().setDataSource(this);
}

TARNMapViewController::~TARNMapViewController()
{
    // Another provider may already have registered itself in its constructor, and clearing the
    // source without this check would cut off its polls.
    if (TARNPlaneDataManager::sharedInstance().dataSource() == this)
        TARNPlaneDataManager::sharedInstance().setDataSource(nullptr);
    releaseOverlay();
}

// Called from both teardown and the destructor; the early return makes the second call do nothing.
void TARNMapViewController::releaseOverlay()
{
    if (!m_glMapView)
        return;
    // The overlay frees its GL objects in the map's context, so it leaves the map first.
    if (m_mapView) {
        m_mapView->removeGLLayer(m_glMapView.get());
        m_mapView->makeCurrent();
        m_glMapView->teardown();
        m_mapView->doneCurrent();
    } else {
        // With no map left there is no context to make current, so the overlay is torn down as
        // things stand.
        m_glMapView->teardown();
    }
    m_glMapView.reset();
}

// Null when there is no parent or the parent is of another class, so callers test the result
// before using it.
TARNMapContainerViewController* TARNMapViewController::container() const
{
    return qobject_cast<TARNMapContainerViewController*>(parentViewController());
}

// Called from a provider's loadView. The map must be stored before setMapType, whose override
// returns early without one, and the stored style is applied before the view is handed to the base
// class.
void TARNMapViewController::installMapView(sv::MapView* mapView)
{
    m_mapView = mapView;
    m_glMapView = std::make_unique<TARNGLMapView>(this, this);
    mapView->addGLLayer(m_glMapView.get());
    setMapType(TARNSettingsManager::sharedInstance().mapType());
    setView(mapView);
}

// Grows the rect by the same distance on all four sides: with a pad of 100 points, x 1000 and
// width 500 become x 900 and width 700. Metres are converted at the one latitude given, so on a
// tall rect the padding is exact there and approximate towards the north and south edges.
sv::MapRect TARNMapViewController::paddedMapRect(const sv::MapRect& rect, double meters, double latitude)
{
    const double pad = sv::mapPointsPerMeterAtLatitude(latitude) * meters;
    return sv::mapRectMake(rect.minX() - pad, rect.minY() - pad, rect.width() + 2 * pad, rect.height() + 2 * pad);
}

// Builds a region whose centre is the midpoint of the corners in degrees. A north-east longitude
// below the south-west one means the view crosses the 180th meridian, and 360 is added to the
// eastern side. From 170 to -170 this gives centre 180 and span 20, where plain subtraction would
// give centre 0 and span -340. The centre is not wrapped afterwards: 170 to -160 gives 185.
sv::CoordinateRegion TARNMapViewController::regionFromCorners(
    const sv::Coordinate2D& northEast, const sv::Coordinate2D& southWest)
{
    sv::CoordinateRegion region;
    region.center.latitude = (northEast.latitude + southWest.latitude) / 2;
    region.span.latitudeDelta = northEast.latitude - southWest.latitude;
    if (northEast.longitude >= southWest.longitude) {
        region.center.longitude = (northEast.longitude + southWest.longitude) / 2;
        region.span.longitudeDelta = northEast.longitude - southWest.longitude;
    } else {
        region.center.longitude = (northEast.longitude + southWest.longitude + 360) / 2;
        region.span.longitudeDelta = northEast.longitude + 360 - southWest.longitude;
    }
    return region;
}

// Turns a region in degrees into the rect between its edges. The corners are projected separately
// because Mercator stretches latitude unevenly, so the rect's middle is not the projected centre.
// A value that is infinite or not a number gives the null rect.
sv::MapRect TARNMapViewController::mapRectBetweenCorners(const sv::CoordinateRegion& region)
{
    const double values[]
        = { region.center.latitude, region.center.longitude, region.span.latitudeDelta, region.span.longitudeDelta };
    if (!std::all_of(std::begin(values), std::end(values), [](double value) { return std::isfinite(value); }))
        return sv::mapRectNull();
    // A negative span is read as its size, and the edges are held to the poles: centre 80 with
    // span 40 gives 90 and 60, not 100 and 60.
    const double halfLatitudeSpan = std::abs(region.span.latitudeDelta) / 2;
    const double north = std::min(region.center.latitude + halfLatitudeSpan, 90.0);
    const double south = std::max(region.center.latitude - halfLatitudeSpan, -90.0);
    const double longitudeSpan = std::min(std::abs(region.span.longitudeDelta), 360.0);
    // The west edge is wrapped into the usual range: centre -175 with span 20 starts at -185,
    // which is 175.
    const double west = sv::wrappedLongitude(region.center.longitude - longitudeSpan / 2);
    const sv::MapPoint northWest = sv::mapPointForCoordinate({ north, west });
    const sv::MapPoint southWest = sv::mapPointForCoordinate({ south, west });
    // The width comes from the span rather than from a projected east corner. Across the 180th
    // meridian that corner would lie west of the start and make the width negative; this way the
    // rect runs on past the world's east edge.
    return sv::mapRectMake(
        northWest.x, northWest.y, longitudeSpan / 360 * sv::kMapWorldWidth, southWest.y - northWest.y);
}

// Gathers the points of an aircraft's path, with its present position last. Anything other than an
// aircraft gives an empty list, while an aircraft without a path still gives one point.
QList<sv::Coordinate2D> TARNMapViewController::flightPathCoordinates(const std::shared_ptr<TARNAnnotation>& annotation)
{
    QList<sv::Coordinate2D> coordinates;
    auto plane = std::dynamic_pointer_cast<TARNPlane>(annotation);
    if (!plane)
        return coordinates;
    // The path is read on its own queue and the points are copied out, so nothing refers to the
    // path once sync returns.
    TARNPlaneDataManager::sharedInstance().flightPathQueue().sync([&] {
        if (const FlightPath* path = plane->flightPath())
            for (const FlightPathPoint& point : path->points)
                coordinates.append(point.coordinate);
    });
    // The position is copied under the marker guard and converted after it. The two guarded reads
    // follow one another and are not nested, which keeps one from waiting on the other.
    sv::MapPoint position;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { position = plane->mapPoint(); });
    coordinates.append(sv::coordinateForMapPoint(position));
    return coordinates;
}

// A map that has not been laid out yet has no width or height and gives the null rect, the same
// answer as no map at all.
sv::MapRect TARNMapViewController::visibleMapRect() const
{
    sv::MapView* map = m_mapView;
    if (!map || map->width() <= 0 || map->height() <= 0)
        return sv::mapRectNull();
    // The map's own rect is exactly what lies under the view (its north-west corner first,
    // running past the world's east edge across the 180th meridian), so markers placed
    // linearly in it land where the base map draws their coordinates at every zoom.
    return map->visibleMapRect();
}

sv::MapRect TARNMapViewController::visibleMapRectWithMetersPadding(double meters) const
{
    // The null rect is passed on unpadded so that callers can still recognise it.
    const sv::MapRect rect = visibleMapRect();
    if (sv::mapRectIsNull(rect))
        return rect;
    // The metres are converted at the latitude of the view's centre.
    return paddedMapRect(rect, meters, centerCoordinate().latitude);
}

sv::CoordinateRegion TARNMapViewController::visibleMapRegion() const
{
    sv::MapView* map = m_mapView;
    if (!map)
        return {};
    // The view's top right and bottom left points serve as the north-east and south-west corners.
    sv::CoordinateRegion region = regionFromCorners(
        map->coordinateForPoint(QPointF(map->width(), 0)), map->coordinateForPoint(QPointF(0, map->height())));
    // With the world's whole width across the view both corners fall on one meridian.
    if (map->visibleMapRect().width() >= sv::kMapWorldWidth * (1 - 1e-9)) {
        // Two equal longitudes would come out of regionFromCorners as a span of 0, so the
        // longitude part is replaced by the full 360 around the map's centre; the latitudes stay.
        // The small tolerance in the test absorbs rounding in the width.
        region.center.longitude = map->centerCoordinate().longitude;
        region.span.longitudeDelta = 360;
    }
    return region;
}

QPointF TARNMapViewController::pointForGLMapViewWithCoordinate(
    const TARNGLMapView& view, const sv::Coordinate2D& coordinate) const
{
    Q_UNUSED(view);
    return m_mapView ? m_mapView->pointForCoordinate(coordinate) : QPointF();
}

sv::Coordinate2D TARNMapViewController::centerCoordinate() const
{
    return m_mapView ? m_mapView->centerCoordinate() : sv::Coordinate2D {};
}

double TARNMapViewController::mapBearing() const
{
    return m_mapView ? m_mapView->heading() : 0.0;
}

bool TARNMapViewController::showingUserLocation() const
{
    return m_mapView && m_mapView->showsUserLocation();
}

// The overlay is looked up when a notice arrives, not when it is connected: the overlay does not
// exist yet if this runs before installMapView, and teardown releases it before the map is
// deleted.
void TARNMapViewController::forwardCameraNotices(sv::MapView* mapView)
{
    connect(mapView, &sv::MapView::cameraWillMove, this, [this] {
        if (m_glMapView)
            m_glMapView->mapWillMove();
    });
    connect(mapView, &sv::MapView::cameraDidComeToRest, this, [this] {
        if (m_glMapView)
            m_glMapView->mapDidMove();
    });
}

// Order matters: the settings observer goes first so that no notice reaches a half-dismantled
// screen, then the overlay while the map still has a context for it, then the map. A second call
// finds both pointers empty.
void TARNMapViewController::teardown()
{
    m_settingsUpdateNotifier.reset();
    releaseOverlay();
    if (m_mapView) {
        // A widget without a parent is a window of its own, so the map is hidden before it is
        // detached. Deletion waits for the event loop, as calls from the map may still be on the
        // stack.
        m_mapView->hide();
        m_mapView->setParent(nullptr);
        m_mapView->deleteLater();
    }
    m_mapView = nullptr;
    if (TARNPlaneDataManager::sharedInstance().dataSource() == this)
        TARNPlaneDataManager::sharedInstance().setDataSource(nullptr);
}

// The observer holds a weak pointer, so it does not keep the screen alive, and it runs on the main
// queue because it touches the views.
void TARNMapViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    QPointer<TARNMapViewController> weakSelf(this);
    m_settingsUpdateNotifier
        = sv::NotificationCenter::defaultCenter().addObserverForName(QString::fromLatin1(kSettingUpdatedNotification),
            nullptr, &sv::DispatchQueue::main(), [weakSelf](const sv::Notification& note) {
                if (weakSelf)
                    weakSelf->didUpdateSetting(TARNSettingUpdatedPayload::fromUserInfo(note.userInfo));
            });
}

void TARNMapViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    // Matched by pauseRendering in viewWillDisappear: the overlay draws between these two calls.
    if (m_glMapView)
        m_glMapView->startRendering();
    registerForForceTouch();
}

void TARNMapViewController::viewDidAppear(bool animated)
{
    TARNBaseViewController::viewDidAppear(animated);
    showUsersPreferredMapRegion();
}

void TARNMapViewController::viewWillDisappear(bool animated)
{
    TARNBaseViewController::viewWillDisappear(animated);
    if (m_glMapView)
        m_glMapView->pauseRendering();
}

bool TARNMapViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A touch of the map ends following the selected aircraft.
    if (watched == m_mapView && event->type() == QEvent::MouseButtonPress && m_glMapView)
        m_glMapView->setInFollowMode(false);
    // The press is passed on, so the map still pans and selects with it.
    return TARNBaseViewController::eventFilter(watched, event);
}

void TARNMapViewController::traitCollectionDidChange()
{
    registerForForceTouch();
}

sv::MapRect TARNMapViewController::mapBoundsWithPadding(double meters) const
{
    Q_UNUSED(meters);
    return sv::mapRectNull();
}

// An empty location clears the stored one but is not sent to the map, which keeps the last
// position it was given.
void TARNMapViewController::setUserLocation(std::optional<sv::Coordinate2D> location)
{
    m_userLocation = location;
    if (m_mapView && location)
        m_mapView->setUserLocation(location);
}

// Changes the map, the stored setting and the location button together. Without a map the choice
// is still stored and announced.
void TARNMapViewController::setShowingUserLocation(bool showing)
{
    if (m_mapView)
        m_mapView->setShowsUserLocation(showing);
    TARNSettingsManager::sharedInstance().setValueForSetting(showing, kShowUserLocation);
    sv::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(MapLocationButton::kUserLocationDidChangeNotification), nullptr,
        MapLocationButton::UserLocationPayload { showing }.toUserInfo());
}

// The map style is read again from the settings manager rather than taken from the notice. Keys
// that alter how markers look or are labelled mark the markers as stale first; the redraw is then
// requested whatever the key was.
void TARNMapViewController::didUpdateSetting(const TARNSettingUpdatedPayload& update)
{
    const QString& key = update.settingKey;
    if (key == QLatin1String("kMapType")) {
        setMapType(TARNSettingsManager::sharedInstance().mapType());
    } else if (key == QLatin1String("kPlaneColour") || key == QLatin1String("kPlaneLabelContent")
        || key == QLatin1String("kShowNightDayOverlay") || key == QLatin1String("kHighlightMarkerMatch")) {
        updateAnnotationsAfterSettingsChange();
    }
    if (m_glMapView)
        m_glMapView->setNeedsRedraw(true);
}

void TARNMapViewController::updateAnnotationsAfterSettingsChange()
{
    // This only raises flags on the markers and rebuilds nothing itself, so a caller has to ask
    // for a redraw, as didUpdateSetting does.
    TARNQuadTreeManager::sharedInstance().iterateAllObjects([](const TARNMarkerCollection& collection) {
        for (const TARNMarkerDictionary& markers : collection) {
            for (const TARNAnnotationPtr& marker : markers) {
                marker->setShouldUpdateTexCoords(true);
                marker->setShouldUpdateLabelVertices(true);
                marker->setShouldUpdateLabelContent(true);
            }
        }
    });
}

// Picks the opening region from the first source that applies: the passed options, then the home
// bookmark, then the user's position. If none is available the map stays where it is.
void TARNMapViewController::showUsersPreferredMapRegion()
{
    if (m_hasShownUsersPreferredMapBounds)
        return;
    // Set before the work starts, so appearing again while a position is still being fetched does
    // not start a second fetch.
    m_hasShownUsersPreferredMapBounds = true;
    if (!m_passedMapOptions.isEmpty()) {
        const QString selected = m_passedMapOptions.value(kSelectedMarker).toString();
        if (!selected.isEmpty()) {
            // The identifier is stored before the attempt, which takes its target from there.
            TARNPlaneDataManager::sharedInstance().setAnnotationIdentifierToSelect(selected, false);
            if (m_glMapView)
                m_glMapView->attemptToSelectAnnotationOfInterest(false);
        }
        const auto center = coordinateOption(m_passedMapOptions.value(kVisibleMapRegionCenter));
        const auto span = spanOption(m_passedMapOptions.value(kVisibleMapRegionSpan));
        // Centre and span are needed together. Options holding just a marker move nothing here,
        // and the return below still keeps the bookmark and the position from being used.
        if (center && span)
            setMapRegion({ *center, *span });
        return;
    }
    TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    if (!settings.bookmarkUUID().isNull()) {
        setMapRegion(settings.getRegionForHomeBookmarkLocation());
        return;
    }
    TARNMapContainerViewController::LocationFetcher fetcher = TARNMapContainerViewController::locationFetcher();
    if (!fetcher)
        return;
    QPointer<TARNMapViewController> weakSelf(this);
    // A position can take seconds to come: by then the user may have moved the map, picked an
    // aircraft to focus on or followed a link, and the map stays where they took it. A window
    // resized or maximised meanwhile moved no one's map: its clamped zoom does not count.
    const std::optional<quint64> asked = m_mapView ? std::optional(m_mapView->deliberateMoveCount()) : std::nullopt;
    fetcher([weakSelf, asked](std::optional<sv::Coordinate2D> location, const QString& error) {
        // The screen may be gone by now, and an error counts as a failure even when a location
        // comes with it.
        if (!weakSelf || !location || !error.isEmpty())
            return;
        // Stored even if the map has been moved meanwhile; just the camera change depends on that
        // check.
        weakSelf->m_userLocation = location;
        if (weakSelf->cameraMovedSince(asked))
            return;
        weakSelf->setMapRegion({ *location, { kPreferredRegionSpan, kPreferredRegionSpan } });
    });
}

// Compares the map's count of deliberate moves with the one taken earlier. A missing map or a
// missing earlier count is answered with true, so in doubt the camera is left alone. A camera
// still in motion counts as moved too.
bool TARNMapViewController::cameraMovedSince(std::optional<quint64> deliberateMovesBefore) const
{
    if (!m_mapView || !deliberateMovesBefore)
        return true;
    return m_mapView->isMoving() || m_mapView->deliberateMoveCount() != *deliberateMovesBefore;
}

// Returns true when the selection must be dropped. The overlay and the annotation are not checked
// here: both callers test them first in the same condition, and that order has to stay.
bool TARNMapViewController::refuseHiddenAnnotation(const TARNAnnotation& annotation)
{
    // The lists, the search and the boards hand over aircraft the user picked: one the filters
    // hide cannot be selected, and the user hears why nothing happens.
    if (!m_glMapView->hiddenByFilters(annotation))
        return false;
    m_glMapView->explainHiddenByFilters(annotation);
    return true;
}

void TARNMapViewController::selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation, bool makeVisible)
{
    if (!m_glMapView || !annotation || refuseHiddenAnnotation(*annotation))
        return;
    // The aircraft is brought up to its present position before it is selected and centred on. One
    // that is already selected skips this step here, unlike in the overload with a zoom.
    if (annotation->isPlane() && m_glMapView->selectedAnnotation() != annotation)
        TARNQuadTreeManager::sharedInstance().performWithMarkers([annotation] {
            std::static_pointer_cast<TARNPlane>(annotation)
                ->updatePosition(TARNPlaneDataManager::sharedInstance().context());
        });
    m_glMapView->selectAnnotation(annotation);
    if (makeVisible)
        setCenterCoordinate(annotation->position(), false);
}

// Selects and also sets the zoom. The position is refreshed even if the aircraft is already
// selected.
void TARNMapViewController::selectAnnotation(
    const std::shared_ptr<TARNAnnotation>& annotation, float zoom, bool makeVisible)
{
    if (!m_glMapView || !annotation || refuseHiddenAnnotation(*annotation))
        return;
    if (annotation->isPlane())
        TARNQuadTreeManager::sharedInstance().performWithMarkers([annotation] {
            std::static_pointer_cast<TARNPlane>(annotation)
                ->updatePosition(TARNPlaneDataManager::sharedInstance().context());
        });
    m_glMapView->selectAnnotation(annotation);
    // A zoom of zero or less means keeping the current level as zoomLevel reports it. A provider
    // with whole levels rounds down there, so a map at 7.6 settles at 7.
    if (makeVisible)
        setCenterCoordinate(annotation->position(), zoom > 0 ? zoom : zoomLevel(), false);
}

void TARNMapViewController::showDetailScreenForAnnotation(const std::shared_ptr<TARNAnnotation>& annotation)
{
    if (TARNMapContainerViewController* owner = container())
        owner->showDetailPaneForAnnotation(annotation);
}

// The overlay reports both outcomes here: a marker means it was selected, null means the selection
// ended. Selecting hides the toolbars and opens the detail pane, and null reverses both.
void TARNMapViewController::glMapViewDidSelectAnnotation(TARNGLMapView& view, const TARNAnnotationPtr& annotation)
{
    Q_UNUSED(view);
    TARNMapContainerViewController* owner = container();
    if (annotation) {
        // The marker changes its own state on selection, so this runs under the marker guard.
        TARNQuadTreeManager::sharedInstance().performWithMarkers(
            [&] { annotation->didSelectAnnotation(TARNPlaneDataManager::sharedInstance().context()); });
        if (owner)
            owner->setToolbarsVisible(false, true);
        showDetailScreenForAnnotation(annotation);
        // Aircraft and airports are handed off; a marker of any other kind leaves the last
        // activity as it was.
        if (m_glMapView
            && (std::dynamic_pointer_cast<TARNPlane>(annotation)
                || std::dynamic_pointer_cast<TARNAirport>(annotation))) {
            // The overlay fills in the activity and then takes it over.
            auto activity = std::make_shared<TARNUserActivity>();
            m_glMapView->updateHandoffUserActivity(*activity);
            m_glMapView->setAnnotationSelectionActivity(std::move(activity));
        }
        return;
    }
    if (owner) {
        owner->setToolbarsVisible(true, true);
        owner->dismissDetailPane();
    }
}

// A tap on empty map does one thing at a time: with a marker selected it just ends the selection,
// and it takes another tap to toggle the toolbars.
void TARNMapViewController::glMapViewDidTapMap(TARNGLMapView& view)
{
    Q_UNUSED(view);
    if (m_glMapView && m_glMapView->selectedAnnotation()) {
        m_glMapView->selectAnnotation(nullptr);
        return;
    }
    if (TARNMapContainerViewController* owner = container())
        owner->toggleToolbarVisibility();
}

// This and the restore below pass the overlay's requests to the provider, which keeps the region
// in its own terms.
void TARNMapViewController::glMapViewSaveCurrentMapBounds(TARNGLMapView&)
{
    saveCurrentMapBounds();
}
void TARNMapViewController::glMapViewRestorePreviousMapBounds(TARNGLMapView&)
{
    restorePreviousMapBounds();
}

void TARNMapViewController::glMapViewZoomToShowFlightPathForAnnotation(
    TARNGLMapView& view, const TARNAnnotationPtr& annotation, const QMarginsF& insets)
{
    Q_UNUSED(view);
    // Saved before the camera moves, so that the overlay can ask for the earlier view back. It
    // happens even when there turn out to be no points to fit.
    saveCurrentMapBounds();
    // The map joins the points the short way round the world: a route across the 180th meridian
    // is fitted where it is flown, not as the rest of the world around it, which put the aircraft
    // at the map's edge and the route under the pane.
    const QList<sv::Coordinate2D> coordinates = flightPathCoordinates(annotation);
    if (!coordinates.isEmpty() && m_mapView)
        m_mapView->fitCoordinates(coordinates, insets, true);
}

void TARNMapViewController::showChartAPNSMessage(const QString& message)
{
    TARNMapContainerViewController* owner = container();
    if (!owner)
        return;
    // If the container is already presenting a screen, the alert goes on top of that screen
    // instead of the container.
    sv::ViewController* presenter = owner->presentedViewController() ? owner->presentedViewController() : owner;
    // The message doubles as the lookup key for its translation.
    auto* alert = new sv::AlertController(sv::localizedString("Message"),
        sv::localizedString(message.toUtf8().constData()), sv::AlertController::Style::Alert);
    QPointer<sv::ViewController> weakPresenter(presenter);
    alert->addAction({ sv::localizedString("View"), sv::AlertController::ActionStyle::Default, [weakPresenter] {
                          // The action runs when the user answers, by which time the presenter may
                          // have been destroyed; the screen factory can also return null.
                          if (!weakPresenter)
                              return;
                          sv::ViewController* charts = TARNMapContainerViewController::makeScreen(
                              TARNMapContainerViewController::Screen::ChartList, {});
                          if (charts)
                              weakPresenter->presentViewController(new sv::NavigationController(charts), true);
                      } });
    alert->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    presenter->presentViewController(alert, true);
}

// The page comes from the container's screen factory. When that supplies none, the address is
// logged and nothing is presented.
void TARNMapViewController::showURLFromAPNS(const QString& url)
{
    sv::ViewController* page
        = TARNMapContainerViewController::makeScreen(TARNMapContainerViewController::Screen::WebPage, QUrl(url));
    if (!page) {
        qCWarning(lcMapScreen) << "No web page screen to show" << url;
        return;
    }
    page->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    presentViewController(page, true);
}

// Takes the picture from the parent's view, cut to the map's area, so that what the parent lays
// over the map is included. If the parent has no loaded view, the map's own view is used.
QImage TARNMapViewController::mapSnapshot()
{
    QWidget* target
        = parentViewController() && parentViewController()->isViewLoaded() ? parentViewController()->view() : view();
    return target->grab(view()->geometry()).toImage();
}

// Supplies the layer for one chart. layChartOverlays calls it for the active charts, so a provider
// can override it to hand over a layer of its own.
std::shared_ptr<sv::TileOverlay> TARNMapViewController::chartLayer(const TARNChartObject& chart) const
{
    return chart.overlay();
}

// Replaces the chart layers on the map and returns the new ones. The caller passes the list from
// the previous call and keeps the result for the next; a layer missing from that list would stay
// on the map. Without a map the result is empty.
QList<std::shared_ptr<sv::TileOverlay>> TARNMapViewController::layChartOverlays(
    const QList<std::shared_ptr<sv::TileOverlay>>& old)
{
    sv::MapView* map = mapView();
    QList<std::shared_ptr<sv::TileOverlay>> laid;
    if (!map)
        return laid;
    for (const auto& layer : old)
        map->removeTileOverlay(layer);
    const QList<TARNChartObjectPtr>& charts = TARNChartManager::sharedInstance().chartList();
    // Walks from the bottom chart to the top one, so both the order of adding and the returned
    // list run from back to front.
    for (qsizetype index = charts.size() - 1; index >= 0; --index) {
        const TARNChartObjectPtr& chart = charts.at(index);
        if (!chart->active())
            continue;
        std::shared_ptr<sv::TileOverlay> layer = chartLayer(*chart);
        // The first chart of the user's list lies on top.
        layer->setZIndex(-int(index));
        // The z index is the negated place in the whole list, inactive charts included: with
        // places 0 and 2 active, the layers get 0 and -2.
        map->addTileOverlay(layer);
        laid.append(layer);
    }
    if (TARNMapContainerViewController* owner = container()) {
        // The warning follows what was actually laid: an empty text clears it once no chart is
        // active.
        owner->setChartWarning(laid.isEmpty()
                ? QString()
                : sv::localizedString("Chart data is degraded and is not suitable for navigation"));
        owner->updateUI();
    }
    return laid;
}
