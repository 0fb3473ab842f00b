#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sv {
class UserDefaults;
}

// The kinds of section of the aircraft detail, in display order.
enum class DetailSections {
    header = 0,
    overview,
    live,
    liveExtended,
    aircraft,
    aircraftExtended,
    flight,
    flightExtended
};

// The cell that serves an item, by its reuse identifier.
enum class DetailCellKind {
    Header,
    Overview,
    ThreeColumn,
    GraphData,
    Graph,
    Expansion,
    AircraftImage,
    TwoColumn,
    SingleColumn,
    FlightHeader,
    DaysOfOperation
};

[[nodiscard]] QString reuseIdentifier(DetailCellKind kind);

// Which sections the aircraft detail shows and what each holds: the three base sections with
// an expansion row (live, aircraft, flight) open their extended section below them, and the
// choice is kept in the user defaults so that it lasts across details and launches. The live
// section gains the graph row while the graph is shown.
class PlaneDetailSectionTable {
public:
    static constexpr const char* kShowExtendedLiveDataKey = "TARNShowExtendedLiveData";
    static constexpr const char* kShowExtendedAircraftDataKey = "TARNShowExtendedAircraftData";
    static constexpr const char* kShowExtendedFlightDataKey = "TARNShowExtendedFlightData";

    // Reads the three expansion flags (false when absent).
    explicit PlaneDetailSectionTable(sv::UserDefaults& defaults);

    [[nodiscard]] const std::vector<DetailSections>& visibleSections() const { return m_visibleSections; }
    void updateVisibleSections();
    [[nodiscard]] std::optional<int> indexOfSection(DetailSections kind) const;
    [[nodiscard]] std::optional<DetailSections> sectionAt(int section) const;

    [[nodiscard]] int numberOfSections() const { return int(m_visibleSections.size()); }
    [[nodiscard]] int numberOfItems(int section) const;
    [[nodiscard]] DetailCellKind cellKind(int section, int item) const;
    // Top, left, bottom, right as margins.
    [[nodiscard]] QMarginsF insets(int section) const;

    [[nodiscard]] bool showingGraph() const { return m_showingGraph; }
    void setShowingGraph(bool showing) { m_showingGraph = showing; }
    [[nodiscard]] bool showingExtendedLiveData() const { return m_showingExtendedLiveData; }
    [[nodiscard]] bool showingExtendedAircraftData() const { return m_showingExtendedAircraftData; }
    [[nodiscard]] bool showingExtendedFlightData() const { return m_showingExtendedFlightData; }
    [[nodiscard]] bool isExpanded(DetailSections base) const;

    // A tap on an expansion row: the base section's flag flips and is stored, the visible
    // sections are rebuilt, and the change is returned. Any other item changes nothing.
    struct ExpansionChange {
        DetailSections base = DetailSections::live;
        int section = 0; // the base section's position
        int item = 0; // the expansion row
        bool expanded = false;
        int extendedSection = 0; // inserted (expanded) or deleted (collapsed) at this position
    };
    [[nodiscard]] std::optional<ExpansionChange> toggleExpansionAt(int section, int item);

private:
    [[nodiscard]] bool* flagOf(DetailSections base);
    [[nodiscard]] static const char* defaultsKeyOf(DetailSections base);

    sv::UserDefaults& m_defaults;
    std::vector<DetailSections> m_visibleSections;
    bool m_showingExtendedLiveData = false;
    bool m_showingExtendedAircraftData = false;
    bool m_showingExtendedFlightData = false;
    bool m_showingGraph = false;
};

// The size of each item: as wide as the list, with a fixed height per section and item except
// the header (41 % of the list's shorter side) and the flight extended rows whose text may run
// over several lines, which the given measure answers.
namespace PlaneDetailItemSizes {

inline constexpr double kRowHeight = 58;
inline constexpr double kOverviewHeightWithStatus = 219;
inline constexpr double kOverviewHeight = 83;
inline constexpr double kGraphHeight = 200;
inline constexpr double kAircraftImageHeight = 142;
inline constexpr double kDaysOfOperationHeight = 80;
inline constexpr double kHeaderShareOfShorterSide = 0.41;

struct Inputs {
    QSizeF listSize;
    bool hasStatusInformation = false;
    bool showingGraph = false;
    // Height a flight extended row (1 to 4) needs at the list's width.
    std::function<double(int item, double width)> measureFlightExtendedRow;
};

[[nodiscard]] QSizeF sizeForItem(DetailSections kind, int item, const Inputs& inputs);

} // namespace PlaneDetailItemSizes
