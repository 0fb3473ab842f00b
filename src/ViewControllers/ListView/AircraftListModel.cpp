#include <ViewControllers/ListView/AircraftListModel.h>

#include <ViewControllers/ListView/TextOrder.h>

#include <Application/StringUtilities.h>
#include <DataManagers/AirportManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/LocalizedIndexedCollation.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Localization.h>

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QString> present(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

enum class KeyKind { None, Text, Number };

KeyKind kindOfKey(const std::optional<QString>& key)
{
    if (!key)
        return KeyKind::None;
    if (*key == QLatin1String("speed") || *key == QLatin1String("rotation"))
        return KeyKind::Number;
    for (const auto& criterion : AircraftListModel::kSortCriteria) {
        if (*key == QLatin1String(criterion.key))
            return KeyKind::Text;
    }
    return KeyKind::None;
}

QString textOfKey(const AircraftListEntry& entry, const QString& key)
{
    if (key == QLatin1String("fltno"))
        return entry.fltno;
    if (key == QLatin1String("reg"))
        return entry.reg;
    if (key == QLatin1String("type"))
        return entry.type;
    if (key == QLatin1String("squawk"))
        return entry.squawk;
    return entry.callsign;
}

// A text's sort key with its first eight UTF-16 units packed in order into two numbers, so that
// comparisons of short keys (flight numbers, registrations, hex addresses) decide without
// reading the texts, which lie apart on the heap.
struct TextKey {
    static constexpr qsizetype kPacked = 8;
    QString text;
    quint64 head[2] = { 0, 0 };
    qsizetype size = 0;

    void set(QString key)
    {
        text = std::move(key);
        size = text.size();
        for (qsizetype i = 0; i < kPacked; ++i) {
            quint64& part = head[i / 4];
            part = (part << 16) | (i < size ? text.at(i).unicode() : 0u);
        }
    }
};

// Code-unit order, as TextOrder::compareKeys.
int compareTextKeys(const TextKey& a, const TextKey& b)
{
    for (int i = 0; i < 2; ++i) {
        if (a.head[i] != b.head[i])
            return a.head[i] < b.head[i] ? -1 : 1;
    }
    // Whole texts that agree in every unit: the shorter first (a packed zero is no unit).
    if (a.size <= TextKey::kPacked && b.size <= TextKey::kPacked)
        return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
    return TextOrder::compareKeys(a.text, b.text);
}

// The precomputed keys of one aircraft, so that the sort compares plain values.
struct SortItem {
    bool hasValue = false;
    double number = 0;
    TextKey text;
    bool hasReg = false;
    TextKey reg;
    TextKey adshex;
};

int compareDefault(const SortItem& a, const SortItem& b)
{
    if (a.hasReg != b.hasReg)
        return a.hasReg ? 1 : -1;
    if (const int byReg = compareTextKeys(a.reg, b.reg))
        return byReg;
    return compareTextKeys(a.adshex, b.adshex);
}

} // namespace

AircraftListEntry AircraftListEntry::ofGuarded(const std::shared_ptr<TARNPlane>& plane)
{
    AircraftListEntry entry;
    entry.plane = plane;
    if (!plane)
        return entry;
    entry.adshex = plane->adshex();
    entry.fltno = plane->fltno();
    entry.reg = plane->reg();
    entry.type = plane->type();
    entry.squawk = plane->squawk();
    entry.callsign = plane->callsign();
    entry.route = plane->route();
    entry.airlineICAO = plane->airlineICAO();
    entry.speed = plane->speed();
    entry.rotation = plane->rotation();
    entry.altitude = plane->altitude();
    entry.position = plane->position();
    return entry;
}

AircraftListEntry AircraftListEntry::of(const std::shared_ptr<TARNPlane>& plane)
{
    AircraftListEntry entry;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { entry = ofGuarded(plane); });
    return entry;
}

