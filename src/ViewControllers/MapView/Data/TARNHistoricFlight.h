#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

// One past flight of a flight number or an aircraft, as the history screens list it and the
// history detail screen shows it. Values stay as the reply gave them (a number may stand where
// text is expected, a JSON null stays null), so the screens test for presence themselves.
class TARNHistoricFlight {
public:
    QVariant flightID;
    QVariant fltno;
    QVariant callsign;
    QVariant reg;
    QVariant type;
    QVariant route;
    QDateTime date;
    QVariant timestamp;
    QVariant bestStartTS;
    QVariant alertType;
    QVariant alertColour;
    QVariant alertText;
    // The aircraft's hex address where the list knows it (an aircraft's own history).
    QVariant adshex;

    // Neither absent nor JSON null.
    [[nodiscard]] static bool isPresent(const QVariant& value);
    // The flight number, or the call sign when the number is empty: what the flight is called.
    [[nodiscard]] QString designator() const;
    [[nodiscard]] bool hasAlert() const { return isPresent(alertType); }
};

// A day of an aircraft's history: its heading and its flights in reply order.
using TARNHistoryDay = QPair<QString, QList<TARNHistoricFlight>>;

// The requests and replies of the flight history: previous flights of a number, the start of
// one of them, an aircraft's history and a past flight's track. Every value that goes into a
// URL is percent-encoded, so a flight number or identifier cannot add keys or paths of its own.
namespace TARNFlightHistory {

[[nodiscard]] QUrl previousFlightsURL(const QString& appAPIBase, const QString& flightNo);
[[nodiscard]] QUrl singleFlightURL(const QString& appAPIBase, const TARNHistoricFlight& flight);
[[nodiscard]] QUrl planeHistoryURL(const QString& appAPIBase, const QString& adshex);
[[nodiscard]] QUrl historicFlightDataURL(const QString& appAPIBase, const TARNHistoricFlight& flight);
// The thumbnail of a registration from the web API ("…/api.php").
[[nodiscard]] QUrl singlePhotoURL(const QString& webAPI, const QVariant& registration);

// The previous flights, or nothing for a reply that is not a non-empty array.
[[nodiscard]] std::optional<QList<TARNHistoricFlight>> parsePreviousFlights(const QVariant& reply);
// The start of a flight's playback in seconds since 1970, or nothing when it cannot be played
// (a missing, null or empty reply, or a first element of 0).
[[nodiscard]] std::optional<qint64> parseSingleFlight(const QVariant& reply);
// The aircraft's flights grouped by day in the order days first appear. A record filed again
// under the flight number of the one before it (the same flight seen twice) is left out, as are
// records whose time does not read. `dayHeading` names a flight's day.
[[nodiscard]] QList<TARNHistoryDay> parsePlaneHistory(
    const QVariant& reply, const QTimeZone& zone, const std::function<QString(const QDateTime&)>& dayHeading);
// "yyyy-MM-d HH:mm:ss" in `zone`; an invalid date when the text does not read.
[[nodiscard]] QDateTime parseServerTimestamp(const QVariant& text, const QTimeZone& zone);

// A past flight's track: its points (those at 0 latitude or longitude left out) and the
// best moment to start its playback (0 when there is none).
struct Track {
    QList<sv::Coordinate2D> points;
    // The reply's first and last points when they are real fixes: where the track begins and
    // ends when the route's airports are not known.
    QList<sv::Coordinate2D> ends;
    QVariant bestStart;
};
[[nodiscard]] Track parseHistoricFlightData(const QVariant& reply);

} // namespace TARNFlightHistory
