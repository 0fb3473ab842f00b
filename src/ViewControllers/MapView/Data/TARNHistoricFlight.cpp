#include <ViewControllers/MapView/Data/TARNHistoricFlight.h>

#include <Platform/Foundation/Values.h>

#include <QLocale>

namespace {

const QString kLocations = QStringLiteral("locations");
const QString kLocation = QStringLiteral("location");

QString encoded(const QVariant& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(sv::stringValue(value)));
}

QUrl makeURL(const QString& appAPIBase, const QString& pathAndQuery)
{
    QString base = appAPIBase;
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + pathAndQuery, QUrl::StrictMode);
}

// Two reply values name the same text: both present and equal as text. A null is never equal
// to anything, not even to an empty text.
bool sameText(const QVariant& value, const QVariant& comparison)
{
    if (!TARNHistoricFlight::isPresent(value) || !TARNHistoricFlight::isPresent(comparison))
        return false;
    return sv::stringValue(value) == sv::stringValue(comparison);
}

} // namespace

bool TARNHistoricFlight::isPresent(const QVariant& value)
{
    return !sv::isNil(value);
}

QString TARNHistoricFlight::designator() const
{
    const QString number = sv::stringValue(fltno);
    return number.isEmpty() ? sv::stringValue(callsign) : number;
}

namespace TARNFlightHistory {

QUrl previousFlightsURL(const QString& appAPIBase, const QString& flightNo)
{
    return makeURL(appAPIBase, QStringLiteral("APPAPIv3/playback/previousFlights.php?flightno=") + encoded(flightNo));
}

QUrl singleFlightURL(const QString& appAPIBase, const TARNHistoricFlight& flight)
{
    return makeURL(appAPIBase,
        QStringLiteral("APPAPIv3/playback/singleFlight.php?flightid=%1&flightno=%2")
            .arg(encoded(flight.flightID), encoded(flight.fltno)));
}

QUrl planeHistoryURL(const QString& appAPIBase, const QString& adshex)
{
    return makeURL(appAPIBase, QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + encoded(adshex));
}

QUrl historicFlightDataURL(const QString& appAPIBase, const TARNHistoricFlight& flight)
{
    QString query = QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=") + encoded(flight.flightID);
    if (TARNHistoricFlight::isPresent(flight.bestStartTS))
        query += QStringLiteral("&bestStart=") + encoded(flight.bestStartTS);
    return makeURL(appAPIBase, query);
}

QUrl singlePhotoURL(const QString& webAPI, const QVariant& registration)
{
    return QUrl(webAPI + QStringLiteral("?r=singlePhoto&size=50&reg=") + encoded(registration), QUrl::StrictMode);
}

std::optional<QList<TARNHistoricFlight>> parsePreviousFlights(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<TARNHistoricFlight> flights;
    for (const QVariant& element : reply.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = element.toMap();
        TARNHistoricFlight flight;
        flight.flightID = item.value(QStringLiteral("flightid"));
        flight.fltno = item.value(QStringLiteral("flightno"));
        flight.reg = item.value(QStringLiteral("reg"));
        flight.type = item.value(QStringLiteral("type"));
        // Where the list gives the flight's route, a replay finds the flight's aircraft by it
        // when the row names no aircraft.
        flight.route = item.value(QStringLiteral("route"));
        const QVariant seconds = item.value(QStringLiteral("timestamp"));
        if (sv::isNumber(seconds) || sv::isString(seconds))
            flight.date = QDateTime::fromSecsSinceEpoch(sv::integerValue(seconds), QTimeZone::utc());
        flight.bestStartTS = item.value(QStringLiteral("bestStart"));
        flight.alertType = item.value(QStringLiteral("alertType"));
        flight.alertColour = item.value(QStringLiteral("eventColour"));
        flight.alertText = item.value(QStringLiteral("eventText"));
        flights.append(flight);
    }
    if (flights.isEmpty())
        return std::nullopt;
    return flights;
}

std::optional<qint64> parseSingleFlight(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantList || reply.toList().isEmpty())
        return std::nullopt;
    const QVariant first = reply.toList().first();
    if (!sv::isNumber(first) && !sv::isString(first))
        return std::nullopt;
    const qint64 start = sv::integerValue(first);
    if (start == 0)
        return std::nullopt;
    return start;
}

