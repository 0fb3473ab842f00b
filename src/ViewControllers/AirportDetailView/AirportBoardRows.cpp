#include <ViewControllers/AirportDetailView/AirportBoardRows.h>

#include <DataManagers/AirportManager.h>
#include <Platform/UI/Localization.h>

#include <QDateTime>

#include <cmath>

namespace AirportBoardRows {

QString formattedTime(double secondsSince1970, const QTimeZone& zone)
{
    if (!std::isfinite(secondsSince1970))
        return {};
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secondsSince1970 * 1000.0)), zone);
    return time.toString(QStringLiteral("HH:mm"));
}

QColor statusColor(FlightStatusDesignation status)
{
    return status == FlightStatusDesignation::late || status == FlightStatusDesignation::cancelled ? kBoardBadColor
                                                                                                   : kBoardGoodColor;
}

QString scheduleText(const AirportBoardItem& flight, AirportBoard board, const QTimeZone& zone)
{
    const bool arrivals = board == AirportBoard::arrivals;
    if (flight.status == FlightStatusDesignation::cancelled)
        return sv::localizedString("Flight has been cancelled");
    if (!flight.actualTime && !flight.estimatedTime)
        return sv::localizedString(arrivals ? "Due to arrive on-time" : "Due to depart on-time");
    const double decisive = flight.actualTime ? *flight.actualTime : *flight.estimatedTime;
    const double minutes = std::abs(decisive - flight.scheduledTime) / 60.0;
    const QString scheduled = formattedTime(flight.scheduledDate, zone);
    auto filled = [&](const char* key) {
        QString text = sv::localizedString(key);
        text.replace(QStringLiteral("%0.0f"), QString::asprintf("%0.0f", minutes));
        text.replace(QStringLiteral("%@"), scheduled);
        return text;
    };
    if (!flight.actualTime) {
        switch (flight.status) {
        case FlightStatusDesignation::early:
            return filled(arrivals ? "Arriving %0.0f mins early (%@)" : "Departing %0.0f mins early (%@)");
        case FlightStatusDesignation::late:
            return filled(arrivals ? "Arriving %0.0f mins late (%@)" : "Departing %0.0f mins late (%@)");
        default:
            return sv::localizedString(arrivals ? "Due to arrive on-time" : "Due to depart on-time");
        }
    }
    switch (flight.status) {
    case FlightStatusDesignation::early:
        return filled(arrivals ? "Arrived %0.0f mins early (%@)" : "Departed %0.0f mins early (%@)");
    case FlightStatusDesignation::late:
        return filled(arrivals ? "Arrived %0.0f mins late (%@)" : "Departed %0.0f mins late (%@)");
    default:
        return sv::localizedString(arrivals ? "Arrived on-time" : "Departed on-time");
    }
}

AirportBoardRowContent rowContent(const AirportBoardItem& flight, AirportBoard board, const QTimeZone& zone)
{
    AirportBoardRowContent row;
    const QString other = board == AirportBoard::departures ? flight.arrApt : flight.depApt;
    row.destination = AirportManager::sharedManager().formatRouteString(other, true);
    row.terminal = flight.flightNo;
    if (flight.terminal) {
        row.terminal += QStringLiteral(" · ") + sv::localizedString("Terminal") + QLatin1Char(' ') + *flight.terminal;
        if (flight.gate)
            row.terminal += QStringLiteral(" (") + sv::localizedString("Gate") + QLatin1Char(' ') + *flight.gate
                + QLatin1Char(')');
    }
    row.active = flight.activeFlight();
    row.schedule = scheduleText(flight, board, zone);
    row.statusColor = statusColor(flight.status);
    row.time = formattedTime(flight.date, zone);
    row.faded = flight.status == FlightStatusDesignation::cancelled;
    return row;
}

QString boardTitle(const QString& airportName, AirportBoard board)
{
    if (airportName.isEmpty())
        return sv::localizedString("Unknown");
    return airportName + QLatin1Char(' ')
        + sv::localizedString(board == AirportBoard::arrivals ? "Arrivals" : "Departures");
}

std::array<OverviewRing, 4> overviewRings(const AirportBoardFractions& fractions)
{
    return { {
        { sv::localizedString("Early").toUpper(), kBoardGoodColor, fractions.early },
        { sv::localizedString("On-Time").toUpper(), kBoardGoodColor, fractions.onTime },
        { sv::localizedString("Late").toUpper(), kBoardBadColor, fractions.late },
        { sv::localizedString("Canx").toUpper(), kBoardBadColor, fractions.cancelled },
    } };
}

} // namespace AirportBoardRows
