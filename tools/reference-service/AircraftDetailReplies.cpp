// The aircraft detail ("r=aircraftMetadata", full and poll) and the photos its records point at.

#include "FeedWriter.h"
#include "FlightSchedule.h"
#include "PictureFactory.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "SimulationHash.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace refsvc {

namespace {

enum DetailSalt : quint64 { SaltDetailProfile = 201, SaltPhotoCredit, SaltPhotographer };

constexpr int maximumPhotos = 4;

// Which parts of its detail an aircraft's reply carries. Most replies carry everything; a few lack
// a whole section or some values, as the live service's data does, so that every absent-value rule
// of a client meets real cases.
struct DetailProfile {
    bool statusData = true;
    bool flightData = true;
    bool aircraftData = true;
    bool dynamic = true;
    bool photosMember = true;
    bool firstFlightDate = true;
    bool buildNumbers = true;
    bool rollAngle = true;
    bool daysOfOperation = true;
    bool operatorName = true;
    bool indicatedAirSpeed = true;
    // The first photo's thumbnail is one another site hosts, which clients must not fetch.
    bool foreignThumbnail = false;
    int photoCount = 0;
};

quint64 detailSalt(const AircraftIdentity& id)
{
    return quint64(id.hex) * 2654435761u;
}

DetailProfile profileOf(quint64 seed, const AircraftIdentity& id)
{
    const quint64 h = hash::mix(seed, id.hex, SaltDetailProfile);
    DetailProfile profile;
    switch (h % 100) {
    case 0:
    case 1:
    case 2:
        profile.statusData = false;
        break;
    case 3:
    case 4:
    case 5:
        profile.flightData = false;
        break;
    case 6:
    case 7:
    case 8:
        profile.aircraftData = false;
        break;
    case 9:
    case 10:
        profile.dynamic = false;
        break;
    case 11:
    case 12:
        profile.photosMember = false;
        break;
    default:
        break;
    }
    profile.firstFlightDate = (h >> 8) % 11 != 0;
    profile.buildNumbers = (h >> 16) % 9 != 0;
    profile.rollAngle = (h >> 24) % 7 != 0;
    profile.daysOfOperation = (h >> 32) % 13 != 0;
    profile.operatorName = (h >> 48) % 15 != 0;
    profile.indicatedAirSpeed = (h >> 52) % 9 != 0;
    profile.foreignThumbnail = (h >> 56) % 12 == 0;
    const quint64 salt = detailSalt(id);
    const bool photographed = id.hasRegistration && salt % 10 != 0 && (id.airline >= 0 || (h >> 40) % 3 == 0);
    profile.photoCount = profile.photosMember && photographed ? 1 + int((h >> 44) % maximumPhotos) : 0;
    return profile;
}

QString dateText(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// What every section of one aircraft's detail is worked out from.
struct DetailSubject {
    int slot;
    const AircraftIdentity& id;
    const AircraftType& type;
    const Airline* airline; // null for a private aircraft
    FlightLeg leg; // the flight the detail tells about
    qint64 now;
    quint64 salt;
    DetailProfile profile;
};

// "statusData": the route and, for airline flights, the timetable; empty between flights.
QJsonObject detailStatusData(const TrafficSimulation& simulation, const ReferenceData& data, const DetailSubject& s)
{
    QJsonObject statusData;
    if (!s.leg.flies)
        return statusData;
    const Airport& from = data.airports()[size_t(s.leg.departure)];
    const Airport& to = data.airports()[size_t(s.leg.arrival)];
    const FlightSchedule schedule = scheduleOf(simulation, s.leg, s.now);
    statusData.insert(QStringLiteral("departureApt"), QString::fromStdString(from.iata));
    statusData.insert(QStringLiteral("arrivalApt"), QString::fromStdString(to.iata));
    statusData.insert(QStringLiteral("depOffset"), schedule.departureOffset);
    statusData.insert(QStringLiteral("arrOffset"), schedule.arrivalOffset);
    // Private flights file no timetable: they have positions but no schedule.
    if (s.airline) {
        statusData.insert(QStringLiteral("depSchdUTC"), double(schedule.departureScheduled));
        statusData.insert(QStringLiteral("arrSchdUTC"), double(schedule.arrivalScheduled));
        statusData.insert(QStringLiteral("depEstUTC"), double(schedule.departureEstimated));
        statusData.insert(QStringLiteral("arrEstUTC"), double(schedule.arrivalEstimated));
        if (schedule.departureActual)
            statusData.insert(QStringLiteral("depActUTC"), double(*schedule.departureActual));
        if (schedule.arrivalActual)
            statusData.insert(QStringLiteral("arrActUTC"), double(*schedule.arrivalActual));
    }
    return statusData;
}

// "dynamic": the extended live values (texts of numbers) from the aircraft's state now, or
// from the nearest instant of its flight; empty between flights.
QJsonObject detailDynamic(const TrafficSimulation& simulation, const DetailSubject& s)
{
    QJsonObject dynamic;
    if (!s.leg.flies)
        return dynamic;
    const double at = std::clamp(double(s.now), s.leg.taxiOutStart, s.leg.taxiInEnd - 1);
    const std::optional<AircraftState> state = simulation.exactStateAt(s.slot, at);
    if (!state)
        return dynamic;
    const double altitude = state->altitude;
    const double windSpeed = 5 + double(s.salt % 60);
    const double windDirection = double((s.salt >> 8) % 360);
    const double headwind = windSpeed * std::cos((windDirection - state->heading) * M_PI / 180.0);
    const double trueAirSpeed = std::max(0.0, state->speed + headwind);
    const double temperature = std::max(-56.5, 15.0 - 1.98 * altitude / 1000.0);
    const double soundSpeed = 661.47 * std::sqrt((temperature + 273.15) / 288.15);
    const double indicated = trueAirSpeed / (1.0 + 0.02 * altitude / 1000.0);
    const double selected = state->phase == FlightPhase::Descent ? std::max(0.0, std::floor(altitude / 4000.0) * 1000.0)
                                                                 : s.leg.cruiseAltitude;
    dynamic.insert(QStringLiteral("trueAirSpeed"), number(trueAirSpeed, 0));
    if (s.profile.indicatedAirSpeed)
        dynamic.insert(QStringLiteral("indicatedAirSpeed"), number(indicated, 0));
    dynamic.insert(QStringLiteral("mach"), number(trueAirSpeed / soundSpeed, 3));
    dynamic.insert(QStringLiteral("vertRate"), number(state->verticalRate, 0));
    dynamic.insert(QStringLiteral("selectedAltitude"), number(std::round(selected / 100.0) * 100.0, 0));
    if (s.profile.rollAngle)
        dynamic.insert(QStringLiteral("rollAngle"), number(0.0, 1));
    dynamic.insert(QStringLiteral("magneticHeading"), number(std::fmod(state->heading + 360.0 - 4.0, 360.0), 0));
    dynamic.insert(QStringLiteral("targetHeading"), number(state->heading, 0));
    dynamic.insert(QStringLiteral("trackAngle"), number(state->heading, 0));
    dynamic.insert(QStringLiteral("windSpeed"), number(windSpeed, 0));
    dynamic.insert(QStringLiteral("windDirection"), number(windDirection, 0));
    dynamic.insert(QStringLiteral("outsideAirTemperature"), number(temperature, 0));
    dynamic.insert(QStringLiteral("barometer"), number(1013.2 - double(s.salt % 200) / 10.0, 1));
    return dynamic;
}

// "photos": the records of the aircraft's photos on this service (`base`), a few with a first
// thumbnail on another site.
QJsonArray detailPhotos(quint64 seed, const QString& base, const DetailSubject& s)
{
    static const char* const photographers[] = { "A. Lindqvist", "M. Okafor", "J. Rautio", "S. Marchetti",
        "P. Nakamura", "L. Brennan", "K. Haddad", "R. Duarte" };
    QJsonArray photos;
    for (int index = 0; index < s.profile.photoCount; ++index) {
        const QString name = QStringLiteral("%1-%2").arg(QLatin1String(s.id.hexText)).arg(index);
        QJsonObject record {
            { QStringLiteral("thumbnailPath"),
                index == 0 && s.profile.foreignThumbnail
                    ? QStringLiteral("https://photos.elsewhere.invalid/thumb/%1.jpg").arg(name)
                    : base
                        + QStringLiteral("photos/photo.php?adshex=%1&index=%2&size=thumb")
                              .arg(QLatin1String(s.id.hexText))
                              .arg(index) },
            { QStringLiteral("fullPath"), base + QStringLiteral("photos/full/") + name },
            { QStringLiteral("ningURL"), base + QStringLiteral("web/photo/") + name },
        };
        // Some photographers give no credit line.
        if (const quint64 credit = hash::mix(seed, s.id.hex, SaltPhotoCredit, quint64(index)); credit % 4 != 0)
            record.insert(
                QStringLiteral("authorText"), QLatin1String(photographers[(credit >> 8) % std::size(photographers)]));
        photos.append(record);
    }
    return photos;
}

// "flightData": the route and journey time of a flight, and the airline's service on it.
QJsonObject detailFlightData(const TrafficSimulation& simulation, const ReferenceData& data, const DetailSubject& s)
{
    QJsonObject flightData;
    if (s.leg.flies) {
        const Airport& from = data.airports()[size_t(s.leg.departure)];
        const Airport& to = data.airports()[size_t(s.leg.arrival)];
        flightData.insert(QStringLiteral("routing"),
            QJsonArray { QString::fromStdString(from.iata), QString::fromStdString(to.iata) });
        const int minutes = int((s.leg.taxiInEnd - s.leg.taxiOutStart) / 60.0);
        flightData.insert(QStringLiteral("journeyTime"),
            QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }
    if (!s.airline)
        return flightData;
    const Airline& airline = *s.airline;
    static const char* const weeks[] = { "1234567", "12345", "1357", "246", "67", "1234567" };
    flightData.insert(QStringLiteral("daysOfOperation"),
        s.profile.daysOfOperation ? QLatin1String(weeks[s.salt % 6]) : QLatin1String(""));
    flightData.insert(QStringLiteral("serviceType"),
        airline.cargo ? QStringLiteral("Scheduled Cargo") : QStringLiteral("Scheduled Passenger"));
    flightData.insert(QStringLiteral("seats"), QString::number(airline.cargo ? 0 : s.type.seats));
    flightData.insert(
        QStringLiteral("freightClass"), airline.cargo ? QStringLiteral("Freighter") : QStringLiteral("Belly"));
    flightData.insert(QStringLiteral("freightCapacity"), QString::number(airline.cargo ? 100 : s.type.seats / 20));
    QJsonArray classes { QStringLiteral("Economy") };
    if (s.type.seats > 150)
        classes.append(QStringLiteral("Business"));
    if (s.type.seats > 280)
        classes.append(QStringLiteral("First"));
    flightData.insert(QStringLiteral("passengerClasses"), airline.cargo ? QJsonArray() : classes);
    QJsonArray codeshares;
    if (s.leg.texts.hasFlightNumber) {
        if (const std::optional<Codeshare> codeshare = codeshareOf(simulation, s.leg))
            codeshares.append(codeshare->flightNumber);
    }
    flightData.insert(QStringLiteral("codeshares"), codeshares);
    return flightData;
}

// "aircraftData": the airframe's type, age and dates, and its operator.
QJsonObject detailAircraftData(const DetailSubject& s)
{
    QJsonObject aircraftData;
    const qint64 firstFlight = 1262304000 + qint64(s.salt % (15 * 365)) * 86400; // 2010 onwards
    aircraftData.insert(QStringLiteral("aircraftFullType"), QLatin1String(s.type.fullName));
    aircraftData.insert(QStringLiteral("typeCode"), QLatin1String(s.type.designator));
    aircraftData.insert(QStringLiteral("engineString"), QLatin1String(s.type.engines));
    aircraftData.insert(QStringLiteral("aircraftAgeString"),
        QStringLiteral("%1 years").arg(number(double(s.now - firstFlight) / (365.25 * 86400), 1)));
    if (s.profile.firstFlightDate)
        aircraftData.insert(QStringLiteral("firstFlightDate"), dateText(firstFlight));
    aircraftData.insert(QStringLiteral("rolloutDate"), dateText(firstFlight - 21 * 86400));
    aircraftData.insert(QStringLiteral("deliveredDate"), dateText(firstFlight + 35 * 86400));
    aircraftData.insert(QStringLiteral("registeredDate"), dateText(firstFlight + 30 * 86400));
    if (s.profile.buildNumbers) {
        aircraftData.insert(QStringLiteral("constructionNumber"), QString::number(1000 + s.salt % 60000));
        aircraftData.insert(QStringLiteral("lineNumber"), QString::number(100 + (s.salt >> 16) % 9000));
    }
    if (s.airline) {
        aircraftData.insert(QStringLiteral("airlineICAO"), QLatin1String(s.airline->icao));
        if (s.profile.operatorName)
            aircraftData.insert(QStringLiteral("aicraftOperator"), QLatin1String(s.airline->name));
        aircraftData.insert(QStringLiteral("airlineATCCallsign"), QLatin1String(s.airline->atcCallsign));
    }
    return aircraftData;
}

// "4CA87D-2" with an optional "=s<width>" after it: one photo of one aircraft.
struct PhotoName {
    QString hex;
    int index = 0;
    std::optional<int> width;
};

std::optional<PhotoName> parsePhotoName(const QString& text, bool allowWidth)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-F]{6})-([0-9])(?:=s([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (!allowWidth && match.hasCaptured(3)))
        return std::nullopt;
    PhotoName name { match.captured(1), match.captured(2).toInt(), std::nullopt };
    if (match.hasCaptured(3))
        name.width = match.captured(3).toInt();
    return name;
}

} // namespace

FlightLeg ReferenceService::detailLeg(int slot, std::optional<qint64> flightId) const
{
    if (flightId) {
        if (const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId); leg && leg->slot == slot)
            return *leg;
    }
    // Between flights the aircraft's last flight is the one to tell about.
    const double t = double(now());
    FlightLeg leg = m_simulation.legAt(slot, t);
    if (!leg.flies || t < leg.taxiOutStart) {
        const FlightLeg previous = m_simulation.legAt(slot, t - m_simulation.identity(slot).legLength);
        if (previous.flies)
            return previous;
    }
    return leg;
}

