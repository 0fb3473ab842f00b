#pragma once

#include "TrafficSimulation.h"

#include <QString>

#include <optional>

namespace refsvc {

// What the timetable and the airports' boards say of one simulated flight: scheduled times on the
// five-minute mark, estimates and actual times from the simulation, the airports' offsets from GMT,
// terminals and gates. Every endpoint that speaks of a flight's times reads them from here, so that
// the detail, the boards and the histories agree with each other and with the live poll.
struct FlightSchedule {
    qint64 departureScheduled = 0;
    qint64 arrivalScheduled = 0;
    qint64 departureEstimated = 0; // the simulated start of taxi
    qint64 arrivalEstimated = 0; // the simulated end of taxi
    std::optional<qint64> departureActual; // once the server clock has passed it
    std::optional<qint64> arrivalActual;
    int departureOffset = 0; // seconds east of GMT at the departure airport, at departure
    int arrivalOffset = 0;
    QString departureTerminal; // empty when the airport does not say
    QString departureGate;
    QString arrivalTerminal;
    QString arrivalGate;
};

// The schedule of a leg that flies, as known at the server time `now`.
[[nodiscard]] FlightSchedule scheduleOf(const TrafficSimulation& simulation, const FlightLeg& leg, qint64 now);

// Offset of the airport's local time from GMT at an instant; an airport without a known zone gets
// the nearest whole hour of its longitude.
[[nodiscard]] int offsetFromGmt(const Airport& airport, qint64 at);

// The flight a partner airline sells on one of our airline flights, if any: its flight number
// (partner IATA code and number) and the partner airline.
struct Codeshare {
    QString flightNumber;
    QString callsign;
    const Airline* partner = nullptr;
};
[[nodiscard]] std::optional<Codeshare> codeshareOf(const TrafficSimulation& simulation, const FlightLeg& leg);
// The same for every flight of an aircraft in one direction (outbound from its home or back).
[[nodiscard]] std::optional<Codeshare> codeshareOfDirection(
    const TrafficSimulation& simulation, int slot, bool outbound);

} // namespace refsvc
