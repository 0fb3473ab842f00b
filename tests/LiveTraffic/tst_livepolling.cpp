// A headless live-traffic manager polls the reference service the way the map does and keeps
// the shared marker collection in step with what the service reports.

#include "LiveTrafficTestSupport.h"

#include <ReferenceService/ServiceTestSupport.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSemaphore>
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

// One row of a live reply: aircraft `n` standing (speed 0) at the point, so that its position is
// the row's.
QByteArray liveRow(int n, double latitude, double longitude, int altitude, int64_t mtime)
{
    return QString::asprintf("\"%06X\":[\"B738\",\"AAA-BBB\",null,\"TST%d\",%.5f,%.5f,%d,90,0,%lld,null,null]",
        0xA00000 + n, n, latitude, longitude, altitude, static_cast<long long>(mtime))
        .toLatin1();
}

QByteArray liveReply(const QList<QByteArray>& planeRows, const QList<QByteArray>& faaRows)
{
    return "{\"planes\":{\"0\":{" + planeRows.join(',') + "},\"12\":{" + faaRows.join(',') + "}}}";
}

QString hexOf(int n)
{
    return QString::asprintf("%06X", 0xA00000 + n);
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
    void fullReplyIndexesEachAircraftWhereItsLastRowLeftIt();
    void liveReplyThatLandsAfterAReplayStartedLeavesItsMapEmpty();

private:
    bool waitForLiveData(NotificationRecorder& recorder, int count = 1);

    QTemporaryDir m_root;
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
    // Europe around London and Paris.
    FixedDataSource m_dataSource { sv::CoordinateRegion { { 50.0, 2.0 }, { 8.0, 12.0 } } };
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
    TARNQuadTreeManager::sharedInstance().setFilterPredicate(nullptr);
    TARNPlaneDataManager::sharedInstance().setDataSource(nullptr);
    drainCollection();
}

bool TestLivePolling::waitForLiveData(NotificationRecorder& recorder, int count)
{
    return QTest::qWaitFor(
        [&] { return recorder.liveDataCount() >= count && recorder.names.size() >= 3 * count; }, 20000);
}