namespace AircraftListModel {

std::shared_ptr<TARNPlane> markerToSelect(const AircraftListEntry& entry)
{
    if (entry.adshex.isEmpty())
        return entry.plane;
    TARNAnnotationPtr current = TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(entry.adshex);
    if (current && current->isPlane())
        return std::static_pointer_cast<TARNPlane>(current);
    return entry.plane;
}

std::vector<AircraftListEntry> fetchFilteredAircraft()
{
    std::vector<AircraftListEntry> aircraft;
    TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
    markers.performWithMarkers([&] {
        // Already on the collection queue: the copy is taken in the same visit.
        const TARNMarkerCollection collection = markers.fetchAllFilteredObjects();
        for (const QString& className : aircraftClassNames()) {
            const auto it = collection.constFind(className);
            if (it == collection.cend())
                continue;
            aircraft.reserve(aircraft.size() + std::size_t(it->size()));
            for (const TARNAnnotationPtr& marker : *it) {
                if (auto plane = std::dynamic_pointer_cast<TARNPlane>(marker))
                    aircraft.push_back(AircraftListEntry::ofGuarded(plane));
            }
        }
    });
    return aircraft;
}

void sortAircraft(std::vector<AircraftListEntry>& aircraft, const std::optional<QString>& sortKey,
    AircraftListSortDirection direction)
{
    const KeyKind kind = kindOfKey(sortKey);
    const bool isSpeed = sortKey && *sortKey == QLatin1String("speed");
    std::vector<SortItem> items(aircraft.size());
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        const AircraftListEntry& entry = aircraft[i];
        SortItem& item = items[i];
        item.hasReg = !entry.reg.isNull();
        item.reg.set(TextOrder::sortKey(entry.reg));
        item.adshex.set(entry.adshex);
        if (kind == KeyKind::Number) {
            item.number = isSpeed ? entry.speed : entry.rotation;
            item.hasValue = std::isfinite(item.number);
        } else if (kind == KeyKind::Text) {
            const QString text = textOfKey(entry, *sortKey);
            item.hasValue = !text.isNull();
            item.text.set(TextOrder::sortKey(text));
        }
    }
    const bool descending = direction == AircraftListSortDirection::descending;
    // The order is sorted rather than the items: a move is four bytes instead of an item.
    std::vector<uint32_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [&items, kind, descending](uint32_t left, uint32_t right) {
        const SortItem& a = items[left];
        const SortItem& b = items[right];
        if (kind != KeyKind::None) {
            if (a.hasValue != b.hasValue)
                return a.hasValue;
            if (a.hasValue) {
                int byValue = 0;
                if (kind == KeyKind::Number)
                    byValue = a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
                else
                    byValue = compareTextKeys(a.text, b.text);
                if (byValue)
                    return descending ? byValue > 0 : byValue < 0;
            }
        }
        return compareDefault(a, b) < 0;
    });
    std::vector<AircraftListEntry> sorted;
    sorted.reserve(aircraft.size());
    for (const uint32_t position : order)
        sorted.push_back(std::move(aircraft[position]));
    aircraft = std::move(sorted);
}

std::vector<AircraftListEntry> nearbyAircraft(
    const std::vector<AircraftListEntry>& aircraft, const sv::Coordinate2D& location, double range, bool byDistance)
{
    std::vector<std::pair<double, std::size_t>> kept;
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        const double distance = sv::geometryDistance(location, aircraft[i].position);
        if (distance <= range)
            kept.emplace_back(distance, i);
    }
    if (byDistance) {
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<AircraftListEntry> result;
    result.reserve(kept.size());
    for (const auto& [distance, index] : kept)
        result.push_back(aircraft[index]);
    return result;
}

