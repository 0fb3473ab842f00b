#include "FlightIndex.h"

#include "FlightSchedule.h"

#include <algorithm>

namespace refsvc {

FlightIndex::FlightIndex(const TrafficSimulation& simulation)
    : m_simulation(simulation)
{
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        for (const bool outbound : { true, false }) {
            const Designators names = designatorsOf({ slot, outbound });
            if (!names.flightNumber.isEmpty())
                m_byDesignator.insert(names.flightNumber, { slot, outbound });
            m_byDesignator.insert(names.callsign, { slot, outbound });
            if (!names.codeshareNumber.isEmpty())
                m_byCodeshare.insert(names.codeshareNumber, { slot, outbound });
        }
        const AircraftIdentity& id = simulation.identity(slot);
        const QString registration = QString::fromLatin1(id.registration);
        if (!m_byRegistration.contains(registration)) {
            m_byRegistration.insert(registration, slot);
            m_sortedRegistrations.append({ registration, slot });
        }
    }
    m_sortedDesignators = m_byDesignator.uniqueKeys() + m_byCodeshare.uniqueKeys();
    std::sort(m_sortedDesignators.begin(), m_sortedDesignators.end());
    m_sortedDesignators.erase(
        std::unique(m_sortedDesignators.begin(), m_sortedDesignators.end()), m_sortedDesignators.end());
    std::sort(m_sortedRegistrations.begin(), m_sortedRegistrations.end());
}

FlightIndex::Designators FlightIndex::designatorsOf(const Flight& flight) const
{
    const AircraftIdentity& id = m_simulation.identity(flight.slot);
    Designators names;
    if (id.airline < 0) {
        // A private flight calls itself by its registration.
        names.callsign = QString::fromLatin1(id.registration).remove(QLatin1Char('-'));
        return names;
    }
    const Airline& airline = ReferenceData::airlines()[size_t(id.airline)];
    const int number = flight.outbound ? id.flightNumber * 2 - 1 : id.flightNumber * 2;
    names.flightNumber = QStringLiteral("%1%2").arg(QLatin1String(airline.iata)).arg(number);
    names.callsign = QStringLiteral("%1%2").arg(QLatin1String(airline.icao)).arg(number);
    if (const std::optional<Codeshare> codeshare = codeshareOfDirection(m_simulation, flight.slot, flight.outbound)) {
        names.codeshareNumber = codeshare->flightNumber;
        names.codeshareCallsign = codeshare->callsign;
        names.codesharePartner = codeshare->partner;
    }
    return names;
}

QList<FlightIndex::Flight> FlightIndex::flightsWithDesignator(const QString& designator, bool includeCodeshares) const
{
    QList<Flight> flights = m_byDesignator.values(designator);
    if (includeCodeshares)
        flights += m_byCodeshare.values(designator);
    std::sort(flights.begin(), flights.end(), [](const Flight& a, const Flight& b) {
        return std::pair(a.slot, !a.outbound) < std::pair(b.slot, !b.outbound);
    });
    flights.erase(std::unique(flights.begin(), flights.end()), flights.end());
    return flights;
}

QStringList FlightIndex::designatorsBeginningWith(const QString& term, int limit) const
{
    const QString upper = term.toUpper();
    QStringList found;
    auto it = std::lower_bound(m_sortedDesignators.cbegin(), m_sortedDesignators.cend(), upper);
    for (; it != m_sortedDesignators.cend() && it->startsWith(upper) && found.size() < limit; ++it)
        found.append(*it);
    return found;
}

QList<FlightIndex::Flight> FlightIndex::flightsMatching(const QString& term, int limit) const
{
    QList<Flight> flights;
    for (const QString& designator : designatorsBeginningWith(term, limit)) {
        for (const Flight& flight : flightsWithDesignator(designator, true)) {
            if (!flights.contains(flight))
                flights.append(flight);
        }
        if (flights.size() >= limit)
            break;
    }
    if (flights.size() > limit)
        flights.resize(limit);
    return flights;
}

std::optional<int> FlightIndex::slotWithRegistration(const QString& registration) const
{
    const auto it = m_byRegistration.constFind(registration);
    return it == m_byRegistration.cend() ? std::nullopt : std::optional<int>(it.value());
}

QList<int> FlightIndex::aircraftMatching(const QString& term, int limit) const
{
    const QString wanted = QString(term).remove(QLatin1Char('-')).toUpper();
    QList<int> found;
    if (wanted.isEmpty())
        return found;
    for (const auto& [registration, slot] : m_sortedRegistrations) {
        if (found.size() >= limit)
            break;
        const bool byRegistration = QString(registration).remove(QLatin1Char('-')).contains(wanted);
        // Short terms are flight numbers or registrations far more often than hex addresses.
        const bool byHex = wanted.size() >= 4 && QLatin1String(m_simulation.identity(slot).hexText).startsWith(wanted);
        if (byRegistration || byHex)
            found.append(slot);
    }
    return found;
}

} // namespace refsvc
