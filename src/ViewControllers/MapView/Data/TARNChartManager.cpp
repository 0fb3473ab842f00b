#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <ViewControllers/MapView/Data/TARNFreshRequest.h>

#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/TileFetcher.h>

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCharts, "skyvane.mapscreen.charts")

namespace {

const QString kActiveChartsKey = QStringLiteral("svActiveCharts");
const QString kNameKey = QStringLiteral("name");
const QString kOrderKey = QStringLiteral("order");

QVariantList catalogueRecords(const QVariant& reply)
{
    if (reply.typeId() == QMetaType::QVariantList)
        return reply.toList();
    return reply.toMap().value(QStringLiteral("charts")).toList();
}

} // namespace

TARNChartManager& TARNChartManager::sharedInstance()
{
    static TARNChartManager manager;
    return manager;
}

TARNChartManager::TARNChartManager() = default;
TARNChartManager::~TARNChartManager() = default;

QList<TARNChartObjectPtr> TARNChartManager::activeCharts() const
{
    QList<TARNChartObjectPtr> active;
    std::copy_if(m_chartList.begin(), m_chartList.end(), std::back_inserter(active),
        [](const TARNChartObjectPtr& chart) { return chart->active(); });
    return active;
}

void TARNChartManager::getChartsWithSuccess(std::function<void()> success, std::function<void(const QString&)> failure)
{
    if (!m_network)
        m_network = std::make_unique<sv::HTTPRequestOperationManager>();
    QString base = sv::ServiceConfiguration::shared().appAPIBaseURL();
    if (!base.endsWith(u'/'))
        base += u'/';
    (void)getFresh(
        *m_network, QUrl(base + QStringLiteral("APPAPIv3/charts/catalogue.php"), QUrl::StrictMode),
        [this, success = std::move(success)](const auto&, const QVariant& reply) {
            applyCatalogue(reply);
            if (success)
                success();
        },
        [failure = std::move(failure)](const auto&, const sv::Error& error) {
            qCWarning(lcCharts) << error.localizedDescription;
            if (failure)
                failure(error.localizedDescription);
        });
}

void TARNChartManager::applyCatalogue(const QVariant& reply)
{
    // Charts already known keep their objects (and so the tiles their layers hold).
    QHash<QString, TARNChartObjectPtr> known;
    for (const TARNChartObjectPtr& chart : std::as_const(m_chartList))
        known.insert(chart->name() + u'\n' + chart->url(), chart);

    QList<TARNChartObjectPtr> charts;
    QSet<QString> names;
    for (const QVariant& element : catalogueRecords(reply)) {
        TARNChartObjectPtr chart = TARNChartObject::fromRecord(element.toMap());
        if (!chart || names.contains(chart->name()))
            continue;
        const TARNChartObjectPtr same = known.value(chart->name() + u'\n' + chart->url());
        if (same && same->minZoom() == chart->minZoom() && same->maxZoom() == chart->maxZoom()
            && same->bounds() == chart->bounds())
            chart = same;
        names.insert(chart->name());
        charts.append(chart);
    }

    QHash<QString, int> stored;
    for (const QVariant& entry : sv::UserDefaults::standard().arrayForKey(kActiveChartsKey)) {
        const QVariantMap item = entry.toMap();
        const QString name = sv::stringValue(item.value(kNameKey));
        if (!name.isEmpty())
            stored.insert(name, int(sv::integerValue(item.value(kOrderKey))));
    }
    QVariantList kept;
    for (const TARNChartObjectPtr& chart : std::as_const(charts)) {
        const auto it = stored.constFind(chart->name());
        chart->setActive(it != stored.constEnd());
        chart->setOrder(chart->active() ? *it : TARNChartObject::kInactiveOrder);
        if (chart->active())
            kept.append(QVariantMap { { kNameKey, chart->name() }, { kOrderKey, chart->order() } });
    }
    std::stable_sort(charts.begin(), charts.end(), [](const TARNChartObjectPtr& a, const TARNChartObjectPtr& b) {
        if (a->order() != b->order())
            return a->order() < b->order();
        return a->name() < b->name();
    });
    std::sort(kept.begin(), kept.end(), [](const QVariant& a, const QVariant& b) {
        return sv::integerValue(a.toMap().value(kOrderKey)) < sv::integerValue(b.toMap().value(kOrderKey));
    });
    sv::UserDefaults::standard().setObject(kept, kActiveChartsKey);
    sv::UserDefaults::standard().synchronize();
    m_chartList = charts;
}

void TARNChartManager::saveActiveCharts()
{
    QVariantList entries;
    int order = 0;
    for (const TARNChartObjectPtr& chart : std::as_const(m_chartList)) {
        if (chart->active()) {
            chart->setOrder(order);
            entries.append(QVariantMap { { kNameKey, chart->name() }, { kOrderKey, order } });
            ++order;
        } else {
            chart->setOrder(TARNChartObject::kInactiveOrder);
        }
    }
    sv::UserDefaults::standard().setObject(entries, kActiveChartsKey);
    sv::UserDefaults::standard().synchronize();
}

bool TARNChartManager::hasStoredActiveCharts()
{
    return !sv::UserDefaults::standard().arrayForKey(kActiveChartsKey).isEmpty();
}

void TARNChartManager::clearCache()
{
    sv::TileFetcher::clearTileCache();
}
