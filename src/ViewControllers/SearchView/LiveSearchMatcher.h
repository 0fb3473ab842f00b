#pragma once

#include <ViewControllers/SearchView/SearchResult.h>
#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <QString>

#include <vector>

// The live half of a search: the term against every aircraft (flight number, callsign,
// registration, hex address, and its route) and every airport (name, IATA, ICAO) of a
// snapshot. Reads only the snapshot's copies, so it may run on any thread.
namespace LiveSearchMatcher {

// One linear pass: per aircraft its route row (when its route matches) then its key row, then
// the airports' key rows.
[[nodiscard]] std::vector<SearchResult> performLiveSearch(
    const QString& term, qint64 termLength, const SearchSnapshot& snapshot);

// Whether `value` begins with `term` ignoring case and diacritics, comparing the first
// term-length UTF-16 units of the value with the term.
[[nodiscard]] bool keyMatches(const QString& value, const QString& term);
// Whether the route holds every part of a route term in order ("DEP-", "-ARR", "DEP-ARR",
// or a bare code anywhere), ignoring case.
[[nodiscard]] bool routeMatches(const QString& route, const QStringList& components);

// Row texts of the live results.
[[nodiscard]] QString usableRegistration(const QString& reg);
[[nodiscard]] QString aircraftTitle(const SearchAircraftRecord& aircraft);
[[nodiscard]] QString airportTitle(const SearchAirportRecord& airport);
[[nodiscard]] QString airportDescription(const SearchAirportRecord& airport);

} // namespace LiveSearchMatcher
