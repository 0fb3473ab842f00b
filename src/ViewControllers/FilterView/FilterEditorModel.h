#pragma once

// The filter being edited, apart from the screen that shows it: five sections of values,
// loaded from a stored filter and written back as a new one. Nothing reaches the store until
// the filter is written; leaving the editor any other way drops the edits.

#include <ViewControllers/FilterView/FilterSearchReply.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class TARNFilter;

namespace sv {
class ManagedObjectContext;
}

// The sections, also their indices.
enum class FilterSections : int { general = 0, airlines = 1, aircraft = 2, airports = 3, squawks = 4 };

// Where on a route an airport must lie; the numbers are those stored.
enum class AirportFilterType : int { inbound = 0, outbound = 1, both = 2 };

// A term of an airline, aircraft type or squawk, or the source mask of the general section.
struct StandardFilterValue {
    QVariant value;
    QVariant prettyValue; // the text shown instead of the value; invalid when none
};

struct AirportFilterValue {
    QVariant value; // the airport's IATA code, else its ICAO code
    QVariant prettyValue; // the airport's name; invalid when none
    AirportFilterType type = AirportFilterType::both;
};

// A range as fractions of the full scale (60,000 ft, 700 kt).
struct RangeFilterValue {
    QVariant value = 0;
    double min = 0;
    double max = 1;
};

using FilterValue = std::variant<StandardFilterValue, AirportFilterValue, RangeFilterValue>;

struct FilterSection {
    QString name;
    std::vector<FilterValue> filters;
};

class FilterEditorModel {
public:
    // The general section's rows.
    static constexpr int kAltitudeRow = 0;
    static constexpr int kSpeedRow = 1;
    static constexpr int kSourcesRow = 2;

    // A new filter: the whole altitude and speed scales, no source excluded, no terms.
    FilterEditorModel();

    // Fills the sections from a stored filter; details of unknown kinds, and details that
    // lack the value their kind needs, are left out.
    void loadFilter(const TARNFilter& filter);

    [[nodiscard]] const std::vector<FilterSection>& sections() const { return m_sections; }
    [[nodiscard]] const FilterSection& section(FilterSections which) const { return m_sections[size_t(which)]; }
    [[nodiscard]] const std::optional<QString>& filterName() const { return m_filterName; }
    void setFilterName(const std::optional<QString>& name) { m_filterName = name; }

    [[nodiscard]] RangeFilterValue range(int row) const;
    [[nodiscard]] int sourceMask() const;

    // The changes the editor's pickers and row controls make.
    void setRange(int row, double min, double max);
    void setSourceMask(int mask);
    void addAirport(const QString& code, const QVariant& name);
    // False, with nothing changed, for a segment that names no type or an entry that is none.
    bool setAirportType(int index, int segment);
    void addSearchTerm(const QString& value, const QVariant& prettyValue, FilterSearchType type);
    // The trimmed code; false when nothing is left of it.
    bool addSquawk(const QString& text);
    // Entries of sections 1 to 4 only; false when there is no such entry.
    bool removeEntry(FilterSections section, int index);

    // Writes the filter as a new active filter into `context`, with one detail per condition.
    std::shared_ptr<TARNFilter> insertFilter(sv::ManagedObjectContext& context, const QString& name) const;

    // The row texts.
    // "0 to 60000ft": the range's ends in the user's units, truncated to whole numbers.
    [[nodiscard]] QString rangeText(int row) const;
    // "FAA, MLAT", "All sources" or "No sources".
    [[nodiscard]] static QString sourceSummary(int mask);
    // The text an entry row shows: its display text, else its value; none when neither is text.
    [[nodiscard]] static QString entryText(const FilterValue& entry);

    // Spaces and tabs off both ends; line breaks stay.
    [[nodiscard]] static QString trimmed(const QString& text);

private:
    std::vector<FilterSection> m_sections;
    std::optional<QString> m_filterName;
};
