// Flight histories: the previous flights of a flight number, one flight's playback start, an
// aircraft's history, the track of a past flight, and the small registration thumbnails.

#include "FeedWriter.h"
#include "FlightIndex.h"
#include "PictureFactory.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "SimulationHash.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace refsvc {

namespace {

enum HistorySalt : quint64 { SaltEvent = 401, SaltBestStart, SaltUnplayable, SaltGlitch };

constexpr qint64 previousFlightsDays = 7;
constexpr int maximumPreviousFlights = 40;
constexpr qint64 historyDays = 14;
constexpr int maximumHistoryFlights = 60;

// A notable event of a past flight, shown with a warning by the history lists.
struct FlightEvent {
    int type = 0;
    const char* colour = nullptr;
    const char* text = nullptr;
};

std::optional<FlightEvent> eventOf(quint64 seed, const FlightLeg& leg)
{
    const quint64 h = hash::mix(seed, quint64(leg.flightId), SaltEvent);
    switch (h % 50) {
    case 0:
        return FlightEvent { 1, "#FF3B30", "Squawked 7700 (general emergency)" };
    case 1:
        return FlightEvent { 2, "#FF9500", "Squawked 7600 (radio failure)" };
    default:
        return std::nullopt;
    }
}

void insertEvent(QJsonObject& record, quint64 seed, const FlightLeg& leg)
{
    const std::optional<FlightEvent> event = eventOf(seed, leg);
    record.insert(QStringLiteral("alertType"), event ? QJsonValue(event->type) : QJsonValue(QJsonValue::Null));
    record.insert(
        QStringLiteral("eventColour"), event ? QJsonValue(QLatin1String(event->colour)) : QJsonValue(QJsonValue::Null));
    record.insert(
        QStringLiteral("eventText"), event ? QJsonValue(QLatin1String(event->text)) : QJsonValue(QJsonValue::Null));
}

QString routeOf(const TrafficSimulation& simulation, const FlightLeg& leg)
{
    const auto& airports = simulation.data().airports();
    return QStringLiteral("%1-%2").arg(QString::fromStdString(airports[size_t(leg.departure)].iata),
        QString::fromStdString(airports[size_t(leg.arrival)].iata));
}

} // namespace

qint64 ReferenceService::playbackStartOf(const FlightLeg& leg) const
{
    // Replay starts on the minute of take-off; a few recordings are lost and cannot be replayed.
    const qint64 takeoff = qint64(std::floor(leg.takeoff / 60.0)) * 60;
    const quint64 h = hash::mix(m_options.simulation.seed, quint64(leg.flightId), SaltUnplayable);
    if (!leg.flies || takeoff > now() || h % 12 == 0)
        return 0;
    return takeoff;
}

std::optional<qint64> ReferenceService::advertisedBestStartOf(const FlightLeg& leg) const
{
    // Lists name the best start of most flights; for the others the client asks for it.
    const qint64 start = playbackStartOf(leg);
    const quint64 h = hash::mix(m_options.simulation.seed, quint64(leg.flightId), SaltBestStart);
    if (start == 0 || h % 4 == 0)
        return std::nullopt;
    return start;
}

Reply ReferenceService::previousFlights(Params& params)
{
    static const QRegularExpression flightPattern(QStringLiteral("^[A-Za-z0-9]{2,12}$"));
    const std::optional<QString> flightNumber = params.text(QStringLiteral("flightno"), flightPattern);
    if (params.failed())
        return params.errorReply();
    const qint64 t = now();
    std::vector<FlightLeg> legs;
    for (const FlightIndex::Flight& flight : flightIndex().flightsWithDesignator(flightNumber->toUpper(), false)) {
        for (const FlightLeg& leg :
            m_simulation.legsBetween(flight.slot, double(t - previousFlightsDays * 86400), double(t))) {
            if (leg.flies && ((leg.index & 1) == 0) == flight.outbound && leg.takeoff <= double(t))
                legs.push_back(leg);
        }
    }
    std::sort(legs.begin(), legs.end(), [](const FlightLeg& a, const FlightLeg& b) { return a.takeoff > b.takeoff; });
    if (legs.size() > size_t(maximumPreviousFlights))
        legs.resize(size_t(maximumPreviousFlights));
    QJsonArray flights;
    const quint64 seed = m_options.simulation.seed;
    for (const FlightLeg& leg : legs) {
        const AircraftIdentity& id = m_simulation.identity(leg.slot);
        const std::optional<qint64> bestStart = advertisedBestStartOf(leg);
        QJsonObject record { { QStringLiteral("timestamp"), double(std::floor(leg.takeoff / 60.0) * 60) },
            { QStringLiteral("flightno"), QLatin1String(leg.texts.flightNumber) },
            { QStringLiteral("flightid"), QString::number(leg.flightId) },
            { QStringLiteral("bestStart"), bestStart ? QJsonValue(double(*bestStart)) : QJsonValue(QJsonValue::Null) },
            { QStringLiteral("reg"), QLatin1String(id.registration) },
            { QStringLiteral("type"), QLatin1String(ReferenceData::aircraftTypes()[size_t(id.type)].designator) } };
        insertEvent(record, seed, leg);
        flights.append(record);
    }
    return json(compact(flights));
}

Reply ReferenceService::singleFlight(Params& params)
{
    const std::optional<qint64> flightId = params.integer(QStringLiteral("flightid"), 1, qint64(1) << 60);
    params.text(QStringLiteral("flightno"), designatorPattern());
    if (params.failed())
        return params.errorReply();
    const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId);
    // [0] says the flight cannot be replayed.
    const qint64 start = leg ? playbackStartOf(*leg) : 0;
    return json("[" + QByteArray::number(start) + "]");
}