int ReferenceService::photoCountOf(int slot) const
{
    return profileOf(m_options.simulation.seed, m_simulation.identity(slot)).photoCount;
}

Reply ReferenceService::aircraftMetadata(Params& params)
{
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    params.integer(QStringLiteral("type"), -1000000, 1000000);
    params.text(QStringLiteral("flightno"), designatorPattern(), false);
    params.text(QStringLiteral("callsign"), designatorPattern(), false);
    const std::optional<bool> isPlayback = params.flag(QStringLiteral("isPlayback"), false);
    const std::optional<bool> isPoll = params.flag(QStringLiteral("isPoll"), false);
    const std::optional<qint64> flightId = params.integer(QStringLiteral("flightID"), 1, qint64(1) << 60, false);
    if (params.failed())
        return params.errorReply();
    if (isPlayback.has_value() == isPoll.has_value())
        return error(400, QStringLiteral("Exactly one of isPlayback and isPoll is expected"));
    const std::optional<int> slot = slotWithHex(*hex);
    if (!slot)
        return error(404, QStringLiteral("Unknown aircraft"));

    const AircraftIdentity& id = m_simulation.identity(*slot);
    const DetailSubject subject { *slot, id, ReferenceData::aircraftTypes()[size_t(id.type)],
        id.airline >= 0 ? &ReferenceData::airlines()[size_t(id.airline)] : nullptr, detailLeg(*slot, flightId), now(),
        detailSalt(id), profileOf(m_options.simulation.seed, id) };
    const DetailProfile& profile = subject.profile;

    // A poll carries only what changes with time, each section whole: the client replaces its
    // sections by these.
    QJsonObject payload;
    if (profile.statusData)
        payload.insert(QStringLiteral("statusData"), detailStatusData(m_simulation, m_data, subject));
    if (profile.dynamic)
        payload.insert(QStringLiteral("dynamic"), detailDynamic(m_simulation, subject));
    if (isPoll)
        return envelope(compact(payload));

    if (profile.photosMember)
        payload.insert(
            QStringLiteral("photos"), detailPhotos(m_options.simulation.seed, baseUrl().toString(), subject));
    if (profile.flightData)
        payload.insert(QStringLiteral("flightData"), detailFlightData(m_simulation, m_data, subject));
    if (profile.aircraftData)
        payload.insert(QStringLiteral("aircraftData"), detailAircraftData(subject));
    return envelope(compact(payload));
}

