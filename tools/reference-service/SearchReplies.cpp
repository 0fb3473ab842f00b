// The search's historic request ("r=historicSearch") and the airports' boards ("r=airport").

#include "FeedWriter.h"
#include "FlightIndex.h"
#include "FlightSchedule.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "SimulationHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace refsvc {

namespace {

enum SearchSalt : quint64 { SaltCancelled = 301, SaltMalformedBoard, SaltMalformedTerm };

constexpr int maximumHistoricAircraft = 25;
constexpr int maximumHistoricFlights = 25;
constexpr int maximumFilterTerms = 20;
// A board lists the flights whose best known time lies from three hours ago to six hours ahead.
constexpr qint64 boardPast = 3 * 3600;
constexpr qint64 boardAhead = 6 * 3600;
// The legs indexed for the boards of one hour reach this far around it.
constexpr qint64 indexBefore = 5 * 3600;
constexpr qint64 indexAfter = 8 * 3600;

QString iataOf(const TrafficSimulation& simulation, int airport)
{
    return QString::fromStdString(simulation.data().airports()[size_t(airport)].iata);
}

} // namespace

const FlightIndex& ReferenceService::flightIndex() const
{
    if (!m_flightIndex)
        m_flightIndex = std::make_unique<FlightIndex>(m_simulation);
    return *m_flightIndex;
}

std::optional<FlightLeg> ReferenceService::latestLegOf(const FlightIndex::Flight& flight, qint64 notAfter) const
{
    // The flight's most recent leg that has left the gate, looking back a few legs: an aircraft
    // sits out a leg now and then.
    const AircraftIdentity& id = m_simulation.identity(flight.slot);
    const std::vector<FlightLeg> legs
        = m_simulation.legsBetween(flight.slot, double(notAfter) - 6 * id.legLength, double(notAfter));
    for (auto it = legs.rbegin(); it != legs.rend(); ++it) {
        if (it->flies && ((it->index & 1) == 0) == flight.outbound && it->taxiOutStart <= double(notAfter))
            return *it;
    }
    return std::nullopt;
}

Reply ReferenceService::historicSearch(Params& params)
{
    const std::optional<QString> term = params.freeText(QStringLiteral("term"), 64);
    if (params.failed())
        return params.errorReply();
    const QString wanted = term->trimmed();
    const qint64 t = now();
    QJsonArray aircraft;
    QJsonArray flights;
    if (wanted.size() >= 2) {
        const FlightIndex& index = flightIndex();
        for (const int slot : index.aircraftMatching(wanted, maximumHistoricAircraft)) {
            const AircraftIdentity& id = m_simulation.identity(slot);
            aircraft.append(QJsonObject { { QStringLiteral("adshex"), QLatin1String(id.hexText) },
                { QStringLiteral("reg"), QLatin1String(id.registration) },
                { QStringLiteral("type"),
                    QLatin1String(ReferenceData::aircraftTypes()[size_t(id.type)].designator) } });
        }
        for (const FlightIndex::Flight& flight : index.flightsMatching(wanted, maximumHistoricFlights)) {
            const FlightIndex::Designators names = index.designatorsOf(flight);
            const std::optional<FlightLeg> leg = latestLegOf(flight, t);
            if (names.flightNumber.isEmpty() || !leg)
                continue; // private flights are found as aircraft
            const Airline& airline = ReferenceData::airlines()[size_t(m_simulation.identity(flight.slot).airline)];
            const QString from = iataOf(m_simulation, leg->departure);
            const QString to = iataOf(m_simulation, leg->arrival);
            const QString upper = wanted.toUpper();
            if (names.flightNumber.startsWith(upper) || names.callsign.startsWith(upper)) {
                flights.append(QJsonObject { { QStringLiteral("flightNo"), names.flightNumber },
                    { QStringLiteral("callsign"), names.callsign },
                    { QStringLiteral("carrier"), QLatin1String(airline.icao) }, { QStringLiteral("depApt"), from },
                    { QStringLiteral("arrApt"), to } });
            }
            // The partner's number, operated under our flight's own number.
            if (!names.codeshareNumber.isEmpty()
                && (names.codeshareNumber.startsWith(upper) || names.flightNumber.startsWith(upper))) {
                flights.append(QJsonObject { { QStringLiteral("flightNo"), names.codeshareNumber },
                    { QStringLiteral("callsign"), names.codeshareCallsign },
                    { QStringLiteral("carrier"), QLatin1String(names.codesharePartner->icao) },
                    { QStringLiteral("depApt"), from }, { QStringLiteral("arrApt"), to },
                    { QStringLiteral("codeShare"), names.flightNumber } });
            }
        }
    }
    return envelope(
        compact(QJsonObject { { QStringLiteral("aircraft"), aircraft }, { QStringLiteral("flights"), flights } }));
}

