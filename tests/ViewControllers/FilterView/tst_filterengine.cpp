// The filter engine: the test each kind of condition makes, how conditions and filters
// combine, the predicate the marker collection applies, a filter's count and the badge.

#include "FilterTestSupport.h"

#include <Application/TARNCoreDataManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/Image.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace filtertest;

namespace {
QVariantMap plane(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(QString::fromLatin1(key), value);
    return map;
}
} // namespace

class tst_FilterEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<TARNCoreDataManager>(m_dir->path());
        m_quadTree = std::make_unique<TARNQuadTreeManager>(TARNPlaneDataManager::sharedInstance().context());
        m_engine
            = std::make_unique<TARNFilterDataManager>([this] { return m_store->managedObjectContext(); }, *m_quadTree);
    }

    void cleanup()
    {
        m_engine.reset();
        m_quadTree.reset();
        m_store.reset();
        m_dir.reset();
    }

    void conditionOfEachKindTestsItsField_data()
    {
        QTest::addColumn<QVariantMap>("detail");
        QTest::addColumn<QVariantMap>("aircraft");
        QTest::addColumn<bool>("matches");

        const QVariantMap airline = term(0, QStringLiteral("baw"));
        QTest::newRow("airline in flight number")
            << airline << plane({ { "fltno", "BAW123" }, { "callsign", "XYZ" } }) << true;
        QTest::newRow("airline in callsign") << airline << plane({ { "fltno", "" }, { "callsign", "BAW12" } }) << true;
        QTest::newRow("airline in neither")
            << airline << plane({ { "fltno", "BA123" }, { "callsign", "SHT4" } }) << false;
        QTest::newRow("airline, no texts") << airline << plane({}) << false;
        QTest::newRow("type contains term") << term(1, QStringLiteral("b73")) << plane({ { "type", "B738" } }) << true;
        QTest::newRow("type differs") << term(1, QStringLiteral("b73")) << plane({ { "type", "A320" } }) << false;
        QTest::newRow("squawk contains term")
            << term(3, QStringLiteral("77")) << plane({ { "squawk", "7700" } }) << true;
        QTest::newRow("squawk absent") << term(3, QStringLiteral("77")) << plane({}) << false;
        QTest::newRow("term beyond ascii ignores case")
            << term(0, QStringLiteral("zürich")) << plane({ { "callsign", "ZÜRICH1" } }) << true;
        QTest::newRow("empty term matches nothing") << term(0, QString()) << plane({ { "fltno", "BAW1" } }) << false;

        auto airport = [](const char* code, QVariant type) {
            QVariantMap map = term(2, QString::fromLatin1(code));
            if (type.isValid())
                map.insert(QStringLiteral("filterAirportType"), type);
            return map;
        };
        QTest::newRow("inbound at route end") << airport("LHR", 0) << plane({ { "route", "JFK-LHR" } }) << true;
        QTest::newRow("inbound not at start") << airport("LHR", 0) << plane({ { "route", "LHR-JFK" } }) << false;
        QTest::newRow("outbound at route start") << airport("lhr", 1) << plane({ { "route", "LHR-JFK" } }) << true;
        QTest::newRow("outbound not at end") << airport("LHR", 1) << plane({ { "route", "JFK-LHR" } }) << false;
        QTest::newRow("both anywhere") << airport("LHR", 2) << plane({ { "route", "JFK-LHR" } }) << true;
        QTest::newRow("both inside a longer code") << airport("LH", 2) << plane({ { "route", "DUB-LHR" } }) << true;
        QTest::newRow("unknown airport type reads as both")
            << airport("DUB", 5) << plane({ { "route", "DUB-LHR" } }) << true;
        QTest::newRow("absent airport type reads as inbound")
            << airport("DUB", {}) << plane({ { "route", "DUB-LHR" } }) << false;

        QTest::newRow("altitude at lower end") << range(4, 0.5, 1) << plane({ { "altitude", 30000 } }) << true;
        QTest::newRow("altitude below") << range(4, 0.5, 1) << plane({ { "altitude", 29999 } }) << false;
        QTest::newRow("altitude at top of scale") << range(4, 0, 1) << plane({ { "altitude", 60000 } }) << true;
        QTest::newRow("altitude above scale") << range(4, 0, 1) << plane({ { "altitude", 60001 } }) << false;
        QTest::newRow("speed above scale") << range(5, 0, 1) << plane({ { "speed", 701 } }) << false;
        QTest::newRow("speed within a quarter") << range(5, 0.25, 0.5) << plane({ { "speed", 175 } }) << true;
        QTest::newRow("absent limits admit only 0")
            << QVariantMap { { QStringLiteral("filterDetailType"), 4 } } << plane({ { "altitude", 100 } }) << false;

        auto source = [](int mask) {
            return QVariantMap { { QStringLiteral("filterDetailType"), 6 }, { QStringLiteral("filterSource"), mask } };
        };
        QTest::newRow("ADS-B and FAA excluded: ADS-B") << source(3) << plane({ { "visFlag", "0" } }) << false;
        QTest::newRow("ADS-B and FAA excluded: FAA") << source(3) << plane({ { "visFlag", "12" } }) << false;
        QTest::newRow("ADS-B and FAA excluded: MLAT") << source(3) << plane({ { "visFlag", "1" } }) << true;
        QTest::newRow("estimated as 0x50") << source(0x50) << plane({ { "visFlag", "80" } }) << false;
        QTest::newRow("estimated by 0x10 alone") << source(0x10) << plane({ { "visFlag", "80" } }) << false;
        QTest::newRow("estimated by 0x40 alone keeps FLARM") << source(0x40) << plane({ { "visFlag", "11" } }) << true;
        QTest::newRow("every source row off keeps other flags")
            << source(0x5F) << plane({ { "visFlag", "5" } }) << true;
    }

    void conditionOfEachKindTestsItsField()
    {
        QFETCH(QVariantMap, detail);
        QFETCH(QVariantMap, aircraft);
        QFETCH(bool, matches);
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto filter = addFilter(context, QStringLiteral("One"), true, { detail });
        const TARNPlanePredicatePtr predicate = TARNFilterDataManager::predicateForFilter(*filter);
        QVERIFY(predicate);
        QCOMPARE(predicate->evaluate(*makePlane(QStringLiteral("ABC123"), aircraft)), matches);
    }

    void kindsMustAllHoldAndTermsOfAKindAreAlternatives()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        QVariantMap outbound = term(2, QStringLiteral("LHR"));
        outbound.insert(QStringLiteral("filterAirportType"), 1);
        auto filter = addFilter(context, QStringLiteral("Example"), true,
            { range(4, 0.5, 1), range(5, 0, 1),
                { { QStringLiteral("filterDetailType"), 6 }, { QStringLiteral("filterSource"), 0x50 } },
                term(0, QStringLiteral("BAW")), term(0, QStringLiteral("VIR")), outbound,
                { { QStringLiteral("filterDetailType"), 9 }, { QStringLiteral("filterDetail"), "X" } } });
        const TARNPlanePredicatePtr predicate = TARNFilterDataManager::predicateForFilter(*filter);
        QVERIFY(predicate);
        const QString description = predicate->description();
        QVERIFY2(description.contains(QLatin1String("altitude >= 30000.000000 AND altitude <= 60000.000000")),
            qPrintable(description));
        QVERIFY2(
            description.endsWith(QLatin1String(
                "(fltno CONTAINS[c] \"baw\" OR callsign CONTAINS[c] \"baw\" OR fltno CONTAINS[c] \"vir\" OR callsign "
                "CONTAINS[c] \"vir\") AND (route CONTAINS[c] \"lhr-\"))")),
            qPrintable(description));

        const QVariantMap base
            = plane({ { "altitude", 35000 }, { "speed", 450 }, { "route", "LHR-JFK" }, { "visFlag", "0" } });
        auto with = [&](std::initializer_list<std::pair<const char*, QVariant>> changes) {
            QVariantMap fields = base;
            for (const auto& [key, value] : changes)
                fields.insert(QString::fromLatin1(key), value);
            return predicate->evaluate(*makePlane(QStringLiteral("ABC123"), fields));
        };
        QVERIFY(with({ { "fltno", "BAW1" } }));
        QVERIFY(with({ { "callsign", "VIR9" } }));
        QVERIFY(!with({ { "fltno", "DLH4" } }));
        QVERIFY(!with({ { "fltno", "BAW1" }, { "route", "JFK-LHR" } }));
        QVERIFY(!with({ { "fltno", "BAW1" }, { "altitude", 20000 } }));
        QVERIFY(!with({ { "fltno", "BAW1" }, { "visFlag", "80" } }));
    }

    void filterWithoutConditionsHasNoPredicate()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto empty = addFilter(context, QStringLiteral("Empty"), true, {});
        QVERIFY(!TARNFilterDataManager::predicateForFilter(*empty));
        auto unknownOnly = addFilter(context, QStringLiteral("Odd"), true,
            { { { QStringLiteral("filterDetailType"), -1 } },
                { { QStringLiteral("filterDetailType"), 6 }, { QStringLiteral("filterSource"), 0x20 } } });
        QVERIFY(!TARNFilterDataManager::predicateForFilter(*unknownOnly));
    }

    void activeFiltersDecideWhichAircraftTheCollectionKeeps_data()
    {
        QTest::addColumn<QList<bool>>("active");
        QTest::addColumn<QStringList>("passing");
        // Filters: 0 airline BAW, 1 type A3, 2 no conditions.
        QTest::newRow("none active: every aircraft")
            << QList<bool> { false, false, false } << QStringList { "A1", "A2", "A3" };
        QTest::newRow("one active") << QList<bool> { true, false, false } << QStringList { "A1" };
        QTest::newRow("two active: either") << QList<bool> { true, true, false } << QStringList { "A1", "A2" };
        QTest::newRow("only a filter without conditions: none") << QList<bool> { false, false, true } << QStringList {};
        QTest::newRow("empty filter beside another") << QList<bool> { true, false, true } << QStringList { "A1" };
    }

    void activeFiltersDecideWhichAircraftTheCollectionKeeps()
    {
        QFETCH(QList<bool>, active);
        QFETCH(QStringList, passing);
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("BA"), active[0], { term(0, QStringLiteral("BAW")) });
        addFilter(context, QStringLiteral("Airbus"), active[1], { term(1, QStringLiteral("A3")) });
        addFilter(context, QStringLiteral("Nothing"), active[2], {});
        QVERIFY(!m_store->saveContext());
        fill(*m_quadTree,
            { makePlane(QStringLiteral("A1"), plane({ { "fltno", "BAW1" }, { "type", "B744" } })),
                makePlane(QStringLiteral("A2"), plane({ { "fltno", "EZY2" }, { "type", "A320" } })),
                makePlane(QStringLiteral("A3"), plane({ { "fltno", "RYR3" }, { "type", "B738" } })) });

        m_engine->recacheFilters();
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree), passing);
        QCOMPARE(bool(m_engine->predicate()), active.contains(true));
    }

    void failedFetchKeepsTheFiltersInForce()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("BA"), true, { term(0, QStringLiteral("BAW")) });
        QVERIFY(!m_store->saveContext());
        fill(*m_quadTree,
            { makePlane(QStringLiteral("A1"), plane({ { "fltno", "BAW1" } })),
                makePlane(QStringLiteral("A2"), plane({ { "fltno", "EZY2" } })) });
        m_engine->recacheFilters();
        const TARNPlanePredicatePtr before = m_engine->predicate();
        QVERIFY(before);

        {
            // The filter table disappears under the store: every fetch of filters now fails.
            SQLite::Database database(m_store->persistentStoreURL().toStdString(), SQLite::OPEN_READWRITE);
            database.exec("ALTER TABLE ZTARNFILTER RENAME TO ZHIDDEN");
        }
        QVERIFY(!m_engine->filtersIncludingInactive(true));
        QTest::ignoreMessage(QtWarningMsg, "Could not read the stored filters; the map keeps the filters it had");
        m_engine->recacheFilters();
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(m_engine->predicate(), before);
        QCOMPARE(passingHexes(*m_quadTree), QStringList { "A1" });
    }

    void filtersAreListedBySortOrderThenName()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("Zulu"), true, {}, 0);
        addFilter(context, QStringLiteral("Bravo"), false, {}, 1);
        addFilter(context, QStringLiteral("Alpha"), true, {}, 1);
        addFilter(context, QStringLiteral("Never moved"), true, {});
        QVERIFY(!m_store->saveContext());
        auto names = [](const TARNFilterDataManager::Filters& filters) {
            QStringList list;
            for (const auto& filter : filters)
                list << filter->filterName();
            return list;
        };
        QCOMPARE(names(*m_engine->filtersIncludingInactive(true)),
            (QStringList { "Never moved", "Zulu", "Alpha", "Bravo" }));
        QCOMPARE(names(*m_engine->filtersIncludingInactive(false)), (QStringList { "Never moved", "Zulu", "Alpha" }));
        QVERIFY(!TARNFilterDataManager([] { return nullptr; }, *m_quadTree).filtersIncludingInactive(true));
    }

    void countTakesEveryAircraftOnTheMainQueue()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto shown = addFilter(context, QStringLiteral("BA"), true, { term(0, QStringLiteral("BAW")) });
        auto inactive = addFilter(context, QStringLiteral("Easy"), false, { term(0, QStringLiteral("EZY")) });
        auto empty = addFilter(context, QStringLiteral("Empty"), false, {});
        QVERIFY(!m_store->saveContext());
        fill(*m_quadTree,
            { makePlane(QStringLiteral("A1"), plane({ { "fltno", "BAW1" } })),
                makePlane(QStringLiteral("A2"), plane({ { "fltno", "EZY2" } })),
                makePlane(QStringLiteral("A3"), plane({ { "fltno", "EZY3" }, { "visFlag", "12" } })) });
        m_engine->recacheFilters();

        // The inactive filter counts the aircraft the active one hides.
        QMap<QString, int> counts;
        for (const auto& filter : { shown, inactive, empty }) {
            const QString name = filter->filterName();
            m_engine->calculateNumberOfPlanes(*filter, [&counts, name](int count) {
                QVERIFY(QThread::currentThread() == qApp->thread());
                counts.insert(name, count);
            });
        }
        QTRY_COMPARE(counts.size(), 3);
        QCOMPARE(counts.value(QStringLiteral("BA")), 1);
        QCOMPARE(counts.value(QStringLiteral("Easy")), 2);
        QCOMPARE(counts.value(QStringLiteral("Empty")), 0);
    }

    // As after a restart: the filters a previous run stored take effect as soon as the engine
    // is made at launch, without anything else asking it.
    void storedActiveFiltersApplyOnceTheEngineIsMade()
    {
        {
            TARNCoreDataManager previousRun(sv::ApplicationPaths::documents());
            sv::ManagedObjectContext& context = *previousRun.managedObjectContext();
            addFilter(context, QStringLiteral("BA"), true, { term(0, QStringLiteral("BAW")) });
            addFilter(context, QStringLiteral("Easy"), false, { term(0, QStringLiteral("EZY")) });
            QVERIFY(!previousRun.saveContext());
        }
        TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
        fill(quadTree,
            { makePlane(QStringLiteral("A1"), plane({ { "fltno", "BAW1" } })),
                makePlane(QStringLiteral("A2"), plane({ { "fltno", "EZY2" } })) });
        QCOMPARE(passingHexes(quadTree), (QStringList { "A1", "A2" }));
        TARNFilterDataManager& engine = TARNFilterDataManager::sharedInstance();
        QTRY_VERIFY(engine.predicate());
        quadTree.collectionQueue().sync([] {});
        QTRY_COMPARE(passingHexes(quadTree), QStringList { "A1" });
    }

    void badgeCountsActiveFiltersInTheCorner_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("wide");
        QTest::newRow("none: bare template") << 0 << false;
        QTest::newRow("one digit: round") << 3 << false;
        QTest::newRow("two digits: capsule") << 12 << true;
    }

    void badgeCountsActiveFiltersInTheCorner()
    {
        QFETCH(int, active);
        QFETCH(bool, wide);
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        for (int i = 0; i < active; ++i)
            addFilter(context, QStringLiteral("F%1").arg(i), true, { term(0, QStringLiteral("X")) });
        addFilter(context, QStringLiteral("Off"), false, {});
        QVERIFY(!m_store->saveContext());

        QImage icon = m_engine->filterIconWithBadge();
        QVERIFY(!icon.isNull());
        const double scale = icon.devicePixelRatio();
        QCOMPARE(icon.size() / scale, QSize(30, 30));
        if (active == 0) {
            QCOMPARE(sv::renderingMode(icon), sv::ImageRenderingMode::AlwaysTemplate);
            return;
        }
        QCOMPARE(sv::renderingMode(icon), sv::ImageRenderingMode::AlwaysOriginal);
        icon = icon.convertToFormat(QImage::Format_ARGB32);
        auto isBadge = [&](int x, int y) {
            const QColor c = icon.pixelColor(x, y);
            return c.alpha() > 200 && qAbs(c.red() - 253) < 3 && qAbs(c.green() - 99) < 3 && qAbs(c.blue() - 111) < 3;
        };
        // Along the badge's middle row: its first and last red pixels (the white digits lie between).
        const int row = int(23 * scale);
        int first = -1;
        int last = -1;
        for (int x = 0; x < icon.width(); ++x) {
            if (isBadge(x, row)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        QVERIFY(first >= 0);
        QVERIFY(last >= int(29 * scale));
        if (wide)
            QVERIFY2(first < int(15 * scale), qPrintable(QString::number(first)));
        else
            QVERIFY2(first >= int(15 * scale) && first <= int(17 * scale), qPrintable(QString::number(first)));
        // Nothing red above the badge, 14 points high at the bottom.
        for (int x = 0; x < icon.width(); ++x)
            QVERIFY(!isBadge(x, int(15.5 * scale)));
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TARNCoreDataManager> m_store;
    std::unique_ptr<TARNQuadTreeManager> m_quadTree;
    std::unique_ptr<TARNFilterDataManager> m_engine;
};

QTEST_MAIN(tst_FilterEngine)
#include "tst_filterengine.moc"
