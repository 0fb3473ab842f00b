// A headless live-traffic manager polls the reference service the way the map does and keeps
// the shared marker collection in step with what the service reports.

#include "LiveTrafficTestSupport.h"

#include <ReferenceService/ServiceTestSupport.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>

using namespace livetest;

namespace {

std::set<QString> hexesOf(const QJsonDocument& reply)
{
    std::set<QString> hexes;
    const QJsonObject planes = reply.object().value(QStringLiteral("planes")).toObject();
    for (auto flag = planes.begin(); flag != planes.end(); ++flag) {
        const QJsonObject aircraft = flag.value().toObject();
        for (auto it = aircraft.begin(); it != aircraft.end(); ++it)
            hexes.insert(it.key());
    }
    return hexes;
}

} // namespace

class TestLivePolling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullPollPostsTheThreeNotificationsInOrder();
    void deltaPollHoldsTheAircraftOfTheRegion();
    void fullPollRemovesAircraftThatLeft();
    void deltaPollNeverRemoves();
    void pendingSelectionFindsByIdentifierAndFlightNumber();
    void noDataSourceSendsNoDeltaPollAndKeepsTheLastRect();
    void panOutOfThePolledAreaSendsADeltaPoll();
    void deltaPollOfAViewWiderThanTheWorldAsksForTheWholeWorld();

private:
    bool waitForLiveData(NotificationRecorder& recorder, int count = 1);

    QTemporaryDir m_root;
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
    // Europe around London and Paris.
    FixedDataSource m_dataSource{sv::CoordinateRegion{{50.0, 2.0}, {8.0, 12.0}}};
};

void TestLivePolling::initTestCase()
{
    QVERIFY(m_root.isValid());
    useTemporaryRoot(m_root);
    m_service = std::make_unique<refsvc::ReferenceService>(refsvctest::fixtureData(), refsvctest::fixtureOptions());
    QVERIFY(m_service->listen());
    TARNPlaneDataManager::sharedInstance().setApplicationAPIBaseURL(m_service->baseUrl());
}

void TestLivePolling::init()
{
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    TARNPlaneDataManager::sharedInstance().setDataSource(&m_dataSource);
    drainCollection();
}

void TestLivePolling::cleanup()
{
    TARNPlaneDataManager::sharedInstance().setDataSource(nullptr);
    drainCollection();
}

bool TestLivePolling::waitForLiveData(NotificationRecorder& recorder, int count)
{
    return QTest::qWaitFor([&] { return recorder.liveDataCount() >= count && recorder.names.size() >= 3 * count; }, 20000);
}

