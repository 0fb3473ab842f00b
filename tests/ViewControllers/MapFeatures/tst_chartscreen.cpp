#include "Platform/Http/TestServer.h"
#include "Platform/UI/InputSupport.h"
#include "WaitFor.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/TileFetcher.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/MapFeatures/TARNChartViewController.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

namespace {

QByteArray catalogue()
{
    QByteArray body = "{\"charts\":[";
    const char* names[] = { "Bravo", "Alpha", "Charlie" };
    for (int i = 0; i < 3; ++i)
        body += QStringLiteral("%1{\"product_url\":\"http://127.0.0.1:9/%2/\",\"product_description\":\"%2\","
                               "\"product_metadata\":{\"minzoom\":2,\"maxzoom\":8,\"bounds\":\"-10,40,20,60\"}}")
                    .arg(i ? QStringLiteral(",") : QString(), QLatin1String(names[i]))
                    .toUtf8();
    return body + "]}";
}

QVariantList stored()
{
    return UserDefaults::standard().arrayForKey(QStringLiteral("svActiveCharts"));
}

QVariantMap entry(const char* name, int order)
{
    return { { QStringLiteral("name"), QString::fromLatin1(name) }, { QStringLiteral("order"), order } };
}

} // namespace

// The chart list over a real catalogue server: toggles and row taps store the state at once,
// only charts that are on can be dragged into an order, the settings sheet's choices, and the
// one notification that tells the map to redraw when the screen goes.
class TestChartScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TARNChartManager> m_manager;
    std::unique_ptr<Window> m_window;
    TARNChartViewController* m_screen = nullptr;
    int m_updates = 0;
    NotificationObserver m_observer;

    TARNCheckCell* row(int index) const
    {
        return static_cast<TARNCheckCell*>(m_screen->chartTable()->cellForRowAtIndexPath(IndexPath::forRow(index, 0)));
    }
    QStringList titles() const
    {
        QStringList names;
        for (int index = 0; index < m_screen->chartTable()->numberOfRowsInSection(0); ++index)
            names << row(index)->titleLabel()->text();
        return names;
    }
    void dragRow(int from, int rows)
    {
        TARNCheckCell* cell = row(from);
        TableView* table = m_screen->chartTable();
        const QPoint handle = cell->mapTo(table, cell->reorderControlRect().center());
        InputSupport::drag(table, handle, handle + QPoint(0, int(rows * TARNChartViewController::kRowHeight)), 12, 16);
    }

    void flip(int index)
    {
        const bool was = row(index)->toggleButton()->isSelected();
        QTest::mouseClick(row(index)->toggleButton(), Qt::LeftButton);
        QTRY_COMPARE(row(index)->toggleButton()->isSelected(), !was);
    }

