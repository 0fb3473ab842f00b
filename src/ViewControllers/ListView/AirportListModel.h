#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TARNAirport;

namespace sv {
class LocalizedIndexedCollation;
}

// One airport of the airport list: the marker and its texts, copied under the marker
// collection's guard.
struct AirportListEntry {
    std::shared_ptr<TARNAirport> airport;
    QString name;
    QString iata;
    QString icao;
    QString city;
    QString country;

    [[nodiscard]] static AirportListEntry ofGuarded(const std::shared_ptr<TARNAirport>& airport);
};

struct AirportListSections {
    QStringList indexTitles;
    std::vector<std::vector<AirportListEntry>> sections;
};

// The title, subtitle and code of an airport row (the airport list and the route search).
struct AirportRowTexts {
    QString title;
    QString subtitle;
    QString code;
};

// The airport list's data work: the snapshot of the map's airports, the search rule, the
// lettered sections and the row texts.
namespace AirportListModel {

// Every airport of the filter-passing marker collection, in the collection's order, copied.
[[nodiscard]] std::vector<AirportListEntry> fetchAirports();

// An airport matches when its name, IATA, ICAO, country or city, lower-cased, begins with the
// term lower-cased (diacritics count; canonically equivalent texts are equal; the term is used
// as typed).
[[nodiscard]] bool matches(const AirportListEntry& airport, const QString& term);

// Buckets by the collation's section of the name, each sorted by name (a missing name first);
// only non-empty buckets are kept, titled by the index title at their position (the section
// title where the collation has fewer index titles). Without a term every airport is listed.
[[nodiscard]] AirportListSections sections(const std::vector<AirportListEntry>& airports,
    const std::optional<QString>& term, const sv::LocalizedIndexedCollation& collation);

[[nodiscard]] AirportRowTexts rowTexts(
    const QString& name, const QString& iata, const QString& icao, const QString& city, const QString& country);
[[nodiscard]] AirportRowTexts rowTexts(const AirportListEntry& airport);
[[nodiscard]] AirportRowTexts rowTexts(const TARNAirport& airport);

} // namespace AirportListModel
