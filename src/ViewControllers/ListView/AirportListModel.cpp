#include <ViewControllers/ListView/AirportListModel.h>

#include <ViewControllers/ListView/TextOrder.h>

#include <Application/StringUtilities.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/LocalizedIndexedCollation.h>

#include <algorithm>

namespace {

std::optional<QString> presentText(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Lower case without the locale, composed, so that canonically equivalent texts compare equal.
QString foldedForMatching(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace

AirportListEntry AirportListEntry::ofGuarded(const std::shared_ptr<TARNAirport>& airport)
{
    AirportListEntry entry;
    entry.airport = airport;
    if (airport) {
        entry.name = airport->name();
        entry.iata = airport->iata();
        entry.icao = airport->icao();
        entry.city = airport->city();
        entry.country = airport->country();
    }
    return entry;
}

namespace AirportListModel {

std::vector<AirportListEntry> fetchAirports()
{
    std::vector<AirportListEntry> airports;
    TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
    markers.performWithMarkers([&] {
        const TARNMarkerCollection collection = markers.fetchAllFilteredObjects();
        const auto it = collection.constFind(markerClassName(TARNMarkerKind::airport));
        if (it == collection.cend())
            return;
        airports.reserve(std::size_t(it->size()));
        for (const TARNAnnotationPtr& marker : *it) {
            if (auto airport = std::dynamic_pointer_cast<TARNAirport>(marker))
                airports.push_back(AirportListEntry::ofGuarded(airport));
        }
    });
    return airports;
}

bool matches(const AirportListEntry& airport, const QString& term)
{
    const QString folded = foldedForMatching(term);
    for (const QString* value : { &airport.name, &airport.iata, &airport.icao, &airport.country, &airport.city }) {
        if (!value->isNull() && foldedForMatching(*value).startsWith(folded))
            return true;
    }
    return false;
}

AirportListSections sections(const std::vector<AirportListEntry>& airports, const std::optional<QString>& term,
    const sv::LocalizedIndexedCollation& collation)
{
    const QStringList& titles = collation.sectionTitles();
    const QStringList& indexTitles = collation.sectionIndexTitles();
    std::vector<std::vector<std::size_t>> buckets(std::size_t(titles.size()));
    for (std::size_t i = 0; i < airports.size(); ++i) {
        if (term && !matches(airports[i], *term))
            continue;
        const int section = collation.sectionForString(airports[i].name);
        if (section >= 0 && section < int(buckets.size()))
            buckets[std::size_t(section)].push_back(i);
    }
    AirportListSections result;
    for (std::size_t position = 0; position < buckets.size(); ++position) {
        std::vector<std::size_t>& bucket = buckets[position];
        if (bucket.empty())
            continue;
        std::vector<std::pair<QString, std::size_t>> keys;
        keys.reserve(bucket.size());
        for (std::size_t index : bucket)
            keys.emplace_back(TextOrder::sortKey(airports[index].name), index);
        std::sort(keys.begin(), keys.end(), [&airports](const auto& a, const auto& b) {
            const bool aMissing = airports[a.second].name.isEmpty();
            const bool bMissing = airports[b.second].name.isEmpty();
            if (aMissing != bMissing)
                return aMissing;
            if (const int byName = TextOrder::compareKeys(a.first, b.first))
                return byName < 0;
            return TextOrder::compareKeys(airports[a.second].icao, airports[b.second].icao) < 0;
        });
        std::vector<AirportListEntry> ordered;
        ordered.reserve(keys.size());
        for (const auto& key : keys)
            ordered.push_back(airports[key.second]);
        result.sections.push_back(std::move(ordered));
        const int index = int(position);
        result.indexTitles << (index < indexTitles.size() ? indexTitles.at(index) : titles.at(index));
    }
    return result;
}

AirportRowTexts rowTexts(
    const QString& name, const QString& iata, const QString& icao, const QString& city, const QString& country)
{
    AirportRowTexts texts;
    const QString base = firstNonEmptyString(QString(), { presentText(name), presentText(iata), presentText(icao) });
    const QString codes
        = joinedNonEmptyStrings(QStringLiteral("/"), QString(), { presentText(iata), presentText(icao) });
    texts.title = codes.isEmpty() ? base : base + QStringLiteral(" (") + codes + QLatin1Char(')');
    texts.subtitle
        = joinedNonEmptyStrings(QStringLiteral(", "), QString(), { presentText(city), presentText(country) });
    texts.code = firstNonEmptyString(QString(), { presentText(iata), presentText(icao) });
    return texts;
}

AirportRowTexts rowTexts(const AirportListEntry& airport)
{
    return rowTexts(airport.name, airport.iata, airport.icao, airport.city, airport.country);
}

AirportRowTexts rowTexts(const TARNAirport& airport)
{
    return rowTexts(airport.name(), airport.iata(), airport.icao(), airport.city(), airport.country());
}

} // namespace AirportListModel