QDateTime parseServerTimestamp(const QVariant& text, const QTimeZone& zone)
{
    if (!sv::isString(text))
        return {};
    // Date and time apart, so that a wall time the machine's own zone skips still reads.
    const QStringList parts = text.toString().split(u' ');
    if (parts.size() != 2)
        return {};
    const QDate day = QDate::fromString(parts[0], QStringLiteral("yyyy-M-d"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return {};
    const QDateTime date(day, time, zone);
    return date.isValid() ? date : QDateTime();
}

QList<TARNHistoryDay> parsePlaneHistory(
    const QVariant& reply, const QTimeZone& zone, const std::function<QString(const QDateTime&)>& dayHeading)
{
    QList<TARNHistoryDay> days;
    if (reply.typeId() != QMetaType::QVariantMap)
        return days;
    const QVariant list = reply.toMap().value(QStringLiteral("flights"));
    if (list.typeId() != QMetaType::QVariantList)
        return days;
    QVariant comparison = QString();
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap item = element.toMap();
        // The same flight filed again under its flight number after it left coverage. A flight
        // whose aircraft sent no call sign (the one in progress, often) is filed under none and
        // is no such second filing.
        const QVariant callsign = item.value(QStringLiteral("flightno"));
        if (!sv::stringValue(callsign).isEmpty() && sameText(callsign, comparison))
            continue;
        const QDateTime date = parseServerTimestamp(item.value(QStringLiteral("timestamp")), zone);
        if (!date.isValid())
            continue;
        TARNHistoricFlight flight;
        flight.flightID = item.value(QStringLiteral("primary_key"));
        flight.fltno = item.value(QStringLiteral("flightno_new"));
        flight.callsign = item.value(QStringLiteral("flightno"));
        flight.route = item.value(QStringLiteral("route"));
        flight.date = date;
        flight.timestamp = item.value(QStringLiteral("timestamp"));
        flight.bestStartTS = item.value(QStringLiteral("bestStart"));
        const QVariant alert = item.value(QStringLiteral("alertType"));
        flight.alertType = sv::isNil(alert) ? QVariant() : alert;
        flight.alertColour = item.value(QStringLiteral("eventColour"));
        flight.alertText = item.value(QStringLiteral("eventText"));

        const QString day = dayHeading(date);
        auto it
            = std::find_if(days.begin(), days.end(), [&](const TARNHistoryDay& entry) { return entry.first == day; });
        if (it == days.end())
            days.append({ day, { flight } });
        else
            it->second.append(flight);
        comparison = flight.fltno;
    }
    return days;
}

Track parseHistoricFlightData(const QVariant& reply)
{
    Track track;
    if (reply.typeId() != QMetaType::QVariantMap)
        return track;
    const QVariantMap object = reply.toMap();
    track.bestStart = object.value(QStringLiteral("timestamp"));
    const QVariant locations = object.value(kLocations);
    if (locations.typeId() != QMetaType::QVariantMap)
        return track;
    const QVariantList list = locations.toMap().value(kLocation).toList();
    const auto pointAt = [&list](qsizetype index) -> std::optional<sv::Coordinate2D> {
        const QVariantMap point = list.at(index).toMap();
        const double latitude = sv::doubleValue(point.value(QStringLiteral("lat")));
        const double longitude = sv::doubleValue(point.value(QStringLiteral("lon")));
        // A point at 0 is the recorder's placeholder for a missing fix.
        if (latitude == 0 || longitude == 0)
            return std::nullopt;
        return sv::Coordinate2D { latitude, longitude };
    };
    for (qsizetype i = 0; i < list.size(); ++i)
        if (const auto point = pointAt(i))
            track.points.append(*point);
    if (!list.isEmpty()) {
        if (const auto first = pointAt(0))
            track.ends.append(*first);
        if (const auto last = pointAt(list.size() - 1))
            track.ends.append(*last);
    }
    return track;
}

} // namespace TARNFlightHistory
