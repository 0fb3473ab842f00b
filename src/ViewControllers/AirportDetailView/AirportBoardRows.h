#pragma once

#include <ViewControllers/AirportDetailView/AirportBoardItem.h>
#include <ViewControllers/AirportDetailView/AirportBoardReply.h>

#include <QColor>
#include <QString>
#include <QTimeZone>

#include <array>

// What one flight row of the board shows.
struct AirportBoardRowContent {
    QString destination;
    QString terminal;
    QString schedule;
    QString time;
    QColor statusColor;
    // The live-aircraft icon instead of the status dot.
    bool active = false;
    // A cancelled flight is drawn at reduced opacity.
    bool faded = false;
};

// The board's colours: early and on time are good, late and cancelled bad.
inline const QColor kBoardGoodColor(32, 222, 89);
inline const QColor kBoardBadColor(255, 117, 75);

namespace AirportBoardRows {

// "HH:mm" of a time in seconds since 1970, in the zone.
[[nodiscard]] QString formattedTime(double secondsSince1970, const QTimeZone& zone);
[[nodiscard]] QColor statusColor(FlightStatusDesignation status);
[[nodiscard]] QString scheduleText(const AirportBoardItem& flight, AirportBoard board, const QTimeZone& zone);
[[nodiscard]] AirportBoardRowContent rowContent(
    const AirportBoardItem& flight, AirportBoard board, const QTimeZone& zone);

// The title of the board screen: the airport's name and the board, or "Unknown" without a name.
[[nodiscard]] QString boardTitle(const QString& airportName, AirportBoard board);

// One ring of the overview row.
struct OverviewRing {
    QString title;
    QColor color;
    double fraction = 0;
};
[[nodiscard]] std::array<OverviewRing, 4> overviewRings(const AirportBoardFractions& fractions);

} // namespace AirportBoardRows
