#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <Platform/Map/MapGeometry.h>
#include <ViewControllers/MapView/Data/TARNHistoricFlight.h>

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class TARNAirport;
class TARNRouteProgressView;

namespace sv {
class BarButtonItem;
class HTTPRequestOperationManager;
class MapPolyline;
class MapView;
} // namespace sv

// One past flight of an aircraft on a map of its own: the route's airports as markers, the
// recorded track as a red great-circle line, the route strip along the top and, when the
// service names a moment to start, "Playback", which replays it on the main map.
class TARNHistoryDetailViewController : public TARNBaseViewController {
    Q_OBJECT
public:
    // One airport marker: the names and code of the airport and where it stands.
    struct Marker {
        QString name;
        QString city;
        QString country;
        QString code;
        sv::Coordinate2D coordinate;
    };

    explicit TARNHistoryDetailViewController(const TARNHistoricFlight& flight, QObject* parent = nullptr);
    ~TARNHistoryDetailViewController() override;

    [[nodiscard]] const TARNHistoricFlight& flight() const { return m_flight; }
    [[nodiscard]] sv::MapView* mapView() const { return m_mapView; }
    [[nodiscard]] TARNRouteProgressView* routeView() const { return m_routeView; }
    [[nodiscard]] const QList<Marker>& markers() const { return m_markers; }
    [[nodiscard]] const QList<sv::Coordinate2D>& airportLocations() const { return m_airportLocations; }
    // The line drawn through the track, once the track has come.
    [[nodiscard]] std::shared_ptr<sv::MapPolyline> trackLine() const { return m_trackLine; }
    [[nodiscard]] bool hasLoaded() const { return m_loaded; }
    [[nodiscard]] sv::BarButtonItem* playbackButtonItem() const { return m_playbackButtonItem; }

    // The markers of the route's airports, walked until the first unknown code.
    void addAirportMarkers();
    // Applies a track reply: the best start, the line and, without two known airports, the
    // track's ends as markers.
    void applyTrack(const QVariant& reply);
    void startPlayback();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void addMarker(const Marker& marker);
    void showAllMarkers();

    TARNHistoricFlight m_flight;
    QList<Marker> m_markers;
    // The markers' airports: their views hold them weakly.
    std::vector<std::shared_ptr<TARNAirport>> m_airports;
    QList<sv::Coordinate2D> m_airportLocations;
    QList<sv::Coordinate2D> m_shown;
    std::shared_ptr<sv::MapPolyline> m_trackLine;
    bool m_loaded = false;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_network;
    sv::MapView* m_mapView = nullptr;
    QWidget* m_routeViewContainer = nullptr;
    TARNRouteProgressView* m_routeView = nullptr;
    QPointer<sv::BarButtonItem> m_playbackButtonItem;
};
