#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TARNPlane;

namespace sv {
class LocalizedIndexedCollation;
}

enum class AircraftListType { nearby = 0, all = 1 };
enum class AircraftListSortDirection { ascending = 0, descending = 1 };

// One aircraft of the aircraft list: the marker, and the fields the list sorts and shows,
// copied at one instant under the marker collection's guard. The live model keeps changing
// the marker; the list sorts and groups these copies, never the marker's own fields.
struct AircraftListEntry {
    std::shared_ptr<TARNPlane> plane;
    QString adshex;
    QString fltno;
    QString reg;
    QString type;
    QString squawk;
    QString callsign;
    QString route;
    QString airlineICAO;
    double speed = 0;
    double rotation = 0;
    double altitude = 0;
    sv::Coordinate2D position;

    // For a caller that holds the marker collection's guard.
    [[nodiscard]] static AircraftListEntry ofGuarded(const std::shared_ptr<TARNPlane>& plane);
    // Takes the guard (never call it holding the guard).
    [[nodiscard]] static AircraftListEntry of(const std::shared_ptr<TARNPlane>& plane);
};

// The four lines and the logo address of one row.
struct AircraftListRowTexts {
    QString row1;
    QString row2;
    QString row3;
    QString row4;
    // The airline logo, when the aircraft has an airline code and the address is a valid URL.
    QString logoURL;
};

// The sections of the lettered list: non-empty buckets of the collation, in its order.
struct AircraftListSections {
    QStringList indexTitles;
    std::vector<std::vector<AircraftListEntry>> sections;
};

// The aircraft list's data work, apart from its screen: the snapshot of the filter-passing
// aircraft, the orderings, the nearby rule, the sections, and the texts of rows and headers.
namespace AircraftListModel {

// The sort keys offered by the sort sheet, with their titles, in the sheet's order.
struct SortCriterion {
    const char* title;
    const char* key;
};
inline constexpr SortCriterion kSortCriteria[] = {
    { "Flight number", "fltno" },
    { "Registration", "reg" },
    { "Aircraft Type", "type" },
    { "Squawk", "squawk" },
    { "Callsign", "callsign" },
    { "Speed", "speed" },
    { "Heading", "rotation" },
};

// Every filter-passing aircraft ("TARNPlane", "TARNFAAPlane", "TARNSantaPlane"), copied.
[[nodiscard]] std::vector<AircraftListEntry> fetchFilteredAircraft();

// The marker a click on the row selects: the one the map holds for the aircraft now, which is
// a new one when the aircraft left the service's coverage and came back after the list was
// made; the row's own when the map holds none for its address.
[[nodiscard]] std::shared_ptr<TARNPlane> markerToSelect(const AircraftListEntry& entry);

// Orders by the sort key in the direction, or by registration when there is no key. A total
// order: an aircraft without a value for the key (or whose number is not a number) goes after
// those with one, whatever the direction; ties, and the default order, fall to the
// registration (a missing one first) and then the hex address.
void sortAircraft(std::vector<AircraftListEntry>& aircraft, const std::optional<QString>& sortKey,
    AircraftListSortDirection direction);

// The aircraft within `range` metres of `location` (an aircraft exactly at the range is kept,
// one whose distance is not a number is not), in the given order; sorted nearest first when
// `byDistance`.
[[nodiscard]] std::vector<AircraftListEntry> nearbyAircraft(
    const std::vector<AircraftListEntry>& aircraft, const sv::Coordinate2D& location, double range, bool byDistance);

// Buckets by the collation's section of the flight number; each kept bucket is sorted by
// flight number (a missing one first) and titled with the index title at its position, or
// with its section title where the collation has fewer index titles.
[[nodiscard]] AircraftListSections sections(
    const std::vector<AircraftListEntry>& aircraft, const sv::LocalizedIndexedCollation& collation);

// The registration as shown: the live data's placeholders "z.NO-REG" and "zNO-REG" count as none.
[[nodiscard]] QString shownRegistration(const QString& reg);
[[nodiscard]] AircraftListRowTexts rowTexts(const AircraftListEntry& entry);
[[nodiscard]] QString headerTitle(
    AircraftListType type, const std::optional<QString>& sortKey, const QStringList& indexTitles, int section);

} // namespace AircraftListModel
