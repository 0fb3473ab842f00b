#include <ViewControllers/SearchView/LiveSearchMatcher.h>

#include <Application/StringUtilities.h>
#include <DataManagers/AirportManager.h>
#include <Platform/Device/Geocoder.h>
#include <Platform/UI/Localization.h>
#include <ViewControllers/ListView/AircraftListModel.h>

namespace LiveSearchMatcher {

namespace {

std::optional<QString> present(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The match of one key: a prefix compare with an ASCII fast path. Where either side leaves
// ASCII the prefixes are compared without case and diacritics.
bool prefixMatches(QStringView value, QStringView term)
{
    const qsizetype length = term.size();
    if (value.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t a = value[i].unicode();
        char16_t b = term[i].unicode();
        if (a >= 0x80 || b >= 0x80) {
            const QString left = sv::Gazetteer::foldedKey(value.left(length).toString());
            const QString right = sv::Gazetteer::foldedKey(term.toString());
            return left == right;
        }
        if (a == b)
            continue;
        if (a >= 'A' && a <= 'Z')
            a = char16_t(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// What each non-empty part of a route term must find in a route, in order: with a dash in
// the term, the first part as "DEP-" and the last as "-ARR"; a lone part as it is.
std::vector<QString> routeNeedles(const QStringList& components)
{
    std::vector<QString> needles;
    const qsizetype count = components.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& component = components.at(i);
        if (component.isEmpty())
            continue;
        if (count > 1 && i == 0)
            needles.push_back(component + QLatin1Char('-'));
        else if (count > 1 && i == count - 1)
            needles.push_back(QLatin1Char('-') + component);
        else
            needles.push_back(component);
    }
    return needles;
}

bool routeHoldsInOrder(const QString& route, const std::vector<QString>& needles)
{
    if (route.isNull() || needles.empty())
        return false;
    qsizetype lastPosition = 0;
    for (const QString& needle : needles) {
        const qsizetype position = indexOfIgnoringCase(route, needle);
        if (position < 0 || position < lastPosition)
            return false;
        lastPosition = position;
    }
    return true;
}

// A term taken apart once per search, not once per aircraft.
struct TermParts {
    QStringList components;
    std::vector<QString> needles;
};

TermParts splitTerm(const QString& term)
{
    TermParts parts;
    parts.components = term.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    parts.needles = routeNeedles(parts.components);
    return parts;
}

QString aircraftDescription(const SearchAircraftRecord& aircraft)
{
    return AirportManager::sharedManager().formatRouteString(aircraft.route, true);
}

} // namespace

bool keyMatches(const QString& value, const QString& term)
{
    return !value.isNull() && prefixMatches(value, term);
}

bool routeMatches(const QString& route, const QStringList& components)
{
    return routeHoldsInOrder(route, routeNeedles(components));
}

QString usableRegistration(const QString& reg)
{
    return AircraftListModel::shownRegistration(reg);
}

QString aircraftTitle(const SearchAircraftRecord& aircraft)
{
    // Built in place: a keystroke may make rows for thousands of aircraft.
    const QString registration = usableRegistration(aircraft.reg);
    const QString& base = !aircraft.fltno.isEmpty() ? aircraft.fltno : registration;
    if (base.isEmpty())
        return QString("");
    const bool hasCallsign = !aircraft.callsign.isEmpty();
    const bool hasRegistration = !registration.isEmpty();
    if (!hasCallsign && !hasRegistration)
        return base;
    QString title;
    title.reserve(base.size() + aircraft.callsign.size() + registration.size() + 6);
    title += base;
    title += QStringLiteral(" (");
    if (hasCallsign)
        title += aircraft.callsign;
    if (hasCallsign && hasRegistration)
        title += QStringLiteral(" / ");
    if (hasRegistration)
        title += registration;
    title += QLatin1Char(')');
    return title;
}

QString airportTitle(const SearchAirportRecord& airport)
{
    const QString name = firstNonEmptyString(QString(""), { present(airport.name) });
    const QString codes
        = joinedNonEmptyStrings(QStringLiteral("/"), QString(""), { present(airport.iata), present(airport.icao) });
    if (name.isEmpty())
        return codes;
    return codes.isEmpty() ? name : name + QStringLiteral(" (") + codes + QLatin1Char(')');
}

QString airportDescription(const SearchAirportRecord& airport)
{
    return joinedNonEmptyStrings(QStringLiteral(", "), sv::localizedString("Location unknown"),
        { present(airport.city), present(airport.country) });
}

std::vector<SearchResult> performLiveSearch(const QString& term, qint64 termLength, const SearchSnapshot& snapshot)
{
    std::vector<SearchResult> results;
    const TermParts parts = splitTerm(term);
    const QStringList termOnly { term };

    const std::vector<SearchAircraftRecord>& aircraft = *snapshot.aircraft;
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        const SearchAircraftRecord& record = aircraft[i];
        // The one route text of this aircraft, for the match and for its row.
        const QString& route = record.route;
        const bool routeRow = routeHoldsInOrder(route, parts.needles);

        const QString* best = nullptr;
        qint64 bestRelevancy = 0;
        for (const QString* value : { &record.fltno, &record.callsign, &record.reg, &record.adshex }) {
            if (!keyMatches(*value, term))
                continue;
            const qint64 relevancy = characterCount(*value) - termLength;
            if (!best || relevancy < bestRelevancy) {
                best = value;
                bestRelevancy = relevancy;
            }
        }
        if (!routeRow && !best)
            continue;
        const SearchAircraftRecordPtr pointer = snapshot.aircraftAt(i);
        const QString title = aircraftTitle(record);
        const QString description = aircraftDescription(record);
        if (routeRow) {
            results.emplace_back(
                pointer, title, description, route, parts.components, characterCount(route) - termLength);
        }
        if (best)
            results.emplace_back(pointer, title, description, *best, termOnly, bestRelevancy);
    }

    const std::vector<SearchAirportRecord>& airports = *snapshot.airports;
    for (std::size_t i = 0; i < airports.size(); ++i) {
        const SearchAirportRecord& record = airports[i];
        const QString* best = nullptr;
        qint64 bestRelevancy = 0;
        for (const QString* value : { &record.name, &record.iata, &record.icao }) {
            if (!keyMatches(*value, term))
                continue;
            const qint64 relevancy = characterCount(*value) - termLength;
            if (!best || relevancy < bestRelevancy) {
                best = value;
                bestRelevancy = relevancy;
            }
        }
        if (best) {
            results.emplace_back(snapshot.airportAt(i), airportTitle(record), airportDescription(record), *best,
                termOnly, bestRelevancy);
        }
    }
    return results;
}

} // namespace LiveSearchMatcher
