#include <ViewControllers/SearchView/HistoricSearchReply.h>

#include <Application/StringUtilities.h>
#include <Application/TARNNotTrackedAnswer.h>
#include <DataManagers/AirportManager.h>
#include <Platform/UI/Localization.h>

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>

namespace HistoricSearchReply {

namespace {

std::optional<QString> stringMember(const QVariantMap& element, const char* key)
{
    const QVariant value = element.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool equalsPresent(const QString& live, const QString& value)
{
    return !live.isNull() && live == value;
}

// The first of `aircraft` flying the flight: under its number or callsign, or, for a partner's
// number, under the operating flight's number.
std::optional<std::size_t> aircraftFlying(const std::vector<SearchAircraftRecord>& aircraft, const QString& flightNo,
    const QString& callsign, const std::optional<QString>& codeShare)
{
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        const SearchAircraftRecord& plane = aircraft[i];
        const bool matches
            = (codeShare && (equalsPresent(plane.callsign, *codeShare) || equalsPresent(plane.fltno, *codeShare)))
            || equalsPresent(plane.callsign, callsign) || equalsPresent(plane.fltno, flightNo);
        if (matches)
            return i;
    }
    return std::nullopt;
}

bool holdsHex(const std::vector<SearchAircraftRecord>& aircraft, const QString& adshex)
{
    return std::any_of(aircraft.begin(), aircraft.end(),
        [&](const SearchAircraftRecord& plane) { return equalsPresent(plane.adshex, adshex); });
}

} // namespace

std::optional<std::vector<SearchResult>> resultsFromPayload(
    const QVariant& payload, const QString& term, const SearchSnapshot& snapshot)
{
    if (payload.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = payload.toMap();
    const std::vector<SearchAircraftRecord>& liveAircraft = *snapshot.aircraft;
    std::vector<SearchResult> results;
    const qint64 termLength = characterCount(term);
    const QStringList termOnly { term };

    const QVariant aircraft = map.value(QStringLiteral("aircraft"));
    if (aircraft.typeId() == QMetaType::QVariantList) {
        for (const QVariant& value : aircraft.toList()) {
            if (value.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap element = value.toMap();
            const auto adshex = stringMember(element, "adshex");
            const auto reg = stringMember(element, "reg");
            const auto type = stringMember(element, "type");
            if (!adshex || !reg || !type)
                continue;
            if (holdsHex(liveAircraft, *adshex))
                continue;
            HistoricRecord record { { QStringLiteral("adshex"), *adshex }, { QStringLiteral("reg"), *reg },
                { QStringLiteral("type"), *type } };
            const QString description = joinedNonEmptyStrings(QStringLiteral(" · "), QString(""), { *type, *adshex });
            SearchResult& row = results.emplace_back(
                std::move(record), *reg, description, *reg, termOnly, characterCount(*adshex) - termLength);
            row.hiddenByFilters = holdsHex(*snapshot.hiddenAircraft, *adshex);
        }
    }

    const QVariant flights = map.value(QStringLiteral("flights"));
    if (flights.typeId() == QMetaType::QVariantList) {
        for (const QVariant& value : flights.toList()) {
            if (value.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap element = value.toMap();
            const auto flightNo = stringMember(element, "flightNo");
            const auto callsign = stringMember(element, "callsign");
            const auto carrier = stringMember(element, "carrier");
            const auto depApt = stringMember(element, "depApt");
            const auto arrApt = stringMember(element, "arrApt");
            const auto codeShare = stringMember(element, "codeShare");
            if (!flightNo || !callsign || !carrier || !depApt || !arrApt)
                continue;
            const std::optional<std::size_t> operating = aircraftFlying(liveAircraft, *flightNo, *callsign, codeShare);
            if (operating && !codeShare)
                continue;
            if (operating) {
                results.emplace_back(snapshot.aircraftAt(*operating), *flightNo,
                    sv::localizedString("Operating as") + QLatin1Char(' ') + *codeShare, *flightNo, termOnly, 0);
                continue;
            }
            const bool byFlightNumber = flightNo->toLower().contains(term.toLower());
            const QString& shown = byFlightNumber ? *flightNo : *callsign;
            const qint64 relevancy = std::llabs(characterCount(shown) - termLength);
            const QString route = joinedNonEmptyStrings(QStringLiteral(" - "), QString(""), { *depApt, *arrApt });
            HistoricRecord record { { QStringLiteral("flightNo"), *flightNo },
                { QStringLiteral("callsign"), *callsign }, { QStringLiteral("carrier"), *carrier },
                { QStringLiteral("depApt"), *depApt }, { QStringLiteral("arrApt"), *arrApt } };
            SearchResult& row = results.emplace_back(std::move(record), shown,
                AirportManager::sharedManager().formatRouteString(route, true), shown, termOnly, relevancy);
            row.hiddenByFilters = aircraftFlying(*snapshot.hiddenAircraft, *flightNo, *callsign, codeShare).has_value();
        }
    }
    return results;
}

std::optional<QUrl> notFoundFAQURL(const HistoricRecord& record)
{
    static const QRegularExpression hexShape(QStringLiteral("^~?[0-9A-Fa-f]{1,8}$"));
    static const QRegularExpression flightShape(QStringLiteral("^[0-9A-Za-z]{1,10}$"));
    const bool aircraft = record.contains(QStringLiteral("adshex"));
    const QString value = record.value(aircraft ? QStringLiteral("adshex") : QStringLiteral("flightNo"));
    if (!(aircraft ? hexShape : flightShape).match(value).hasMatch())
        return std::nullopt;
    QUrl url = notTrackedFAQURL(aircraft ? TARNNotTrackedSubject::aircraft : TARNNotTrackedSubject::flight, value);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace HistoricSearchReply
