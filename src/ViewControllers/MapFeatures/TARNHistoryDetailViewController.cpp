#include <ViewControllers/MapFeatures/TARNHistoryDetailViewController.h>

#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNRouteProgressView.h>

#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNAnnotationView.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/VisualEffectView.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/Data/TARNFreshRequest.h>

#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int kRouteStripHeight = 64;
const QString kAirportAnnotationViewID = QStringLiteral("TARNAirportAnnotationViewID");
const QColor kTrackColour(233, 11, 21);
const QMarginsF kMapPadding(0, 64, 0, 64);

} // namespace

TARNHistoryDetailViewController::TARNHistoryDetailViewController(const TARNHistoricFlight& flight, QObject* parent)
    : TARNBaseViewController(parent)
    , m_flight(flight)
{
    setObjectName(QStringLiteral("historyDetail"));
    setTitle(flight.designator());
}

TARNHistoryDetailViewController::~TARNHistoryDetailViewController() = default;

void TARNHistoryDetailViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("historyDetailView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_routeViewContainer = new QWidget(root);
    m_routeViewContainer->setObjectName(QStringLiteral("routeViewContainer"));
    m_routeViewContainer->setFixedHeight(kRouteStripHeight);
    layout->addWidget(m_routeViewContainer);
    if (sv::MapView::canCreate()) {
        m_mapView = new sv::MapView(root);
        m_mapView->setObjectName(QStringLiteral("historyMapView"));
        m_mapView->setMinimumSize(300, 300);
        layout->addWidget(m_mapView, 1);
    } else {
        layout->addStretch(1);
    }
    setView(root);
}

void TARNHistoryDetailViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_routeView = new TARNRouteProgressView;
    m_routeView->setShowFullAirportNames(true);
    m_routeView->setShowProgress(false);
    m_routeView->setShowTerminals(false);
    m_routeView->setShowDistances(false);
    auto* blur = new sv::VisualEffectView(sv::VisualEffectView::Style::Light, m_routeViewContainer);
    blur->setGeometry(m_routeViewContainer->rect());
    m_routeView->setParent(blur);
    m_routeView->show();
    const QString route = TARNHistoricFlight::isPresent(m_flight.route) ? sv::stringValue(m_flight.route) : QString();
    m_routeView->setAirportData(TARNFlightDataManager::sharedInstance().getExpandedAirportInfoFromRoute(route));

    addAirportMarkers();
    showAllMarkers();

    m_network = std::make_unique<sv::HTTPRequestOperationManager>();
    showLoadingSpinner(view(), true);
    QPointer<TARNHistoryDetailViewController> weakSelf(this);
    (void)getFresh(
        *m_network,
        TARNFlightHistory::historicFlightDataURL(sv::ServiceConfiguration::shared().appAPIBaseURL(), m_flight),
        [weakSelf](const auto&, const QVariant& reply) {
            if (weakSelf)
                weakSelf->applyTrack(reply);
        },
        [weakSelf](const auto&, const sv::Error&) {
            if (!weakSelf)
                return;
            weakSelf->m_loaded = true;
            hideLoadingSpinner(weakSelf->view(), true);
        });
}

void TARNHistoryDetailViewController::viewDidLayoutSubviews()
{
    TARNBaseViewController::viewDidLayoutSubviews();
    if (!m_routeView)
        return;
    if (QWidget* blur = m_routeView->parentWidget(); blur && blur != m_routeViewContainer)
        blur->setGeometry(m_routeViewContainer->rect());
    m_routeView->setGeometry(m_routeViewContainer->rect());
}

void TARNHistoryDetailViewController::addAirportMarkers()
{
    const QString route = TARNHistoricFlight::isPresent(m_flight.route) ? sv::stringValue(m_flight.route) : QString();
    const TARNFlightDataManager& data = TARNFlightDataManager::sharedInstance();
    static const QRegularExpression separators(QStringLiteral("[->,.]"));
    for (const QString& part : route.split(separators, Qt::SkipEmptyParts)) {
        const QString code = part.trimmed();
        const auto names = data.getAirportFullNameArray(code);
        // The walk stops at the first code the lookup database does not know.
        if (!names)
            break;
        if (const auto location = data.getAirportLocation(code)) {
            addMarker({ names->name, names->city, names->country, code, *location });
            m_airportLocations.append(*location);
        }
    }
}

void TARNHistoryDetailViewController::addMarker(const Marker& marker)
{
    m_markers.append(marker);
    m_shown.append(marker.coordinate);
    // An airport of the route as the map shows airports: popular, and kept off the GL map.
    auto airport = std::make_shared<TARNAirport>(TARNAirport::Record { .name = marker.name,
        .city = marker.city,
        .country = marker.country,
        .iata = marker.code,
        .icao = marker.code,
        .position = marker.coordinate,
        .popular = true,
        .visible = false });
    m_airports.push_back(airport);
    if (!m_mapView)
        return;
    auto* view = new TARNAnnotationView(airport, kAirportAnnotationViewID, m_mapView);
    view->setObjectName(QStringLiteral("airportMarker"));
    view->setCanShowCallout(true);
    view->setCalloutOffset(QPointF(0, 5));
    m_mapView->addAnnotationView(view, marker.coordinate);
}

void TARNHistoryDetailViewController::showAllMarkers()
{
    if (m_mapView && !m_shown.isEmpty())
        m_mapView->fitCoordinates(m_shown, kMapPadding + m_mapView->annotationViewMargins(), false);
}

void TARNHistoryDetailViewController::applyTrack(const QVariant& reply)
{
    const TARNFlightHistory::Track track = TARNFlightHistory::parseHistoricFlightData(reply);
    m_flight.bestStartTS = track.bestStart;
    if (TARNHistoricFlight::isPresent(track.bestStart) && sv::doubleValue(track.bestStart) > 0
        && !m_playbackButtonItem) {
        m_playbackButtonItem = new sv::BarButtonItem(
            sv::localizedString("Playback"), sv::BarButtonItem::Style::Done, [this] { startPlayback(); }, this);
        navigationItem()->setRightBarButtonItem(m_playbackButtonItem);
    }
    const bool airportsKnown = m_airportLocations.size() >= 2;
    QList<sv::Coordinate2D> line;
    if (airportsKnown)
        line.append(m_airportLocations.last());
    line.append(track.points);
    if (airportsKnown)
        line.append(m_airportLocations.first());
    else
        for (const sv::Coordinate2D& end : track.ends)
            addMarker(
                { QStringLiteral("N/A"), QStringLiteral("N/A"), QStringLiteral("N/A"), QStringLiteral("N/A"), end });
    if (!line.isEmpty()) {
        m_trackLine = std::make_shared<sv::MapPolyline>(line, true);
        m_trackLine->setStrokeColor(kTrackColour);
        m_trackLine->setLineWidth(2.0);
        if (m_mapView)
            m_mapView->addShape(m_trackLine);
        m_shown.append(track.points);
    }
    m_loaded = true;
    hideLoadingSpinner(view(), true);
    showAllMarkers();
}

void TARNHistoryDetailViewController::startPlayback()
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(sv::integerValue(m_flight.bestStartTS));
    const TARNHistoricFlight flight = m_flight;
    sv::NavigationController* navigation = navigationController();
    if (navigation && navigation->presentingViewController())
        navigation->dismissViewController(true, [flight, start] { startPlaybackOfHistoricFlight(flight, start); });
    else
        startPlaybackOfHistoricFlight(flight, start);
}