const ReferenceService::BoardIndex& ReferenceService::boardIndexAt(qint64 t) const
{
    const qint64 hour = t - (t % 3600 + 3600) % 3600;
    if (m_boardIndex && m_boardIndex->hour == hour)
        return *m_boardIndex;
    auto index = std::make_unique<BoardIndex>();
    index->hour = hour;
    const double from = double(hour - indexBefore);
    const double to = double(hour + 3600 + indexAfter);
    for (int slot = 0; slot < m_simulation.slotCount(); ++slot) {
        if (m_simulation.identity(slot).airline < 0)
            continue; // private flights are on no board
        for (const FlightLeg& leg : m_simulation.legsBetween(slot, from, to)) {
            if (!leg.flies || leg.taxiInEnd < from || leg.taxiOutStart > to)
                continue;
            const int position = int(index->legs.size());
            index->legs.push_back(leg);
            index->departures[leg.departure].push_back(position);
            index->arrivals[leg.arrival].push_back(position);
        }
    }
    m_boardIndex = std::move(index);
    return *m_boardIndex;
}

Reply ReferenceService::airportBoard(Params& params)
{
    const std::optional<QString> code = params.text(QStringLiteral("airportCode"), airportCodePattern());
    if (params.failed())
        return params.errorReply();
    const QString upper = code->toUpper();
    const auto& airports = m_data.airports();
    int airport = -1;
    for (size_t i = 0; i < airports.size() && airport < 0; ++i) {
        if (QLatin1String(airports[i].iata.c_str()) == upper || QLatin1String(airports[i].icao.c_str()) == upper)
            airport = int(i);
    }
    if (airport < 0)
        return error(404, QStringLiteral("Unknown airport %1").arg(upper));

    const qint64 t = now();
    const BoardIndex& index = boardIndexAt(t);
    const Airport& here = airports[size_t(airport)];
    const quint64 seed = m_options.simulation.seed;
    const auto board = [&](bool arrivals) {
        const QString side = arrivals ? QStringLiteral("arrival") : QStringLiteral("departure");
        const QString scheduledKey
            = arrivals ? QStringLiteral("scheduledArrivalTime") : QStringLiteral("scheduledDepartureTime");
        const QString estimatedKey
            = arrivals ? QStringLiteral("estimatedArrivalTime") : QStringLiteral("estimatedDepartureTime");
        const QString actualKey
            = arrivals ? QStringLiteral("actualArrivalTime") : QStringLiteral("actualDepartureTime");
        QJsonArray items;
        const auto& positions = arrivals ? index.arrivals : index.departures;
        const auto found = positions.find(airport);
        if (found != positions.end()) {
            for (const int position : found->second) {
                const FlightLeg& leg = index.legs[size_t(position)];
                const FlightSchedule schedule = scheduleOf(m_simulation, leg, t);
                const qint64 scheduled = arrivals ? schedule.arrivalScheduled : schedule.departureScheduled;
                const qint64 estimated = arrivals ? schedule.arrivalEstimated : schedule.departureEstimated;
                const std::optional<qint64> actual = arrivals ? schedule.arrivalActual : schedule.departureActual;
                const qint64 best = actual.value_or(estimated);
                if (best < t - boardPast || best > t + boardAhead)
                    continue;
                QJsonObject item { { QStringLiteral("flightNumber"), QLatin1String(leg.texts.flightNumber) },
                    { QStringLiteral("depApt"), iataOf(m_simulation, leg.departure) },
                    { QStringLiteral("arrApt"), iataOf(m_simulation, leg.arrival) },
                    { scheduledKey, double(scheduled) }, { QStringLiteral("offset"), offsetFromGmt(here, scheduled) },
                    { QStringLiteral("cancelled"), false } };
                // Estimates are published from three hours before the scheduled time, and for an
                // arrival as soon as the flight has left.
                if (actual || schedule.departureActual || scheduled - t <= 3 * 3600)
                    item.insert(estimatedKey, double(estimated));
                if (actual)
                    item.insert(actualKey, double(*actual));
                const QString& terminal = arrivals ? schedule.arrivalTerminal : schedule.departureTerminal;
                const QString& gate = arrivals ? schedule.arrivalGate : schedule.departureGate;
                if (!terminal.isEmpty())
                    item.insert(side + QStringLiteral("Terminal"), terminal);
                if (!gate.isEmpty())
                    item.insert(side + QStringLiteral("Gate"), gate);
                items.append(item);
            }
        }
        // A few scheduled flights are cancelled: they fly nowhere, so no aircraft carries their
        // number; their numbers come from the 9000 block, which nothing flies.
        const quint64 h = hash::mix(seed, quint64(airport), quint64(index.hour), SaltCancelled + (arrivals ? 1 : 0));
        const int cancelled = here.popular ? int(h % 3) : int(h % 5 == 0);
        for (int k = 0; k < cancelled; ++k) {
            const quint64 c = hash::mix(h, quint64(k));
            const Airline& airline = ReferenceData::airlines()[size_t(c % ReferenceData::airlines().size())];
            const int other = int((c >> 8) % airports.size());
            if (other == airport)
                continue;
            const qint64 scheduled
                = (t - boardPast + 1800 + qint64((c >> 20) % quint64(boardPast + boardAhead - 3600))) / 300 * 300;
            items.append(QJsonObject {
                { QStringLiteral("flightNumber"),
                    QStringLiteral("%1%2").arg(QLatin1String(airline.iata)).arg(9000 + int((c >> 40) % 500)) },
                { QStringLiteral("depApt"),
                    arrivals ? iataOf(m_simulation, other) : QString::fromStdString(here.iata) },
                { QStringLiteral("arrApt"),
                    arrivals ? QString::fromStdString(here.iata) : iataOf(m_simulation, other) },
                { scheduledKey, double(scheduled) }, { QStringLiteral("offset"), offsetFromGmt(here, scheduled) },
                { QStringLiteral("cancelled"), true } });
        }
        // Some boards carry a damaged item, as the live feed's do now and then: one without its
        // flight number, or with a time written as text. Clients skip them.
        const quint64 m = hash::mix(seed, quint64(airport), SaltMalformedBoard);
        if (!items.isEmpty() && m % 2 == 0) {
            QJsonObject damaged = items.at(int((m >> 8) % quint64(items.size()))).toObject();
            if (arrivals) {
                damaged.remove(QStringLiteral("flightNumber"));
            } else {
                damaged.insert(scheduledKey, QString::number(qint64(damaged.value(scheduledKey).toDouble())));
                damaged.insert(QStringLiteral("flightNumber"),
                    damaged.value(QStringLiteral("flightNumber")).toString() + QLatin1Char('X'));
            }
            items.insert(int((m >> 16) % quint64(items.size() + 1)), damaged);
        }
        return items;
    };
    return envelope(compact(
        QJsonObject { { QStringLiteral("arrivals"), board(true) }, { QStringLiteral("departures"), board(false) } }));
}

