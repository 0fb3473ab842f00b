#include <DataManagers/CoreSpotlightIndexer.h>

#include <DataManagers/AirportManager.h>
#include <DataManagers/DataManagersLogging.h>

#include <Networking/NetworkManager.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Localization.h>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QVariantList>

#include <atomic>

namespace {
QMutex g_mutex;
sv::SearchableIndex* g_index = nullptr;
CoreSpotlightIndexer::Clock g_clock;

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// Calls the caller's callback once at most, whoever reaches it first.
CoreSpotlightIndexer::FetchCallback once(CoreSpotlightIndexer::FetchCallback callback)
{
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [callback = std::move(callback), called](sv::BackgroundFetchResult result) {
        if (callback && !called->exchange(true))
            callback(result);
    };
}
} // namespace

void CoreSpotlightIndexer::setIndexForTesting(sv::SearchableIndex* index)
{
    QMutexLocker lock(&g_mutex);
    g_index = index;
}

void CoreSpotlightIndexer::setClockForTesting(Clock clock)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(clock);
}

sv::SearchableIndex& CoreSpotlightIndexer::index()
{
    QMutexLocker lock(&g_mutex);
    return g_index ? *g_index : sv::SearchableIndex::defaultSearchableIndex();
}

double CoreSpotlightIndexer::now()
{
    Clock clock;
    {
        QMutexLocker lock(&g_mutex);
        clock = g_clock;
    }
    if (clock)
        return clock();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

std::optional<sv::SearchableItem> CoreSpotlightIndexer::itemForFlight(const QVariant& flight)
{
    if (!isDictionary(flight))
        return std::nullopt;
    const QVariantMap fields = flight.toMap();
    const QVariant flightNumber = fields.value(QStringLiteral("flightno"));
    const QVariant callsign = fields.value(QStringLiteral("callsign"));
    if (fields.isEmpty() || !isText(flightNumber) || !isText(callsign))
        return std::nullopt;
    const QString number = flightNumber.toString();
    const QString sign = callsign.toString();

    sv::SearchableItem item;
    item.domainIdentifier = domainIdentifier();
    sv::SearchableItemAttributeSet& attributes = item.attributeSet;
    attributes.contentType = QStringLiteral("public.plain-text");
    attributes.title = sv::stringWithFormat(sv::localizedString("Live Flight - %@"), { number });
    // The callsign is the service's text: it names one path segment, whatever it holds.
    const QString address = sv::ServiceConfiguration::shared().websiteURL() + QStringLiteral("/flight/")
        + QString::fromLatin1(QUrl::toPercentEncoding(sign));
    const QUrl contentURL(address, QUrl::StrictMode);
    if (contentURL.isValid() && !sign.isEmpty()) {
        attributes.contentURL = contentURL;
        item.uniqueIdentifier = contentURL.toString(QUrl::FullyEncoded);
    }
    attributes.keywords = QStringList { number, sign };
    QString description = sv::stringWithFormat(sv::localizedString("%@ is currently in the air"), { number });
    const QVariant route = fields.value(QStringLiteral("route"));
    if (isText(route))
        description += QLatin1Char('\n') + AirportManager::sharedManager().formatRouteString(route.toString(), true);
    attributes.contentDescription = description;
    return item;
}

void CoreSpotlightIndexer::indexMetadata(const QVariantMap& payload, IndexCallback callback)
{
    if (!sv::SearchableIndex::isIndexingAvailable())
        return;
    // The reply is read in full before anything of the index goes: a broken one keeps what
    // the last good one gave.
    const QVariant flights = payload.value(QStringLiteral("activeFlights"));
    bool usable = !payload.isEmpty() && flights.typeId() == QMetaType::QVariantList;
    const QVariantList list = flights.toList();
    for (const QVariant& flight : list)
        usable = usable && isDictionary(flight);
    if (!usable) {
        qCWarning(lcDataManagers)
            << "The active-flights reply holds no list of flights; the search index is left as it was";
        if (callback)
            callback(false);
        return;
    }
    QList<sv::SearchableItem> items;
    for (const QVariant& flight : list)
        if (std::optional<sv::SearchableItem> item = itemForFlight(flight))
            items.append(*item);

    sv::SearchableIndex& target = index();
    bool removed = true;
    target.deleteAllSearchableItems([&removed](const std::optional<QString>& error) {
        if (!error)
            return;
        qCWarning(lcDataManagers).noquote() << "There was an error removing CoreSpotlight indexes: " + *error;
        removed = false;
    });
    if (!removed) {
        if (callback)
            callback(false);
        return;
    }
    bool added = true;
    target.indexSearchableItems(items, [&added](const std::optional<QString>& error) {
        if (!error)
            return;
        qCWarning(lcDataManagers).noquote() << "There was an error adding CoreSpotlight indexes: " + *error;
        added = false;
    });
    if (callback)
        callback(added);
}

void CoreSpotlightIndexer::fetchIndex(bool background, FetchCallback fetchCallback)
{
    FetchCallback report = once(std::move(fetchCallback));
    if (!sv::SearchableIndex::isIndexingAvailable()) {
        report(sv::BackgroundFetchResult::Failed);
        return;
    }
    const QVariant last = sv::UserDefaults::standard().objectForKey(QString::fromLatin1(kLastIndexKey));
    if (sv::isNumber(last) && now() - sv::doubleValue(last) < kMinimumInterval) {
        report(sv::BackgroundFetchResult::Failed);
        return;
    }
    auto completion = [report](const std::shared_ptr<NetworkResponse>& response) {
        const std::optional<QVariant> payload = response ? response->payload() : std::nullopt;
        if (!payload || payload->typeId() != QMetaType::QVariantMap) {
            report(sv::BackgroundFetchResult::Failed);
            return;
        }
        sv::UserDefaults& defaults = sv::UserDefaults::standard();
        defaults.setDouble(now(), QString::fromLatin1(kLastIndexKey));
        defaults.synchronize();
        const QVariantMap dictionary = payload->toMap();
        sv::DispatchQueue::global().async([dictionary, report] {
            indexMetadata(dictionary, [report](bool indexed) {
                report(indexed ? sv::BackgroundFetchResult::NewData : sv::BackgroundFetchResult::Failed);
            });
        });
    };
    const QString url = sv::ServiceConfiguration::shared().webAPIURL();
    const QVariantMap parameters { { QStringLiteral("r"), QStringLiteral("spotlight") } };
    NetworkManager& network = NetworkManager::sharedManager();
    if (background)
        network.performBackgroundDownload(url, parameters, completion);
    else
        network.performFetch(url, parameters, network.defaultSession(), &network.defaultQueue(), completion);
}
