#include <DataManagers/FlightStatusManager.h>

#include <cmath>

namespace {

QDateTime dateOf(double secondsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970 * 1000.0)), Qt::UTC);
}

} // namespace

FlightStatus FlightStatusManager::flightStatus(
    double scheduled, std::optional<double> estimated, std::optional<double> actual, bool cancelled)
{
    FlightStatus record;
    record.scheduledTime = dateOf(scheduled);
    if (estimated)
        record.estimatedTime = dateOf(*estimated);
    if (actual)
        record.actualTime = dateOf(*actual);
    record.cancelled = cancelled;
    const std::optional<double> decisive = actual ? actual : estimated;
    record.bestTime = decisive ? dateOf(*decisive) : record.scheduledTime;

    if (cancelled)
        record.status = FlightStatusDesignation::cancelled;
    else if (decisive && *decisive > scheduled + kPunctualityMargin)
        record.status = FlightStatusDesignation::late;
    else if (decisive && *decisive < scheduled - kPunctualityMargin)
        record.status = FlightStatusDesignation::early;
    else
        record.status = FlightStatusDesignation::onTime;
    return record;
}

QColor FlightStatusManager::colorForDesignation(FlightStatusDesignation designation)
{
    switch (designation) {
    case FlightStatusDesignation::late:
    case FlightStatusDesignation::cancelled:
        return QColor(250, 89, 107);
    case FlightStatusDesignation::early:
    case FlightStatusDesignation::onTime:
        break;
    }
    return QColor(40, 207, 138);
}
