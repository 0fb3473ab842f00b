/*
 * Checks how the chart manager turns a JSON catalogue into an ordered list of charts and keeps
 * their on/off state in the user defaults. Each case starts with three charts on a local test
 * server and no stored state; a case that needs other records or stored entries puts them in place
 * before it loads. Loading is asynchronous, so outcome() turns the two callbacks into one number
 * that a test can compare. The server, the service address and the standard defaults are shared by
 * all cases, so whatever one case changes has to be put back by itself or by init().
 */
#include "Platform/Http/TestServer.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/TileOverlay.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bounds are west, south, east, north in degrees, as one string separated by commas.
QByteArray record(const char* name, const char* prefix, int minZoom, int maxZoom, const char* bounds)
{
    // The first arg() call fills %1 and %2 in one pass, address before name, the reverse of the
    // parameter order. Each later call fills the lowest marker left: %3, %4, then %5.
    return QStringLiteral("{\"product_url\":\"%1\",\"product_description\":\"%2\",\"product_metadata\":"
                          "{\"minzoom\":%3,\"maxzoom\":%4,\"bounds\":\"%5\"}}")
        .arg(QLatin1String(prefix), QLatin1String(name))
        .arg(minZoom)
        .arg(maxZoom)
        .arg(QLatin1String(bounds))
        .toUtf8();
}

QStringList namesOf(const QList<TARNChartObjectPtr>& charts)
{
    QStringList names;
    for (const TARNChartObjectPtr& chart : charts)
        names << chart->name();
    return names;
}

// Reads the defaults afresh at each call, so it shows what the manager has written, not what it
// holds in memory.
QVariantList stored()
{
    return sv::UserDefaults::standard().arrayForKey(QStringLiteral("svActiveCharts"));
}

// The shape of one stored chart. Tests use it both to plant a state and to compare the result, so
// an extra key written by the manager would fail the comparison.
QVariantMap entry(const QString& name, int order)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("order"), order } };
}

} // namespace

