#include <ViewControllers/AirportDetailView/AirportBoardItem.h>

#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNAirport.h>

#include <algorithm>

AirportBoardItem::AirportBoardItem(QString flightNo_, QString depApt_, QString arrApt_, double scheduledTime_,
    std::optional<double> estimatedTime_, std::optional<double> actualTime_, std::optional<QString> terminal_,
    std::optional<QString> gate_, qint64 offset_, bool cancelled)
    : flightNo(std::move(flightNo_))
    , depApt(std::move(depApt_))
    , arrApt(std::move(arrApt_))
    , scheduledTime(scheduledTime_)
    , estimatedTime(estimatedTime_)
    , actualTime(actualTime_)
    , terminal(std::move(terminal_))
    , gate(std::move(gate_))
    , offset(offset_)
{
    const FlightStatus flight = FlightStatusManager::flightStatus(scheduledTime, estimatedTime, actualTime, cancelled);
    status = flight.status;
    date = actualTime ? *actualTime : (estimatedTime ? *estimatedTime : scheduledTime);
    scheduledDate = scheduledTime;
    estimatedDate = estimatedTime;
    actualDate = actualTime;
}

bool boardItemOrder(const AirportBoardItem& a, const AirportBoardItem& b)
{
    return a.date < b.date;
}

bool routeMayFlyBoardFlight(
    const QString& route, const AirportBoardItem& flight, AirportBoard board, const QStringList& airportCodes)
{
    QStringList codes;
    for (const QString& piece : TARNFlightDataManager::routePieces(route)) {
        if (const QString code = piece.trimmed(); !code.isEmpty())
            codes << code;
    }
    if (codes.size() < 2)
        return true;
    const bool arrivals = board == AirportBoard::arrivals;
    const QString other = (arrivals ? flight.depApt : flight.arrApt).trimmed();
    const bool otherKnown = !other.isEmpty() && !TARNFlightDataManager::isUnknownAirportCode(other);
    // A code the route gives for an airport it does not know rules nothing out.
    const auto mayBeHere = [&airportCodes](const QString& code) {
        return airportCodes.isEmpty() || TARNFlightDataManager::isUnknownAirportCode(code)
            || std::any_of(airportCodes.begin(), airportCodes.end(),
                [&code](const QString& here) { return TARNAirport::codesNameOneAirport(here, code); });
    };
    const auto mayBeOther = [&](const QString& code) {
        return !otherKnown || TARNFlightDataManager::isUnknownAirportCode(code)
            || TARNAirport::codesNameOneAirport(code, other);
    };
    for (qsizetype leg = 0; leg + 1 < codes.size(); ++leg) {
        const QString& from = codes.at(leg);
        const QString& to = codes.at(leg + 1);
        if (arrivals ? mayBeHere(to) && mayBeOther(from) : mayBeHere(from) && mayBeOther(to))
            return true;
    }
    return false;
}