private slots:
    void initTestCase()
    {
        ApplicationPaths::setRootForTesting(m_root.path());
        m_server = std::make_unique<TestServer>();
        m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 200, catalogue() });
        QVERIFY(!ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
        m_observer
            = NotificationCenter::defaultCenter().addObserverForName(QString::fromLatin1(kChartsUpdatedNotification),
                nullptr, nullptr, [this](const Notification&) { ++m_updates; });
    }

    void init()
    {
        UserDefaults::standard().removeObject(QStringLiteral("svActiveCharts"));
        m_updates = 0;
        m_window = std::make_unique<Window>();
        m_window->resize(420, 600);
        m_manager = std::make_unique<TARNChartManager>();
        m_screen = new TARNChartViewController(*m_manager);
        auto* root = new ViewController;
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        root->presentViewController(new NavigationController(m_screen), false);
        QTRY_VERIFY(m_screen->chartTable() && m_screen->chartTable()->numberOfRowsInSection(0) == 3);
        QTRY_VERIFY(row(2) && row(2)->isVisible());
    }

    void cleanup()
    {
        m_window.reset();
        m_manager.reset();
    }

    void listShowsTheCatalogueByNameWithTogglesThatStoreAtOnce()
    {
        QCOMPARE(m_screen->title(), QStringLiteral("Charts"));
        QCOMPARE(titles(), (QStringList { "Alpha", "Bravo", "Charlie" }));
        QCOMPARE(m_screen->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        QCOMPARE(m_screen->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("Settings"));
        for (int index = 0; index < 3; ++index)
            QVERIFY(!row(index)->toggleButton()->isSelected());

        flip(1);
        QCOMPARE(stored(), (QVariantList { entry("Bravo", 0) }));
        // A tap on the row itself flips it too.
        QTest::mouseClick(row(2), Qt::LeftButton, {}, row(2)->rect().center());
        QTRY_VERIFY(row(2)->toggleButton()->isSelected());
        QCOMPARE(stored(), (QVariantList { entry("Bravo", 0), entry("Charlie", 1) }));
        flip(1);
        QCOMPARE(stored(), (QVariantList { entry("Charlie", 0) }));
        QCOMPARE(m_updates, 0);
    }

    void chartDraggedAboveAnotherKeepsTheNewOrderAndClosingNotifiesOnce()
    {
        flip(0);
        flip(2);
        QCOMPARE(stored(), (QVariantList { entry("Alpha", 0), entry("Charlie", 1) }));
        dragRow(2, -2);
        QTRY_COMPARE(titles(), (QStringList { "Charlie", "Alpha", "Bravo" }));
        QCOMPARE(stored(), (QVariantList { entry("Charlie", 0), entry("Alpha", 1) }));
        QCOMPARE(m_screen->chartManager().activeCharts().first()->name(), QStringLiteral("Charlie"));

        m_screen->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_VERIFY(!m_window->rootViewController()->presentedViewController());
        QCOMPARE(m_updates, 1);
        QCOMPARE(stored(), (QVariantList { entry("Charlie", 0), entry("Alpha", 1) }));
    }

    void chartThatIsOffCannotBeDragged()
    {
        flip(2);
        dragRow(0, 2);
        // The drag is over: whatever its drop set going on the main queue has run.
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(titles(), (QStringList { "Alpha", "Bravo", "Charlie" }));
        QCOMPARE(stored(), (QVariantList { entry("Charlie", 0) }));
    }

    void settingsDeselectAllSwitchesEveryChartOffAndClearCacheKeepsThem()
    {
        sv::ViewController* accountsOpenedOver = nullptr;
        TARNChartViewController::setAccountManagerPresenter(
            [&accountsOpenedOver](sv::ViewController* over) { accountsOpenedOver = over; });
        flip(0);
        flip(1);
        QCOMPARE(stored().size(), 2);

        // A tile in the cache.
        QAbstractNetworkCache* cache = TileFetcher::network().cache();
        QVERIFY(cache);
        const QUrl tile(QStringLiteral("http://127.0.0.1:9/Alpha/5/16/10.png"));
        QNetworkCacheMetaData meta;
        meta.setUrl(tile);
        meta.setSaveToDisk(true);
        QIODevice* device = cache->prepare(meta);
        QVERIFY(device);
        device->write("png");
        cache->insert(device);
        QVERIFY(cache->metaData(tile).isValid());

        const auto choose = [this](const QString& title) {
            m_screen->navigationItem()->rightBarButtonItem()->trigger();
            AlertController* sheet = nullptr;
            QTRY_VERIFY((sheet = qobject_cast<AlertController*>(m_screen->presentedViewController())));
            QCOMPARE(sheet->preferredStyle(), AlertController::Style::ActionSheet);
            QStringList titles;
            for (const AlertController::Action& action : sheet->actions())
                titles << action.title;
            QCOMPARE(titles, (QStringList { "Cancel", "Clear cache", "Deselect all", "Manage Skyvane ID" }));
            QCOMPARE(sheet->actions().at(1).style, AlertController::ActionStyle::Destructive);
            sheet->triggerAction(int(titles.indexOf(title)));
            QTRY_VERIFY(!m_screen->presentedViewController());
        };

        choose(QStringLiteral("Clear cache"));
        QVERIFY(!cache->metaData(tile).isValid());
        QCOMPARE(stored(), (QVariantList { entry("Alpha", 0), entry("Bravo", 1) }));
        QVERIFY(row(0)->toggleButton()->isSelected());

        choose(QStringLiteral("Deselect all"));
        QCOMPARE(stored(), QVariantList());
        for (int index = 0; index < 3; ++index) {
            QVERIFY(!row(index)->toggleButton()->isSelected());
            QCOMPARE(m_screen->chartManager().chartList().at(index)->order(), TARNChartObject::kInactiveOrder);
        }

        choose(QStringLiteral("Manage Skyvane ID"));
        QCOMPARE(accountsOpenedOver, m_screen);
        TARNChartViewController::setAccountManagerPresenter({});
    }
};

QTEST_MAIN(TestChartScreen)
#include "tst_chartscreen.moc"