Reply ReferenceService::planeHistory(Params& params)
{
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    if (params.failed())
        return params.errorReply();
    QJsonArray flights;
    const std::optional<int> slot = slotWithHex(*hex);
    const qint64 t = now();
    const quint64 seed = m_options.simulation.seed;
    if (slot) {
        std::vector<FlightLeg> legs = m_simulation.legsBetween(*slot, double(t - historyDays * 86400), double(t));
        std::reverse(legs.begin(), legs.end());
        int listed = 0;
        for (const FlightLeg& leg : legs) {
            if (!leg.flies || leg.taxiOutStart > double(t) || listed == maximumHistoryFlights)
                continue;
            ++listed;
            // The history names a flight by its callsign ("flightno") and its number
            // ("flightno_new"), either empty when the aircraft did not send it.
            const QString callsign = leg.texts.hasCallsign ? QLatin1String(leg.texts.callsign) : QString();
            const QString number = leg.texts.hasFlightNumber && m_simulation.identity(*slot).airline >= 0
                ? QString::fromLatin1(leg.texts.flightNumber)
                : QString();
            const std::optional<qint64> bestStart = advertisedBestStartOf(leg);
            const auto record = [&](const QString& flightno, double at) {
                QJsonObject entry { { QStringLiteral("flightno"), flightno },
                    { QStringLiteral("flightno_new"), number }, { QStringLiteral("route"), routeOf(m_simulation, leg) },
                    { QStringLiteral("timestamp"),
                        QDateTime::fromSecsSinceEpoch(qint64(at), Qt::UTC)
                            .toString(QStringLiteral("yyyy-MM-d HH:mm:ss")) },
                    { QStringLiteral("primary_key"), QString::number(leg.flightId) },
                    { QStringLiteral("bestStart"),
                        bestStart ? QJsonValue(double(*bestStart)) : QJsonValue(QJsonValue::Null) } };
                insertEvent(entry, seed, leg);
                return entry;
            };
            flights.append(record(callsign, std::floor(leg.taxiOutStart)));
            // A flight that left coverage for a while was recorded in two pieces, the second
            // filed under its flight number right after the first; lists show the flight once.
            if (leg.gapEnd > leg.gapStart && leg.gapEnd <= double(t) && !number.isEmpty())
                flights.append(record(number, std::floor(leg.taxiOutStart)));
        }
    }
    return json(compact(QJsonObject { { QStringLiteral("flights"), flights } }));
}

Reply ReferenceService::historicFlightData(Params& params)
{
    const std::optional<qint64> flightId = params.integer(QStringLiteral("flightid"), 1, qint64(1) << 60);
    const std::optional<qint64> bestStart = params.integer(QStringLiteral("bestStart"), 0, qint64(1) << 40, false);
    if (params.failed())
        return params.errorReply();
    QJsonArray points;
    qint64 start = 0;
    if (const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId)) {
        const qint64 t = now();
        const std::vector<PathPoint> path
            = m_simulation.pathOf(*leg, leg->taxiOutStart, std::min(leg->taxiInEnd, double(t)));
        // The recorder keeps a point a minute; now and then one arrives without a position.
        const quint64 h = hash::mix(m_options.simulation.seed, quint64(leg->flightId), SaltGlitch);
        const size_t glitch = h % 10 == 0 && path.size() > 4 ? path.size() / 2 : path.size();
        for (size_t i = 0; i < path.size(); i += 2) {
            const bool lost = i == glitch || i + 1 == glitch;
            points.append(QJsonObject { { QStringLiteral("lat"), lost ? 0.0 : std::round(path[i].lat * 1e5) / 1e5 },
                { QStringLiteral("lon"), lost ? 0.0 : std::round(path[i].lon * 1e5) / 1e5 } });
        }
        start = playbackStartOf(*leg);
        // The list's best start is kept when it lies within the flight.
        if (start != 0 && bestStart && *bestStart >= qint64(leg->taxiOutStart)
            && *bestStart <= std::min(qint64(leg->taxiInEnd), t))
            start = *bestStart;
    }
    return json(
        compact(QJsonObject { { QStringLiteral("locations"), QJsonObject { { QStringLiteral("location"), points } } },
            { QStringLiteral("timestamp"), double(start) } }));
}

Reply ReferenceService::singlePhoto(Params& params)
{
    static const QRegularExpression registrationPattern(QStringLiteral("^[A-Za-z0-9-]{1,12}$"));
    const std::optional<qint64> size = params.integer(QStringLiteral("size"), 16, 512);
    const std::optional<QString> registration = params.text(QStringLiteral("reg"), registrationPattern);
    if (params.failed())
        return params.errorReply();
    const std::optional<int> slot = flightIndex().slotWithRegistration(registration->toUpper());
    if (!slot)
        return error(404, QStringLiteral("No photo of %1").arg(*registration));
    const AircraftIdentity& id = m_simulation.identity(*slot);
    const QByteArray airline
        = id.airline >= 0 ? QByteArray(ReferenceData::airlines()[size_t(id.airline)].icao) : QByteArray("PVT");
    const QByteArray key = "single:" + QByteArray(id.hexText) + ':' + QByteArray::number(*size);
    return picture(
        key, [&] { return PictureFactory::photo(id.registration, airline, 0, QSize(int(*size), int(*size))); });
}

} // namespace refsvc