QList<std::pair<QString, QString>> ReferenceService::airlineAndFlightTerms(const QString& wanted, int limit) const
{
    QList<std::pair<QString, QString>> terms;
    // Airlines by name or code, named by their ICAO code (every callsign begins with it); then the
    // flight numbers of the timetable.
    for (const Airline& airline : ReferenceData::airlines()) {
        const bool byName = QLatin1String(airline.name).contains(wanted, Qt::CaseInsensitive);
        const bool byCode = QLatin1String(airline.icao).startsWith(wanted, Qt::CaseInsensitive)
            || QLatin1String(airline.iata).startsWith(wanted, Qt::CaseInsensitive);
        if ((byName || byCode) && terms.size() < limit)
            terms.append(
                { QStringLiteral("%1 (%2 / %3)")
                        .arg(QLatin1String(airline.name), QLatin1String(airline.iata), QLatin1String(airline.icao)),
                    QLatin1String(airline.icao) });
    }
    const FlightIndex& index = flightIndex();
    for (const QString& designator : index.designatorsBeginningWith(wanted, limit)) {
        const QList<FlightIndex::Flight> flights = index.flightsWithDesignator(designator, false);
        if (flights.isEmpty())
            continue; // a partner's number, which no aircraft of ours calls itself by
        const AircraftIdentity& id = m_simulation.identity(flights.first().slot);
        if (id.airline < 0 || terms.size() >= limit)
            continue; // a private callsign is no flight number
        terms.append({ QStringLiteral("%1 · %2").arg(
                           designator, QLatin1String(ReferenceData::airlines()[size_t(id.airline)].name)),
            designator });
    }
    return terms;
}

