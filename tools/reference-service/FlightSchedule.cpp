#include "FlightSchedule.h"

#include "SimulationHash.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace refsvc {

namespace {

enum ScheduleSalt : quint64 { SaltTerminal = 101, SaltGate };

qint64 roundedToFiveMinutes(double t)
{
    return qint64(std::llround(t / 300.0)) * 300;
}

// Large airports have several terminals, small ones mostly none worth naming; gates go missing now
// and then, as they do on real boards before they are assigned.
void terminalAndGate(
    quint64 seed, const FlightLeg& leg, const Airport& airport, quint64 side, QString& terminal, QString& gate)
{
    const quint64 h = hash::mix(seed, quint64(leg.flightId), SaltTerminal, side);
    const int terminals = airport.popular ? 2 + int(h % 4) : int(h % 2);
    if (terminals > 0 && (h >> 8) % 10 != 0) {
        const bool lettered = (hash::mix(seed, hash::ofText(airport.icao)) & 1) != 0;
        const int which = int((h >> 12) % quint64(terminals));
        terminal = lettered ? QString(QChar('A' + which)) : QString::number(1 + which);
    }
    const quint64 g = hash::mix(seed, quint64(leg.flightId), SaltGate, side);
    if (g % 5 != 0)
        gate = QStringLiteral("%1%2").arg(QChar('A' + int((g >> 8) % 6))).arg(1 + int((g >> 16) % 40));
}

} // namespace

int offsetFromGmt(const Airport& airport, qint64 at)
{
    const QTimeZone zone(QByteArray::fromStdString(airport.timeZone));
    if (!airport.timeZone.empty() && zone.isValid())
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    return int(std::lround(airport.lon / 15.0)) * 3600;
}

FlightSchedule scheduleOf(const TrafficSimulation& simulation, const FlightLeg& leg, qint64 now)
{
    const auto& airports = simulation.data().airports();
    const Airport& from = airports[size_t(leg.departure)];
    const Airport& to = airports[size_t(leg.arrival)];
    FlightSchedule schedule;
    // The timetable was written before the delay: departure on the five-minute mark, arrival with
    // ten minutes of padding.
    schedule.departureScheduled = roundedToFiveMinutes(leg.taxiOutStart - leg.delayMinutes * 60.0);
    schedule.arrivalScheduled
        = schedule.departureScheduled + roundedToFiveMinutes(leg.taxiInEnd - leg.taxiOutStart + 600);
    schedule.departureEstimated = qint64(std::floor(leg.taxiOutStart));
    schedule.arrivalEstimated = qint64(std::floor(leg.taxiInEnd));
    if (double(now) >= leg.taxiOutStart)
        schedule.departureActual = schedule.departureEstimated;
    if (double(now) >= leg.taxiInEnd)
        schedule.arrivalActual = schedule.arrivalEstimated;
    schedule.departureOffset = offsetFromGmt(from, qint64(leg.taxiOutStart));
    schedule.arrivalOffset = offsetFromGmt(to, qint64(leg.taxiInEnd));
    const quint64 seed = simulation.options().seed;
    terminalAndGate(seed, leg, from, 0, schedule.departureTerminal, schedule.departureGate);
    terminalAndGate(seed, leg, to, 1, schedule.arrivalTerminal, schedule.arrivalGate);
    return schedule;
}

std::optional<Codeshare> codeshareOf(const TrafficSimulation& simulation, const FlightLeg& leg)
{
    if (!leg.flies)
        return std::nullopt;
    return codeshareOfDirection(simulation, leg.slot, (leg.index & 1) == 0);
}

std::optional<Codeshare> codeshareOfDirection(const TrafficSimulation& simulation, int slot, bool outbound)
{
    const AircraftIdentity& id = simulation.identity(slot);
    const int number = id.codeshareNumbers[outbound ? 0 : 1];
    if (number == 0)
        return std::nullopt;
    Codeshare codeshare;
    codeshare.partner = &ReferenceData::airlines()[size_t(id.codesharePartner)];
    codeshare.flightNumber = QStringLiteral("%1%2").arg(QLatin1String(codeshare.partner->iata)).arg(number);
    codeshare.callsign = QStringLiteral("%1%2").arg(QLatin1String(codeshare.partner->icao)).arg(number);
    return codeshare;
}

} // namespace refsvc
