#pragma once

#include "TrafficSimulation.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace refsvc {

// The fleet's timetable by name: which aircraft flies a flight number or callsign (each airline
// aircraft flies one number out of its home and the next one back), which flight a partner sells
// under a codeshare number, and which aircraft wears a registration. Built once from the
// simulation's identities.
class FlightIndex {
public:
    explicit FlightIndex(const TrafficSimulation& simulation);

    // One direction of one aircraft's flights: out of its home (even legs) or back (odd legs).
    struct Flight {
        int slot = 0;
        bool outbound = true;
        friend bool operator==(const Flight& a, const Flight& b)
        {
            return a.slot == b.slot && a.outbound == b.outbound;
        }
    };
    // The texts under which a flight is known.
    struct Designators {
        QString flightNumber; // empty for private flights
        QString callsign;
        QString codeshareNumber; // empty without a codeshare
        QString codeshareCallsign;
        const Airline* codesharePartner = nullptr;
    };

    [[nodiscard]] Designators designatorsOf(const Flight& flight) const;
    // Flights whose flight number or callsign is exactly the designator (upper case), or whose
    // codeshare number is when `includeCodeshares` is set.
    [[nodiscard]] QList<Flight> flightsWithDesignator(const QString& designator, bool includeCodeshares) const;
    // Flights with a flight number, callsign or codeshare number beginning with the term (case
    // ignored), in designator order, at most `limit`.
    [[nodiscard]] QList<Flight> flightsMatching(const QString& term, int limit) const;
    [[nodiscard]] std::optional<int> slotWithRegistration(const QString& registration) const;
    // Slots whose registration (dashes ignored) contains the term or whose hex address begins with
    // it (terms of four characters or more), at most `limit`, in registration order.
    [[nodiscard]] QList<int> aircraftMatching(const QString& term, int limit) const;
    // Designators beginning with the term (flight numbers and callsigns), at most `limit`, sorted.
    [[nodiscard]] QStringList designatorsBeginningWith(const QString& term, int limit) const;

private:
    const TrafficSimulation& m_simulation;
    QMultiHash<QString, Flight> m_byDesignator;
    QMultiHash<QString, Flight> m_byCodeshare;
    QStringList m_sortedDesignators; // flight numbers, callsigns and codeshare numbers
    QHash<QString, int> m_byRegistration;
    QList<std::pair<QString, int>> m_sortedRegistrations;
};

} // namespace refsvc