QList<std::pair<QString, QString>> ReferenceService::aircraftTypeTerms(const QString& wanted, int limit)
{
    QList<std::pair<QString, QString>> terms;
    for (const AircraftType& aircraft : ReferenceData::aircraftTypes()) {
        if ((QLatin1String(aircraft.designator).startsWith(wanted, Qt::CaseInsensitive)
                || QLatin1String(aircraft.fullName).contains(wanted, Qt::CaseInsensitive))
            && terms.size() < limit)
            terms.append(
                { QStringLiteral("%1 (%2)").arg(QLatin1String(aircraft.fullName), QLatin1String(aircraft.designator)),
                    QLatin1String(aircraft.designator) });
    }
    return terms;
}

Reply ReferenceService::filterSearch(Params& params)
{
    const std::optional<QString> term = params.freeText(QStringLiteral("term"), 64);
    const std::optional<qint64> type = params.integer(QStringLiteral("type"), 0, 1);
    if (params.failed())
        return params.errorReply();
    const QString wanted = term->trimmed();
    QJsonArray items;
    if (wanted.size() >= 2) {
        const auto terms = *type == 0 ? airlineAndFlightTerms(wanted, maximumFilterTerms)
                                      : aircraftTypeTerms(wanted, maximumFilterTerms);
        for (const auto& [title, data] : terms)
            items.append(QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("data"), data } });
    }
    // The catalogue behind this list has a few damaged entries: one with a number among its
    // values, one without its term. Clients skip both.
    if (!items.isEmpty()) {
        const quint64 h
            = hash::mix(m_options.simulation.seed, hash::ofText(wanted.toUpper().toUtf8()), SaltMalformedTerm);
        QJsonObject counted = items.first().toObject();
        counted.insert(QStringLiteral("count"), int(3 + h % 40));
        items.insert(int(h % quint64(items.size() + 1)), counted);
        items.insert(int((h >> 16) % quint64(items.size() + 1)),
            QJsonObject { { QStringLiteral("title"),
                items.last().toObject().value(QStringLiteral("title")).toString() + QStringLiteral(" (retired)") } });
    }
    return envelope(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

} // namespace refsvc