void TestLivePolling::fullPollPostsTheThreeNotificationsInOrder()
{
    NotificationRecorder recorder;
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setHasReceivedFullPoll(false);
    manager.performFullPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QCOMPARE(recorder.names,
             QStringList({QString::fromLatin1(TARNQuadTreeManager::kDidUpdateNotification),
                          QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification),
                          QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification)}));
    QCOMPARE(recorder.deltaFlags, QList<bool>{false});
    QVERIFY(manager.hasReceivedFullPoll());

    const auto fetched = refsvctest::fetch(m_network, m_service->baseUrl().resolved(QUrl(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
    QCOMPARE(fetched.status, 200);
    const std::set<QString> expected = hexesOf(fetched.json());
    QVERIFY(expected.size() > 100);
    QVERIFY(aircraftIdentifiers() == expected);
    QCOMPARE(TARNQuadTreeManager::sharedInstance().totalPlanes(), uint32_t(expected.size()));
    // The reply's server time now keeps the clock: the service's clock stands still.
    QVERIFY(std::abs(manager.currentServerTS() - double(refsvctest::fixedNow)) < 2.0);
}

void TestLivePolling::deltaPollHoldsTheAircraftOfTheRegion()
{
    NotificationRecorder recorder;
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QCOMPARE(recorder.deltaFlags, QList<bool>{true});

    // Ask the service for the same bounds ourselves.
    const sv::MapRect rect = manager.lastDeltaPollMapRect();
    QVERIFY(rect == m_dataSource.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    const sv::Coordinate2D nw = sv::coordinateForMapPoint(rect.origin);
    const sv::Coordinate2D se = sv::coordinateForMapPoint({rect.maxX(), rect.maxY()});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("FAA"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("ts"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("bounds"),
                       QString::asprintf("%f,%f,%f,%f", nw.latitude, se.latitude, se.longitude, nw.longitude));
    query.addQueryItem(QStringLiteral("background"), QStringLiteral("0"));
    QUrl url = m_service->baseUrl().resolved(QUrl(QStringLiteral("APPAPIv5/planeUpdate.php")));
    url.setQuery(query);
    const auto fetched = refsvctest::fetch(m_network, url);
    QCOMPARE(fetched.status, 200);
    const std::set<QString> expected = hexesOf(fetched.json());
    QVERIFY(!expected.empty());
    QVERIFY(aircraftIdentifiers() == expected);
    for (const QString& hex : expected) {
        const TARNAnnotationPtr marker = TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(hex);
        QVERIFY(marker);
        QVERIFY(marker->isPlane());
    }
}

void TestLivePolling::fullPollRemovesAircraftThatLeft()
{
    addMarkers({std::make_shared<TARNPlane>(QStringLiteral("ZZ0001"), "0", rowAt(10, 10))});
    QVERIFY(aircraftIdentifiers().count(QStringLiteral("ZZ0001")));
    NotificationRecorder recorder;
    TARNPlaneDataManager::sharedInstance().performFullPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QVERIFY(!aircraftIdentifiers().count(QStringLiteral("ZZ0001")));
    QVERIFY(aircraftIdentifiers().size() > 100);
}

void TestLivePolling::deltaPollNeverRemoves()
{
    // An aircraft far outside the polled region, and one the service does not know at all.
    addMarkers({std::make_shared<TARNPlane>(QStringLiteral("ZZ0002"), "0", rowAt(-33.9, 151.2)),
                std::make_shared<TARNFAAPlane>(QStringLiteral("ZZ0003"), "12", rowAt(50.0, 2.0))});
    NotificationRecorder recorder;
    TARNPlaneDataManager::sharedInstance().performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    const std::set<QString> held = aircraftIdentifiers();
    QVERIFY(held.count(QStringLiteral("ZZ0002")));
    QVERIFY(held.count(QStringLiteral("ZZ0003")));
    QVERIFY(held.size() > 2);
}

void TestLivePolling::pendingSelectionFindsByIdentifierAndFlightNumber()
{
    NotificationRecorder recorder;
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.performFullPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));

    // Pick an aircraft with a flight number and one that has only a callsign.
    std::shared_ptr<TARNPlane> withFlight;
    std::shared_ptr<TARNPlane> callsignOnly;
    for (const TARNAnnotationPtr& marker :
         TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses({QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane")}, false)) {
        auto plane = std::static_pointer_cast<TARNPlane>(marker);
        if (!withFlight && !plane->fltno().isEmpty())
            withFlight = plane;
        if (!callsignOnly && plane->fltno().isEmpty() && !plane->callsign().isEmpty())
            callsignOnly = plane;
    }
    QVERIFY(withFlight);

    manager.setAnnotationIdentifierToSelect(withFlight->adshex(), true);
    manager.setPlaneFltNoToSelect(QStringLiteral("NOPE1"), false);
    QCOMPARE(manager.annotationIdentifierToSelect(), withFlight->adshex());
    QCOMPARE(manager.shouldPanToAnnotationOfInterest(), false); // the later request set the pan
    // Which of the two the renderer selects is its pending-selection step's rule (tested there).
    manager.setAnnotationIdentifierToSelect(QString(), false);
    manager.setPlaneFltNoToSelect(QString(), false);
    QVERIFY(manager.annotationIdentifierToSelect().isNull());
    QVERIFY(manager.planeFltNoToSelect().isNull());

    QCOMPARE(TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(withFlight->fltno()), withFlight);
    if (callsignOnly)
        QCOMPARE(TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(callsignOnly->callsign()), callsignOnly);
    QVERIFY(!TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(QStringLiteral("NOPE1")));
}

void TestLivePolling::noDataSourceSendsNoDeltaPollAndKeepsTheLastRect()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    NotificationRecorder recorder;
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    const sv::MapRect polled = manager.lastDeltaPollMapRect();

    manager.setDataSource(nullptr);
    recorder.clear();
    manager.performDeltaPollInBackground(false);
    manager.performDeltaPollFollowingMapBoundsChangeIfNecessary();
    QTest::qWait(300);
    drainCollection();
    QCOMPARE(recorder.liveDataCount(), 0);
    QVERIFY(manager.lastDeltaPollMapRect() == polled);
}

void TestLivePolling::panOutOfThePolledAreaSendsADeltaPoll()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    NotificationRecorder recorder;
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));

    // A pan that stays inside the padded rect sends nothing.
    FixedDataSource panned(sv::CoordinateRegion{{50.05, 2.05}, {8.0, 12.0}});
    manager.setDataSource(&panned);
    recorder.clear();
    manager.performDeltaPollFollowingMapBoundsChangeIfNecessary();
    QTest::qWait(300);
    QCOMPARE(recorder.liveDataCount(), 0);

    // One that pokes out of it polls at once.
    FixedDataSource farAway(sv::CoordinateRegion{{40.0, -74.0}, {4.0, 6.0}});
    manager.setDataSource(&farAway);
    manager.performDeltaPollFollowingMapBoundsChangeIfNecessary();
    QVERIFY(waitForLiveData(recorder));
    QVERIFY(manager.lastDeltaPollMapRect() == farAway.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    manager.setDataSource(&m_dataSource);
}

void TestLivePolling::deltaPollOfAViewWiderThanTheWorldAsksForTheWholeWorld()
{
    // A wide window at the farthest zoom: the world across the view from near its east edge,
    // the padding taking it past a whole turn.
    FixedDataSource whole(sv::CoordinateRegion{{0, 0}, {60, 10}});
    whole.setRect(sv::mapRectMake(sv::kMapWorldWidth * 0.999, sv::kMapWorldHeight * 0.25, sv::kMapWorldWidth,
                                  sv::kMapWorldHeight * 0.5));
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setDataSource(&whole);
    NotificationRecorder recorder;
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QCOMPARE(recorder.deltaFlags, QList<bool>{true});
    // The service answered with the aircraft of every longitude.
    const std::set<QString> held = aircraftIdentifiers();
    QVERIFY(held.size() > 100);
    QVERIFY(manager.lastDeltaPollMapRect() == whole.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    manager.setDataSource(&m_dataSource);
}

QTEST_GUILESS_MAIN(TestLivePolling)
#include "tst_livepolling.moc"