Reply ReferenceService::photo(Params& params)
{
    static const QRegularExpression sizePattern(QStringLiteral("^(thumb|full)$"));
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    const std::optional<qint64> index = params.integer(QStringLiteral("index"), 0, maximumPhotos - 1);
    const std::optional<QString> size = params.text(QStringLiteral("size"), sizePattern);
    if (params.failed())
        return params.errorReply();
    const std::optional<int> slot = slotWithHex(*hex);
    if (!slot)
        return error(404, QStringLiteral("Unknown aircraft"));
    if (*index >= photoCountOf(*slot))
        return error(404, QStringLiteral("No such photo"));
    const AircraftIdentity& id = m_simulation.identity(*slot);
    const QByteArray airline
        = id.airline >= 0 ? QByteArray(ReferenceData::airlines()[size_t(id.airline)].icao) : QByteArray("PVT");
    const bool thumb = *size == QLatin1String("thumb");
    const QByteArray key
        = "photo:" + QByteArray(id.hexText) + ':' + QByteArray::number(*index) + (thumb ? ":thumb" : ":full");
    return picture(key, [&] { return PictureFactory::photo(id.registration, airline, int(*index), thumb); });
}

Reply ReferenceService::fullPhoto(Params& params)
{
    // "/photos/full/<HEX>-<index>", to which the gallery appends "=s<width>".
    const std::optional<PhotoName> name = parsePhotoName(params.path().mid(int(qstrlen("/photos/full/"))), true);
    if (!name)
        return error(400, QStringLiteral("A photo is named <hex>-<index>, optionally followed by =s<width>"));
    constexpr int smallest = 64;
    constexpr int largest = 2048;
    if (name->width && (*name->width < smallest || *name->width > largest))
        return error(400, QStringLiteral("Photo widths run from %1 to %2").arg(smallest).arg(largest));
    const std::optional<int> slot = slotWithHex(name->hex);
    if (!slot)
        return error(404, QStringLiteral("Unknown aircraft"));
    if (name->index >= photoCountOf(*slot))
        return error(404, QStringLiteral("No such photo"));
    const AircraftIdentity& id = m_simulation.identity(*slot);
    const QByteArray airline
        = id.airline >= 0 ? QByteArray(ReferenceData::airlines()[size_t(id.airline)].icao) : QByteArray("PVT");
    const int width = name->width.value_or(800);
    const QSize size(width, std::max(1, width * 2 / 3));
    const QByteArray key
        = "photo:" + QByteArray(id.hexText) + ':' + QByteArray::number(name->index) + ":w" + QByteArray::number(width);
    return picture(key, [&] { return PictureFactory::photo(id.registration, airline, name->index, size); });
}

Reply ReferenceService::photoPage(Params& params)
{
    // "/web/photo/<HEX>-<index>": the photo's page on the public web site, shared with the photo.
    const std::optional<PhotoName> name = parsePhotoName(params.path().mid(int(qstrlen("/web/photo/"))), false);
    if (!name)
        return error(400, QStringLiteral("A photo is named <hex>-<index>"));
    const std::optional<int> slot = slotWithHex(name->hex);
    if (!slot || name->index >= photoCountOf(*slot))
        return error(404, QStringLiteral("No such photo"));
    const AircraftIdentity& id = m_simulation.identity(*slot);
    const AircraftType& type = ReferenceData::aircraftTypes()[size_t(id.type)];
    const QString title = QStringLiteral("%1 · %2").arg(QLatin1String(id.registration), QLatin1String(type.fullName));
    const QString picture
        = baseUrl().toString() + QStringLiteral("photos/full/%1-%2=s1024").arg(name->hex).arg(name->index);
    return htmlReply("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title)
        + "</title></head><body><h1>" + htmlEscaped(title) + "</h1><img src=\"" + htmlEscaped(picture) + "\" alt=\""
        + htmlEscaped(title) + "\" width=\"1024\"></body></html>");
}

} // namespace refsvc
