#pragma once

#include <ViewControllers/PlaneDetailView/DetailHelpItem.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailSectionTable.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

class PlaneDetailData;
class TARNFlightDataManager;

// What each row of the aircraft detail shows, worked out from the detail's data without any
// view: the cells only copy these values into their labels. Absent values follow the detail's
// rules: "Unknown" in a dimmed column, "N/A" for identifiers, codes and times, "Unknown" for
// cities.

// A piece of text in one font.
struct DetailTextRun {
    QString text;
    qreal pointSize = 14;
    QFont::Weight weight = QFont::Normal;
};
using DetailTextRuns = std::vector<DetailTextRun>;

// One title and value column; a column without a value shows the dimmed "Unknown".
struct DetailColumn {
    QString title;
    std::optional<QString> value;
    // Shown instead of the title when the title does not fit; null for none.
    QString shortTitle;
    std::optional<DetailHelpItem> help;

    bool operator==(const DetailColumn&) const = default;
};

// The green of a flight without an arrival status (on time).
[[nodiscard]] QColor detailOnTimeColor();
// Progress along the route from the departure airport to the arrival airport, 0 to 1; 0 when
// either airport is unknown or both lie at the same place.
[[nodiscard]] float routeProgress(
    const sv::Coordinate2D& position, const sv::Coordinate2D* departure, const sv::Coordinate2D* arrival);
// "HH:mm" of an instant in a zone.
[[nodiscard]] QString clockTime(const QDateTime& time, const QTimeZone& zone);

// --- Header (first section) ---
struct PlaneDetailTitleLine {
    DetailTextRuns runs;
    int lines = 1;
};
// Registration, then flight number (or the callsign when the flight number is present but
// empty), each "N/A" when absent or a placeholder; while past traffic is replayed, "Replay" on
// a line of its own above them.
[[nodiscard]] PlaneDetailTitleLine planeDetailTitleLine(const PlaneDetailAircraft& aircraft, bool replay = false);
// Altitude · speed, then · and the full type when the reply has one.
[[nodiscard]] QString planeDetailStatusLine(
    const PlaneDetailData& data, double altitude, double speed, const TARNFlightDataManager& units);

struct PlaneDetailHeaderContent {
    QString departureCode;
    QString arrivalCode;
    QString departureCity;
    QString arrivalCity;
    // Photo: the label saying there is none, and the spinner while the thumbnail loads.
    bool hasPhotos = false;
    bool spinnerVisible = false;
    // The instants whose relative time the header shows; none shows "N/A".
    std::optional<QDateTime> departureTime;
    std::optional<QDateTime> arrivalTime;
    QColor barColor;
    float progress = 0;
};
// `shown` is the instant the pane shows (seconds since 1970): the replayed moment in a replay.
[[nodiscard]] PlaneDetailHeaderContent planeDetailHeaderContent(const PlaneDetailData& data, double shown);

// --- Overview (second section) ---
struct PlaneDetailOverviewEnd {
    bool hasStatus = false;
    QString scheduled; // clock time or "N/A"
    QString actual; // the actual, else estimated, clock time, or "N/A"
    std::optional<QDateTime> relativeTime;
    bool dotHidden = true;
    QColor dotColor;
    // The actual caption when the status has an actual time, else the estimated one.
    QString actualCaption;
};

struct PlaneDetailOverviewContent {
    // Captions, upper-cased; short ones at 320 points or narrower.
    QString scheduledCaption;
    int arrivalConstraint = 25;
    int departureConstraint = 0;
    QString departureCode;
    QString arrivalCode;
    QString departureCity;
    QString arrivalCity;
    // "%@ total time", or none when the reply has no journey time.
    std::optional<QString> journeyTime;
    PlaneDetailOverviewEnd departure;
    PlaneDetailOverviewEnd arrival;
    float progress = 0;
    // None when either airport is unknown.
    std::optional<QString> distanceTravelled;
    std::optional<QString> distanceRemaining;
    QColor barColor;
};
[[nodiscard]] PlaneDetailOverviewContent planeDetailOverviewContent(
    const PlaneDetailData& data, double listWidth, const TARNFlightDataManager& units, double shown);

// --- Live section ---
[[nodiscard]] std::vector<DetailColumn> planeDetailIdentifierColumns(const PlaneDetailAircraft& aircraft);

struct PlaneDetailLiveValuesContent {
    std::optional<QString> altitude;
    std::optional<QString> speed;
    std::optional<QString> course;
    // Degrees the compass arrow is turned by.
    double heading = 0;
};
// The highlighted graph values, in the user's units, when the user drags on the shown graph.
struct DetailGraphHighlight {
    double altitude = 0;
    double speed = 0;
};
[[nodiscard]] PlaneDetailLiveValuesContent planeDetailLiveValues(double altitudeFeet, double speedKnots, double heading,
    const std::optional<DetailGraphHighlight>& highlight, const TARNFlightDataManager& units);

// --- Live extended section: five rows of three columns ---
[[nodiscard]] QString planeDetailSourceText(int visFlag);
// A replayed aircraft's rows show only what its snapshots give (vertical rate and track between
// them, squawk and source); the reply's values, of the service's own moment, are not known.
[[nodiscard]] std::vector<DetailColumn> planeDetailLiveExtendedRow(
    const PlaneDetailData& data, int item, const TARNFlightDataManager& units);

// --- Aircraft sections ---
// Item 1: the full type and the History link ("View"); item 2: age, first flight, hex address.
[[nodiscard]] std::vector<DetailColumn> planeDetailAircraftRow(const PlaneDetailData& data, int item);
// Items 0 and 1 (three columns) and 2 (the engines, one column).
[[nodiscard]] std::vector<DetailColumn> planeDetailAircraftExtendedRow(const PlaneDetailData& data, int item);

// --- Flight sections ---
struct PlaneDetailFlightHeaderContent {
    QString title;
    QString operatorName; // empty when absent
};
[[nodiscard]] PlaneDetailFlightHeaderContent planeDetailFlightHeader(const PlaneDetailData& data);
// The weekday digits, or none.
[[nodiscard]] std::optional<QString> planeDetailDaysOfOperation(const PlaneDetailData& data);
// Item 0 (three columns) and items 1 to 4 (one column, possibly several lines).
[[nodiscard]] std::vector<DetailColumn> planeDetailFlightExtendedRow(const PlaneDetailData& data, int item);

// Titles of the expansion rows. A replay's values are not live.
[[nodiscard]] QString planeDetailExpansionTitle(DetailSections base, bool replay = false);
