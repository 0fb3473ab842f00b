#include <ViewControllers/AirportDetailView/AirportBoardItem.h>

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