// The chart catalogue against a real server: records made into charts with their tile layers,
// the stored on/off state and order restored and cleaned, the list's order, and a failed load
// that keeps what the list held.
class TestChartManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;

    // 1 loaded, 0 failed, -1 no answer at all.
    int outcome(TARNChartManager& manager)
    {
        int result = -1;
        manager.getChartsWithSuccess([&] { result = 1; }, [&](const QString&) { result = 0; });
        // Runs the event loop until one of the callbacks has set the result, for at most 10
        // seconds. After a timeout it is still -1, which matches neither a success nor an expected
        // failure.
        QTest::qWaitFor([&] { return result >= 0; }, 10000);
        return result;
    }
    bool load(TARNChartManager& manager) { return outcome(manager) == 1; }

    // The last body served, kept so that a test can bring the good answer back after an error.
    QByteArray m_catalogue;

    // Takes raw JSON texts and not charts, so a test can also serve records that are incomplete or
    // not objects at all.
    void serveCatalogue(const QList<QByteArray>& records)
    {
        QByteArray body = "{\"charts\":[";
        for (qsizetype i = 0; i < records.size(); ++i)
            body += (i ? "," : "") + records[i];
        body += "]}";
        m_catalogue = body;
        // Replaces the reply given before for this path, which is how init() also undoes an error
        // reply left by the case before it.
        m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 200, body });
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
    }

    void init()
    {
        // The standard defaults outlast a single case, so charts switched on by an earlier one
        // would otherwise come back here.
        sv::UserDefaults::standard().removeObject(QStringLiteral("svActiveCharts"));
        // Served out of name order on purpose: Alpha coming first in the list shows that the
        // manager sorted it.
        serveCatalogue({ record("Charlie", "http://t/c/", 2, 8, "-180,-85,180,85"),
            record("Alpha", "http://t/a/", 5, 11, "-10,40,20,60"),
            record("Bravo", "http://t/b/", 3, 7, "-70,40,-5,65") });
    }

    void recordGivesTileLayersWithItsZoomsAndArea()
    {
        TARNChartManager manager;
        QVERIFY(load(manager));
        // No chart is on, so the list is in plain name order and Alpha is first.
        const TARNChartObjectPtr alpha = manager.chartList().first();
        QCOMPARE(alpha->name(), QStringLiteral("Alpha"));
        QCOMPARE(alpha->minZoom(), 5);
        QCOMPARE(alpha->maxZoom(), 11);
        for (const auto& layer : { alpha->overlay(), alpha->tileLayer() }) {
            QCOMPARE(layer->minimumZoom(), 5);
            QCOMPARE(layer->maximumZoom(), 11);
            QCOMPARE(layer->bounds(), alpha->bounds());
        }
        // The north-west corner, and below it the south-east one. Map y grows southwards, so the
        // height east.y - west.y is positive.
        const sv::MapPoint west = sv::mapPointForCoordinate({ 60, -10 });
        const sv::MapPoint east = sv::mapPointForCoordinate({ 40, 20 });
        QCOMPARE(alpha->bounds(), sv::mapRectMake(west.x, west.y, east.x - west.x, east.y - west.y));
        // The centre lies half way between west and east: (-10 + 20) / 2 = 5. The margin allows
        // for rounding in the map projection.
        QVERIFY(std::abs(alpha->coordinate().longitude - 5) < 1e-9);
        QCOMPARE(alpha->overlay()->urlForTile({ 5, 3, 4 }).toString(), QStringLiteral("http://t/a/5/3/4.png"));
        QCOMPARE(alpha->tileLayer()->urlForTile({ 5, 3, 4 }).toString(), QStringLiteral("http://t/a/5/3/4.png"));
        QVERIFY(!alpha->active());
        QCOMPARE(alpha->order(), TARNChartObject::kInactiveOrder);
    }

    void storedStateIsRestoredAndCleaned()
    {
        // "Gone" is not in the catalogue and holds order 0, so dropping it leaves the stored
        // orders starting at 1.
        sv::UserDefaults::standard().setObject(
            QVariantList { entry(QStringLiteral("Gone"), 0), entry(QStringLiteral("Charlie"), 1),
                entry(QStringLiteral("Bravo"), 2) },
            QStringLiteral("svActiveCharts"));
        TARNChartManager manager;
        QVERIFY(load(manager));
        // Active charts come first in their stored order, then the inactive ones. Loading does not
        // renumber: Charlie keeps 1 and Bravo 2.
        QCOMPARE(namesOf(manager.chartList()), (QStringList { "Charlie", "Bravo", "Alpha" }));
        QCOMPARE(namesOf(manager.activeCharts()), (QStringList { "Charlie", "Bravo" }));
        // A chart no longer in the catalogue leaves the stored list.
        QCOMPARE(stored(), (QVariantList { entry(QStringLiteral("Charlie"), 1), entry(QStringLiteral("Bravo"), 2) }));

        manager.chartList()[2]->setActive(true);
        manager.saveActiveCharts();
        // Saving numbers the active charts from 0 by their place in the list, which closes the gap
        // left by "Gone".
        QCOMPARE(stored(),
            (QVariantList { entry(QStringLiteral("Charlie"), 0), entry(QStringLiteral("Bravo"), 1),
                entry(QStringLiteral("Alpha"), 2) }));
        // Alpha moves to the front and Bravo slides to index 2, the chart switched off next. After
        // saving, Alpha is 0, Charlie is 1, and Bravo loses its number.
        manager.mutableChartList().move(2, 0);
        manager.chartList()[2]->setActive(false);
        manager.saveActiveCharts();
        QCOMPARE(stored(), (QVariantList { entry(QStringLiteral("Alpha"), 0), entry(QStringLiteral("Charlie"), 1) }));
        QCOMPARE(manager.chartList()[2]->order(), TARNChartObject::kInactiveOrder);
        QVERIFY(TARNChartManager::hasStoredActiveCharts());

        // The next run finds the same order.
        TARNChartManager next;
        // A second manager shares nothing with the first but the stored defaults, so the order has
        // to come from there.
        QVERIFY(load(next));
        QCOMPARE(namesOf(next.activeCharts()), (QStringList { "Alpha", "Charlie" }));
    }

    void equalOrdersAreSortedByName()
    {
        // Both have order 0, with Charlie stored first, so neither the stored nor the served
        // sequence could give Alpha first. Bravo is inactive and comes after both.
        sv::UserDefaults::standard().setObject(
            QVariantList { entry(QStringLiteral("Charlie"), 0), entry(QStringLiteral("Alpha"), 0) },
            QStringLiteral("svActiveCharts"));
        TARNChartManager manager;
        QVERIFY(load(manager));
        QCOMPARE(namesOf(manager.chartList()), (QStringList { "Alpha", "Charlie", "Bravo" }));
    }

    void reloadKeepsTheObjectsOfUnchangedCharts()
    {
        TARNChartManager manager;
        QVERIFY(load(manager));
        const TARNChartObjectPtr first = manager.chartList().first();
        QVERIFY(load(manager));
        // Compares the pointers, not the contents: a chart rebuilt with equal values would fail.
        QCOMPARE(manager.chartList().first(), first);
    }

    void failedLoadKeepsTheList()
    {
        TARNChartManager manager;
        QVERIFY(load(manager));
        // Nothing listens there: the load fails at once.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        // Kept in a variable so that the address is put back before the result is compared. A
        // failed QCOMPARE leaves the function at once, and later cases would then load from the
        // dead address, which init() does not reset.
        const int result = outcome(manager);
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
        QCOMPARE(result, 0);
        QCOMPARE(manager.chartList().size(), 3);
    }

    void serverErrorCallsTheErrorBlockAndKeepsTheList()
    {
        TARNChartManager manager;
        QVERIFY(load(manager));
        m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 500, "{\"error\":\"down\"}" });
        // A 500 over the cached 200 of the same address: the error block runs, every time.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QCOMPARE(outcome(manager), 0);
            // Each good load in between renews the 200 that the next 500 has to win over, so a
            // stale success passed off as an answer would show up in a later round.
            m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 200, m_catalogue });
            QCOMPARE(outcome(manager), 1);
            m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 500, "{\"error\":\"down\"}" });
        }
        QCOMPARE(manager.chartList().size(), 3);
    }

    void recordsWithoutTilesOrNameAreLeftOut()
    {
        // In turn: no tile address, no name, not an object, and a usable record without zooms or
        // bounds. One bad record must not spoil the rest of the catalogue.
        serveCatalogue({ "{\"product_description\":\"No tiles\"}", "{\"product_url\":\"http://t/x/\"}", "17",
            "{\"product_url\":\"http://t/w/\",\"product_description\":\"World\"}" });
        TARNChartManager manager;
        QVERIFY(load(manager));
        QCOMPARE(namesOf(manager.chartList()), QStringList { "World" });
        // Without bounds in its record, a chart covers the whole world.
        QCOMPARE(manager.chartList().first()->bounds(), sv::mapRectWorld());
    }
};

// Loading needs an event loop but no windows, so a QCoreApplication will do.
QTEST_GUILESS_MAIN(TestChartManager)
#include "tst_chartmanager.moc"