void TestLivePolling::fullPollPostsTheThreeNotificationsInOrder()
{
    NotificationRecorder recorder;
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setHasReceivedFullPoll(false);
    manager.performFullPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QCOMPARE(recorder.names,
        QStringList({ QString::fromLatin1(TARNQuadTreeManager::kDidUpdateNotification),
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification),
            QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification) }));
    QCOMPARE(recorder.deltaFlags, QList<bool> { false });
    QVERIFY(manager.hasReceivedFullPoll());

    const auto fetched = refsvctest::fetch(m_network,
        m_service->baseUrl().resolved(QUrl(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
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
    QCOMPARE(recorder.deltaFlags, QList<bool> { true });

    // Ask the service for the same bounds ourselves.
    const sv::MapRect rect = manager.lastDeltaPollMapRect();
    QVERIFY(rect == m_dataSource.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    const sv::Coordinate2D nw = sv::coordinateForMapPoint(rect.origin);
    const sv::Coordinate2D se = sv::coordinateForMapPoint({ rect.maxX(), rect.maxY() });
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
    addMarkers({ std::make_shared<TARNPlane>(
        TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("ZZ0001"), "0", rowAt(10, 10)) });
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
    addMarkers({ std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("ZZ0002"),
                     "0", rowAt(-33.9, 151.2)),
        std::make_shared<TARNFAAPlane>(
            TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("ZZ0003"), "12", rowAt(50.0, 2.0)) });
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
    for (const TARNAnnotationPtr& marker : TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses(
             { QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane") }, false)) {
        auto plane = std::static_pointer_cast<TARNPlane>(marker);
        if (!withFlight && !plane->fltno().isEmpty())
            withFlight = plane;
        if (!callsignOnly && plane->fltno().isEmpty() && !plane->callsign().isEmpty())
            callsignOnly = plane;
    }
    QVERIFY(withFlight);

    manager.setAnnotationIdentifierToSelect(withFlight->adshex(), true);
    manager.setPlaneFltNoToSelect(QStringLiteral("NOPE1"), false);
    // The later request replaced the earlier one and set the pan.
    QVERIFY(manager.annotationIdentifierToSelect().isNull());
    QCOMPARE(manager.planeFltNoToSelect(), QStringLiteral("NOPE1"));
    QCOMPARE(manager.shouldPanToAnnotationOfInterest(), false);
    // Which the renderer selects is its pending-selection step's rule (tested there).
    manager.setAnnotationIdentifierToSelect(QString(), false);
    manager.setPlaneFltNoToSelect(QString(), false);
    QVERIFY(manager.annotationIdentifierToSelect().isNull());
    QVERIFY(manager.planeFltNoToSelect().isNull());

    QCOMPARE(TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(withFlight->fltno()), withFlight);
    if (callsignOnly)
        QCOMPARE(TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(callsignOnly->callsign()),
            callsignOnly);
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
    // A poll is sent at once, if at all: the drain waits for whatever was sent to be taken up.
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
    FixedDataSource panned(sv::CoordinateRegion { { 50.05, 2.05 }, { 8.0, 12.0 } });
    manager.setDataSource(&panned);
    recorder.clear();
    manager.performDeltaPollFollowingMapBoundsChangeIfNecessary();
    drainCollection();
    QCOMPARE(recorder.liveDataCount(), 0);

    // One that pokes out of it polls at once.
    FixedDataSource farAway(sv::CoordinateRegion { { 40.0, -74.0 }, { 4.0, 6.0 } });
    manager.setDataSource(&farAway);
    manager.performDeltaPollFollowingMapBoundsChangeIfNecessary();
    QVERIFY(waitForLiveData(recorder));
    QVERIFY(manager.lastDeltaPollMapRect()
        == farAway.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    manager.setDataSource(&m_dataSource);
}

void TestLivePolling::deltaPollOfAViewWiderThanTheWorldAsksForTheWholeWorld()
{
    // A wide window at the farthest zoom: the world across the view from near its east edge,
    // the padding taking it past a whole turn.
    FixedDataSource whole(sv::CoordinateRegion { { 0, 0 }, { 60, 10 } });
    whole.setRect(sv::mapRectMake(
        sv::kMapWorldWidth * 0.999, sv::kMapWorldHeight * 0.25, sv::kMapWorldWidth, sv::kMapWorldHeight * 0.5));
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setDataSource(&whole);
    NotificationRecorder recorder;
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForLiveData(recorder));
    QCOMPARE(recorder.deltaFlags, QList<bool> { true });
    // The service answered with the aircraft of every longitude.
    const std::set<QString> held = aircraftIdentifiers();
    QVERIFY(held.size() > 100);
    QVERIFY(manager.lastDeltaPollMapRect()
        == whole.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters));
    manager.setDataSource(&m_dataSource);
}

void TestLivePolling::fullReplyIndexesEachAircraftWhereItsLastRowLeftIt()
{
    // Aircraft at 10,000 ft or above pass the filter.
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    quadTree.setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
        [](const TARNAnnotation& marker) { return static_cast<const TARNPlane&>(marker).altitude() >= 10000; }));
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNLiveReplyParser parser;
    const auto apply = [&](const QByteArray& body) {
        QString error;
        const TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
        if (!reply)
            return false;
        manager.handleLivePlaneUpdateWithData(reply, false, false);
        drainCollection();
        return true;
    };
    const auto latitudeOf = [](int n) { return -50.0 + n % 100; };
    const auto longitudeOf = [](int n) { return -170.0 + 3.0 * (n / 100); };

    // The first reply: 400 aircraft under "0" and 20 under the FAA key.
    QList<QByteArray> planes;
    QList<QByteArray> faa;
    for (int n = 0; n < 400; ++n)
        planes << liveRow(n, latitudeOf(n), longitudeOf(n), n % 2 ? 5000 : 30000, 1000);
    for (int n = 400; n < 420; ++n)
        faa << liveRow(n, latitudeOf(n), longitudeOf(n), 30000, 1000);
    QVERIFY(apply(liveReply(planes, faa)));
    QCOMPARE(aircraftIdentifiers().size(), size_t(420));

    // The second, big enough to rebuild the index. Final latitude and altitude by aircraft.
    std::map<QString, std::pair<double, int>> expected;
    planes.clear();
    faa.clear();
    for (int n = 0; n < 300; ++n) {
        // Moved; every third one crosses the filter's line.
        const int altitude = n % 3 ? (n % 2 ? 5000 : 30000) : (n % 2 ? 30000 : 5000);
        planes << liveRow(n, latitudeOf(n) + 0.5, longitudeOf(n), altitude, 2000);
        expected[hexOf(n)] = { latitudeOf(n) + 0.5, altitude };
    }
    for (int n = 300; n < 350; ++n) {
        planes << liveRow(n, latitudeOf(n) + 0.25, longitudeOf(n), 30000, 2000);
        if (n < 340) {
            // Listed again by a newer row under the other key: that row leaves it where it stays.
            const int altitude = n % 2 ? 30000 : 5000;
            faa << liveRow(n, latitudeOf(n) + 0.75, longitudeOf(n), altitude, 2001);
            expected[hexOf(n)] = { latitudeOf(n) + 0.75, altitude };
        } else {
            // Listed again by an older row, which changes nothing: the first row holds.
            faa << liveRow(n, latitudeOf(n) + 0.75, longitudeOf(n), 5000, 1500);
            expected[hexOf(n)] = { latitudeOf(n) + 0.25, 30000 };
        }
    }
    // Listed only by an older row under another key than its own: it leaves, as do 360-399.
    for (int n = 350; n < 360; ++n)
        faa << liveRow(n, latitudeOf(n) + 0.75, longitudeOf(n), 30000, 900);
    for (int n = 400; n < 420; ++n) {
        faa << liveRow(n, latitudeOf(n) - 0.5, longitudeOf(n), 5000, 2000);
        expected[hexOf(n)] = { latitudeOf(n) - 0.5, 5000 };
    }
    for (int n = 420; n < 430; ++n) {
        planes << liveRow(n, latitudeOf(n), longitudeOf(n) + 1, 30000, 2000);
        expected[hexOf(n)] = { latitudeOf(n), 30000 };
    }
    QVERIFY(apply(liveReply(planes, faa)));

    std::set<QString> expectedHexes;
    for (const auto& entry : expected)
        expectedHexes.insert(entry.first);
    QVERIFY(aircraftIdentifiers() == expectedHexes);
    uint32_t passing = 0;
    for (const auto& [hex, final] : expected) {
        const auto plane = std::static_pointer_cast<TARNPlane>(quadTree.fetchAnnotationWithIdentifier(hex));
        QVERIFY(plane);
        QCOMPARE(plane->position().latitude, final.first);
        QCOMPARE(int(plane->altitude()), final.second);
        // The index holds the aircraft at its own point exactly when the filter lets it in.
        const bool passes = final.second >= 10000;
        passing += passes ? 1 : 0;
        const sv::MapPoint point = plane->mapPoint();
        bool found = false;
        for (const TARNAnnotationPtr& marker :
            quadTree.fetchObjectsWithLatLngBounds(sv::mapRectMake(point.x - 1, point.y - 1, 2, 2)))
            found = found || marker == plane;
        QVERIFY2(found == passes, qPrintable(hex));
    }
    QCOMPARE(quadTree.totalPlanes(), passing);
    qsizetype filtered = 0;
    const TARNMarkerCollection filteredCollection = quadTree.fetchAllFilteredObjects();
    for (auto it = filteredCollection.cbegin(); it != filteredCollection.cend(); ++it)
        filtered += it.key() == QLatin1String("TARNAirport") ? 0 : it->size();
    QCOMPARE(uint32_t(filtered), passing);
}

// A live reply taken up as live traffic, whose rows reach the index only after a replay has
// started and emptied the map, puts no live aircraft on the replay's map.
void TestLivePolling::liveReplyThatLandsAfterAReplayStartedLeavesItsMapEmpty()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNLiveReplyParser parser;
    QString error;
    const TARNPlaneSnapshotPtr reply
        = parser.parseLiveReply(liveReply({ liveRow(1, 51.0, 0.0, 30000, 1000) }, {}), &error);
    QVERIFY2(reply, qPrintable(error));
    const bool hadFullPoll = manager.hasReceivedFullPoll();
    // The index is busy while the reply is taken up, so its rows wait for it.
    auto held = std::make_shared<QSemaphore>();
    auto gate = std::make_shared<QSemaphore>();
    TARNQuadTreeManager::sharedInstance().collectionQueue().async([held, gate] {
        held->release();
        gate->acquire();
    });
    const auto restore = qScopeGuard([&] {
        gate->release();
        drainCollection();
        manager.setPlaybackActive(false);
        manager.setHasReceivedFullPoll(hadFullPoll);
    });
    held->acquire();
    manager.setHasReceivedFullPoll(false);
    manager.networkDispatchQueue().async(
        [&manager, reply] { manager.handleLivePlaneUpdateWithData(reply, false, false); });
    // Taken up as live traffic: the reply counts as the full poll, and its rows wait.
    QTRY_VERIFY(manager.hasReceivedFullPoll());
    // A replay starts on a map already emptied.
    manager.setPlaybackActive(true);
    gate->release();
    drainCollection();
    QVERIFY(aircraftIdentifiers().empty());
}

QTEST_GUILESS_MAIN(TestLivePolling)
#include "tst_livepolling.moc"
