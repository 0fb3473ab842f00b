#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

namespace {

// The texts the historic reply compares with a live aircraft, for one the filters hide.
void takeHiddenAircraft(
    const TARNQuadTreeManager& markers, const TARNMarkerCollection& all, std::vector<SearchAircraftRecord>& hidden)
{
    for (const QString& className : aircraftClassNames()) {
        const auto group = all.constFind(className);
        if (group == all.cend())
            continue;
        for (const TARNAnnotationPtr& marker : *group) {
            if (!markers.hiddenByFilters(*marker))
                continue;
            auto plane = std::dynamic_pointer_cast<TARNPlane>(marker);
            if (!plane)
                continue;
            SearchAircraftRecord& record = hidden.emplace_back();
            record.plane = plane;
            record.adshex = plane->adshex();
            record.fltno = plane->fltno();
            record.callsign = plane->callsign();
        }
    }
}

} // namespace

SearchSnapshot SearchSnapshot::take()
{
    auto aircraft = std::make_shared<std::vector<SearchAircraftRecord>>();
    auto hidden = std::make_shared<std::vector<SearchAircraftRecord>>();
    auto airportRecords = std::make_shared<std::vector<SearchAirportRecord>>();
    TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
    markers.performWithMarkers([&] {
        markers.iterateAllObjects([&](const TARNMarkerCollection& all) { takeHiddenAircraft(markers, all, *hidden); });
        const TARNMarkerCollection collection = markers.fetchAllFilteredObjects();
        for (const QString& className : aircraftClassNames()) {
            const auto group = collection.constFind(className);
            if (group == collection.cend())
                continue;
            aircraft->reserve(aircraft->size() + std::size_t(group->size()));
            for (const TARNAnnotationPtr& marker : *group) {
                auto plane = std::dynamic_pointer_cast<TARNPlane>(marker);
                if (!plane)
                    continue;
                SearchAircraftRecord& record = aircraft->emplace_back();
                record.plane = plane;
                record.adshex = plane->adshex();
                record.fltno = plane->fltno();
                record.callsign = plane->callsign();
                record.reg = plane->reg();
                record.route = plane->route();
                record.airlineICAO = plane->airlineICAO();
            }
        }
        const auto airports = collection.constFind(markerClassName(TARNMarkerKind::airport));
        if (airports == collection.cend())
            return;
        airportRecords->reserve(std::size_t(airports->size()));
        for (const TARNAnnotationPtr& marker : *airports) {
            auto airport = std::dynamic_pointer_cast<TARNAirport>(marker);
            if (!airport)
                continue;
            SearchAirportRecord& record = airportRecords->emplace_back();
            record.airport = airport;
            record.name = airport->name();
            record.iata = airport->iata();
            record.icao = airport->icao();
            record.city = airport->city();
            record.country = airport->country();
            record.visible = airport->visible();
            record.coordinate = airport->position();
        }
    });
    SearchSnapshot snapshot;
    snapshot.aircraft = std::move(aircraft);
    snapshot.hiddenAircraft = std::move(hidden);
    snapshot.airports = std::move(airportRecords);
    return snapshot;
}
