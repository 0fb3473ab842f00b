#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QString>

#include <memory>
#include <vector>

class TARNAirport;
class TARNPlane;

// The texts of one live aircraft that the search reads, copied at one instant under the marker
// collection's guard: the matcher, the historic reply and the result rows read these copies on
// the search queue while the live model goes on changing the marker itself.
struct SearchAircraftRecord {
    std::shared_ptr<TARNPlane> plane;
    QString adshex;
    QString fltno;
    QString callsign;
    QString reg;
    QString route;
    QString airlineICAO;
};

struct SearchAirportRecord {
    std::shared_ptr<TARNAirport> airport;
    QString name;
    QString iata;
    QString icao;
    QString city;
    QString country;
    bool visible = false;
    sv::Coordinate2D coordinate;
};

using SearchAircraftRecordPtr = std::shared_ptr<const SearchAircraftRecord>;
using SearchAirportRecordPtr = std::shared_ptr<const SearchAirportRecord>;

// The filter-passing aircraft ("TARNPlane", then "TARNFAAPlane", then "TARNSantaPlane") and
// airports of the map when a search starts, and the aircraft the active filters hide.
struct SearchSnapshot {
    // Shared, so that a result can keep its record alive (an aliasing pointer into the list).
    std::shared_ptr<const std::vector<SearchAircraftRecord>> aircraft
        = std::make_shared<std::vector<SearchAircraftRecord>>();
    // Tracked but left off the map by the filters: the search finds none of them, but may say
    // that it is the filters that hide an aircraft or flight it names. Empty without a filter.
    std::shared_ptr<const std::vector<SearchAircraftRecord>> hiddenAircraft
        = std::make_shared<std::vector<SearchAircraftRecord>>();
    std::shared_ptr<const std::vector<SearchAirportRecord>> airports
        = std::make_shared<std::vector<SearchAirportRecord>>();

    [[nodiscard]] SearchAircraftRecordPtr aircraftAt(std::size_t index) const
    {
        return SearchAircraftRecordPtr(aircraft, &(*aircraft)[index]);
    }
    [[nodiscard]] SearchAirportRecordPtr airportAt(std::size_t index) const
    {
        return SearchAirportRecordPtr(airports, &(*airports)[index]);
    }

    // Takes the copies in one visit to the marker collection (main thread; never while holding
    // the collection's guard). A collection without markers gives two empty lists.
    [[nodiscard]] static SearchSnapshot take();
};
