#include "Platform/Http/TestServer.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapShapes.h>
#include <ViewControllers/MapView/Data/TARNVolcanoManager.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

QVariant json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).toVariant();
}

const char* kTwoAreas
    = "{\"position\":[{\"name\":\"Etna\",\"lat\":37.7,\"lon\":15.0}],"
      "\"VA1-ETNA\":[{\"lat\":37.7,\"lon\":15.0},{\"lat\":38.0,\"lon\":15.5},{\"lat\":37.5,\"lon\":15.9}],"
      "\"VA2-FUEGO\":[{\"lat\":14.4,\"lon\":-90.8},{\"lat\":14.6,\"lon\":-90.5},"
      "{\"lat\":14.2,\"lon\":-90.1},{\"lat\":14.1,\"lon\":-90.7}]}";

} // namespace

// The ash areas: one polygon per area of the reply (never the "position" member), a ring across
// the 180th meridian kept whole, and how often the map's checks ask the service again.
class TestVolcanoManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;
    int m_posts = 0;
    sv::NotificationObserver m_observer;

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        m_server = std::make_unique<TestServer>();
        m_server->on(QStringLiteral("/APPAPIv2/vaa.php"), TestReply { 200, kTwoAreas });
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
        m_observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(kVolcanoOverlayChangeNotification), nullptr, nullptr,
            [this](const sv::Notification&) { ++m_posts; });
    }

    void eachAreaButThePositionsIsOnePolygon()
    {
        TARNVolcanoManager manager;
        manager.setClock([] { return 1000.0; });
        m_posts = 0;
        manager.parseJSON(json(kTwoAreas));
        QCOMPARE(manager.polyArray().size(), 2);
        QList<size_t> sizes;
        for (const auto& polygon : manager.polyArray())
            sizes << polygon->points().size();
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<size_t> { 3, 4 }));
        QCOMPARE(manager.lastUpdate(), 1000.0);
        QCOMPARE(m_posts, 1);

        manager.parseJSON(json("{\"VA1\":[]}"));
        QCOMPARE(manager.polyArray().size(), 1);
        QVERIFY(manager.polyArray().first()->points().empty());
        manager.parseJSON(json("{\"position\":[]}"));
        QVERIFY(manager.polyArray().isEmpty());
    }

    void areaAcrossTheAntimeridianStaysInOnePiece()
    {
        TARNVolcanoManager manager;
        manager.parseJSON(
            json("{\"VA\":[{\"lat\":55,\"lon\":179},{\"lat\":56,\"lon\":-179},{\"lat\":54,\"lon\":-178}]}"));
        const auto& points = manager.polyArray().first()->points();
        QVERIFY(points[1].x > points[0].x);
        QVERIFY(points[1].x > sv::kMapWorldWidth);
        QVERIFY(manager.polyArray().first()->boundingMapRect().size.width < sv::kMapWorldWidth / 100);
    }

    void checksPollAtOnceWithoutAreasAndOnlyEveryTenMinutesWithThem()
    {
        TARNVolcanoManager manager;
        double now = 50000;
        manager.setClock([&now] { return now; });
        m_posts = 0;
        manager.checkforOverlay();
        QCOMPARE(manager.pollsSent(), 1);
        QVERIFY(QTest::qWaitFor([&] { return manager.polyArray().size() == 2; }, 10000));
        QCOMPARE(m_posts, 1);

        now += 5 * 60;
        manager.checkforOverlay();
        QCOMPARE(m_posts, 2);
        QCOMPARE(manager.pollsSent(), 1);

        now += 6 * 60;
        manager.checkforOverlay();
        QCOMPARE(m_posts, 3);
        QCOMPARE(manager.pollsSent(), 2);
        QVERIFY(QTest::qWaitFor([&] { return m_posts == 4; }, 10000));
    }

    void failedPollChangesNothing()
    {
        TARNVolcanoManager manager;
        manager.parseJSON(json(kTwoAreas));
        m_server->on(QStringLiteral("/APPAPIv2/vaa.php"), TestReply { 503, "busy" });
        const int hits = m_server->hits(QStringLiteral("/APPAPIv2/vaa.php"));
        manager.pollForOverlay();
        QVERIFY(QTest::qWaitFor([&] { return m_server->hits(QStringLiteral("/APPAPIv2/vaa.php")) > hits; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return manager.pollsAnswered() == manager.pollsSent(); }, 10000));
        QCOMPARE(manager.polyArray().size(), 2);
        m_server->on(QStringLiteral("/APPAPIv2/vaa.php"), TestReply { 200, kTwoAreas });
    }
};

QTEST_GUILESS_MAIN(TestVolcanoManager)
#include "tst_volcanomanager.moc"