AircraftListSections sections(
    const std::vector<AircraftListEntry>& aircraft, const sv::LocalizedIndexedCollation& collation)
{
    const QStringList& titles = collation.sectionTitles();
    const QStringList& indexTitles = collation.sectionIndexTitles();
    std::vector<std::vector<AircraftListEntry>> buckets(std::size_t(titles.size()));
    for (const AircraftListEntry& entry : aircraft) {
        const int section = collation.sectionForString(entry.fltno);
        if (section >= 0 && section < int(buckets.size()))
            buckets[std::size_t(section)].push_back(entry);
    }
    AircraftListSections result;
    for (std::size_t position = 0; position < buckets.size(); ++position) {
        std::vector<AircraftListEntry>& bucket = buckets[position];
        if (bucket.empty())
            continue;
        std::vector<std::pair<QString, std::size_t>> keys;
        keys.reserve(bucket.size());
        for (std::size_t i = 0; i < bucket.size(); ++i)
            keys.emplace_back(TextOrder::sortKey(bucket[i].fltno), i);
        std::sort(keys.begin(), keys.end(), [&bucket](const auto& a, const auto& b) {
            const bool aMissing = bucket[a.second].fltno.isNull();
            const bool bMissing = bucket[b.second].fltno.isNull();
            if (aMissing != bMissing)
                return aMissing;
            if (const int byNumber = TextOrder::compareKeys(a.first, b.first))
                return byNumber < 0;
            return TextOrder::compareKeys(bucket[a.second].adshex, bucket[b.second].adshex) < 0;
        });
        std::vector<AircraftListEntry> ordered;
        ordered.reserve(bucket.size());
        for (const auto& key : keys)
            ordered.push_back(std::move(bucket[key.second]));
        result.sections.push_back(std::move(ordered));
        const int index = int(position);
        result.indexTitles << (index < indexTitles.size() ? indexTitles.at(index) : titles.at(index));
    }
    return result;
}

QString shownRegistration(const QString& reg)
{
    if (reg == QLatin1String("z.NO-REG") || reg == QLatin1String("zNO-REG"))
        return {};
    return reg;
}

AircraftListRowTexts rowTexts(const AircraftListEntry& entry)
{
    AircraftListRowTexts texts;
    const QString registration = shownRegistration(entry.reg);
    const std::optional<QString> shownReg = present(registration);
    const QString title = firstNonEmptyString(QString(), { present(entry.fltno), shownReg });
    if (!title.isEmpty()) {
        const QString extra
            = joinedNonEmptyStrings(QStringLiteral("/"), QString(), { present(entry.callsign), shownReg });
        texts.row1 = extra.isEmpty() ? title : title + QStringLiteral(" (") + extra + QLatin1Char(')');
    }
    const TARNFlightDataManager& units = TARNFlightDataManager::sharedInstance();
    auto finite = [](double value, const QString& text) { return std::isfinite(value) ? present(text) : std::nullopt; };
    texts.row2 = joinedNonEmptyStrings(QStringLiteral(" · "), QString(),
        { finite(entry.altitude, units.formattedAltitudeWithFeet(entry.altitude)),
            finite(entry.speed, units.formattedSpeedWithKnots(entry.speed)),
            finite(entry.rotation, units.formattedHeadingWithValue(entry.rotation)) });
    texts.row3
        = joinedNonEmptyStrings(QStringLiteral(" · "), QString(), { present(entry.type), present(entry.squawk) });
    texts.row4 = AirportManager::sharedManager().formatRouteString(entry.route, true);
    if (!entry.airlineICAO.isEmpty()) {
        QString base = sv::ServiceConfiguration::shared().flightStatusURL();
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QString address = base + QStringLiteral("/v2/getLogo3x.php?airlineCode=") + entry.airlineICAO
            + QStringLiteral("&requestThumb=1&hex=") + entry.adshex;
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            texts.logoURL = address;
    }
    return texts;
}

QString headerTitle(
    AircraftListType type, const std::optional<QString>& sortKey, const QStringList& indexTitles, int section)
{
    if (type == AircraftListType::nearby) {
        if (!sortKey)
            return sv::localizedString("Nearby aircraft sorted by distance");
        return sv::localizedString("Nearby aircraft sorted by") + QLatin1Char(' ') + *sortKey;
    }
    if (!sortKey)
        return section >= 0 && section < indexTitles.size() ? indexTitles.at(section) : QString();
    return sv::localizedString("Aircraft sorted by") + QLatin1Char(' ') + *sortKey;
}

} // namespace AircraftListModel
