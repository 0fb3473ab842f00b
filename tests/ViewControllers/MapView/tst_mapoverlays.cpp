#include "Platform/Http/TestServer.h"

#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/TileOverlay.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>
#include <ViewControllers/MapView/Data/TARNVolcanoManager.h>
#include <ViewControllers/MapView/TARNGMapViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray record(const char* name, const char* prefix)
{
    return QStringLiteral("{\"product_url\":\"%1\",\"product_description\":\"%2\",\"product_metadata\":"
                          "{\"minzoom\":2,\"maxzoom\":9,\"bounds\":\"-20,40,20,60\"}}")
        .arg(QLatin1String(prefix), QLatin1String(name))
        .toUtf8();
}

const QByteArray kCatalogue = "{\"charts\":[" + record("Airspace", "http://127.0.0.1:9/a/") + ","
    + record("Grid", "http://127.0.0.1:9/g/") + "," + record("Tracks", "http://127.0.0.1:9/t/") + "]}";

const char* kAsh
    = "{\"position\":[],\"VA1\":[{\"lat\":37.7,\"lon\":15.0},{\"lat\":38.0,\"lon\":15.5},{\"lat\":37.5,\"lon\":15.9}]}";

QVariantMap entry(const QString& name, int order)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("order"), order } };
}

} // namespace

// The chart tile overlays and the ash polygons on the two map providers, from a real server:
// charts switched on earlier are laid as soon as a provider is made, the user's first chart lies
// on top, the map label warns while any chart is on, and the ash covers the charts.
class TestMapOverlays : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    TARNMapContainerViewController* m_container = nullptr;

    void open(MapProvider provider)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1024, 768);
        m_container = new TARNMapContainerViewController;
        m_window->setRootViewController(new TARNRootNavigationController(m_container));
        m_container->loadMapWithProvider(provider);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    static void storeActive(const QVariantList& entries)
    {
        sv::UserDefaults::standard().setObject(entries, QStringLiteral("svActiveCharts"));
    }

    QList<std::shared_ptr<sv::TileOverlay>> laidCharts() const
    {
        return m_container->mapVC()->mapView()->tileOverlays();
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        m_server = std::make_unique<TestServer>();
        m_server->on(QStringLiteral("/APPAPIv3/charts/catalogue.php"), TestReply { 200, kCatalogue });
        m_server->on(QStringLiteral("/APPAPIv2/vaa.php"), TestReply { 200, kAsh });
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
    }

    void cleanup() { m_window.reset(); }

    void chartsSwitchedOnEarlierAreLaidWhenAProviderIsMade_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::newRow("platform map") << MapProvider::platform;
        QTest::newRow("vector kit") << MapProvider::vectorKit;
    }

    void chartsSwitchedOnEarlierAreLaidWhenAProviderIsMade()
    {
        QFETCH(MapProvider, provider);
        storeActive({ entry(QStringLiteral("Tracks"), 0), entry(QStringLiteral("Airspace"), 1) });
        open(provider);
        QTRY_COMPARE(laidCharts().size(), 2);
        // The user's first chart lies on top.
        const TARNChartManager& charts = TARNChartManager::sharedInstance();
        QCOMPARE(charts.chartList().first()->name(), QStringLiteral("Tracks"));
        const auto laid = laidCharts();
        const auto top = std::max_element(
            laid.begin(), laid.end(), [](const auto& a, const auto& b) { return a->zIndex() < b->zIndex(); });
        const auto& expected = provider == MapProvider::vectorKit ? charts.chartList().first()->tileLayer()
                                                                  : charts.chartList().first()->overlay();
        QCOMPARE(*top, expected);
        QCOMPARE(m_container->mapLabelView()->messageString().value_or(QString()),
            QStringLiteral("Chart data is degraded and is not suitable for navigation"));

        // Everything off: the overlays and the warning go when the chart screen closes.
        for (const TARNChartObjectPtr& chart : charts.chartList())
            chart->setActive(false);
        TARNChartManager::sharedInstance().saveActiveCharts();
        sv::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kChartsUpdatedNotification));
        QTRY_VERIFY(laidCharts().isEmpty());
        QVERIFY(!m_container->mapLabelView()->messageString());
    }

    void ashAreasAppearOnThePlatformMapAboveTheCharts()
    {
        storeActive({ entry(QStringLiteral("Grid"), 0) });
        open(MapProvider::platform);
        auto* map = qobject_cast<TARNMapKitViewController*>(m_container->mapVC());
        QVERIFY(map);
        QTRY_COMPARE(map->volcanoOverlays().size(), 1);
        QTRY_COMPARE(laidCharts().size(), 1);
        const auto shapes = map->mapView()->shapes();
        QCOMPARE(shapes.size(), 1);
        auto polygon = std::dynamic_pointer_cast<sv::MapPolygon>(shapes.first());
        QVERIFY(polygon);
        QCOMPARE(polygon->points().size(), size_t(3));
        QCOMPARE(polygon->fillColor().alpha(), 128);
        // A new reply replaces the areas on the map.
        TARNVolcanoManager::sharedInstance().parseJSON(QVariantMap {});
        QTRY_VERIFY(map->mapView()->shapes().isEmpty());
    }

    // The platform map shows the user's position whenever it appears, the location button's
    // setting left as it is; the vector kit's map shows it only as that setting asks.
    void thePlatformMapShowsTheDotWhateverTheSetting_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::addColumn<bool>("shown");
        QTest::newRow("platform map") << MapProvider::platform << true;
        QTest::newRow("vector kit") << MapProvider::vectorKit << false;
    }
    void thePlatformMapShowsTheDotWhateverTheSetting()
    {
        QFETCH(MapProvider, provider);
        QFETCH(bool, shown);
        storeActive({});
        TARNSettingsManager::sharedInstance().setValueForSetting(false, QStringLiteral("kShowUserLocation"));
        open(provider);
        QTRY_COMPARE(m_container->mapVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QTRY_COMPARE(m_container->mapVC()->mapView()->showsUserLocation(), shown);
        QVERIFY(!TARNSettingsManager::sharedInstance().showUserLocation());
    }
};

QTEST_MAIN(TestMapOverlays)
#include "tst_mapoverlays.moc"
