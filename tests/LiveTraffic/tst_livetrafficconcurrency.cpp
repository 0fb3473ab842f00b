// Live replies are taken up on the networking queue while other threads query regions and
// read the markers they get back. Run under ThreadSanitizer, this must report nothing.

#include "LiveTrafficTestSupport.h"

#include <LiveTraffic/TARNLiveTrafficSettings.h>

#include <ReferenceService/ServiceTestSupport.h>

#include <atomic>
#include <thread>

using namespace livetest;

// Qt and glib are not built with ThreadSanitizer: the wake-up descriptors glib shares between
// threads, and the events handed to QCoreApplication::postEvent, are synchronised inside them
// where the sanitizer cannot see. Nothing of the live-traffic model is suppressed.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libglib-2.0.so.0\n"
           "race:QEvent::type\n";
}

class TestLiveTrafficConcurrency : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pollsApplyWhileOtherThreadsReadMarkers();

private:
    QTemporaryDir m_root;
};

void TestLiveTrafficConcurrency::initTestCase()
{
    QVERIFY(m_root.isValid());
    useTemporaryRoot(m_root);
}

void TestLiveTrafficConcurrency::pollsApplyWhileOtherThreadsReadMarkers()
{
    refsvc::ReferenceService service(refsvctest::fixtureData(), refsvctest::fixtureOptions(2000));
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    manager.setCachedCurrentServerTS(double(refsvctest::fixedNow));
    TARNLiveTrafficSettings::setMovePlanes(true);

    // Bodies of successive polls, full and delta, as the service answers them 15 s apart.
    struct Poll {
        QByteArray body;
        bool delta;
    };
    std::vector<Poll> polls;
    for (int i = 0; i < 12; ++i) {
        service.setFixedTime(refsvctest::fixedNow + 15 * i);
        QUrlQuery query(QStringLiteral("FAA=1&ts=0&background=0"));
        const bool delta = i % 3 != 0;
        if (delta)
            query.addQueryItem(QStringLiteral("bounds"), QStringLiteral("60.0,35.0,30.0,-15.0"));
        polls.push_back({ service.replyTo("GET", QStringLiteral("/APPAPIv5/planeUpdate.php"), query).body, delta });
        QVERIFY(!polls.back().body.isEmpty());
    }

    std::atomic<bool> running { true };
    std::atomic<int> markersRead { 0 };
    const sv::MapRect europe = sv::mapRectForCoordinateRegion({ { 47.5, 7.5 }, { 25.0, 45.0 } });

    // The renderer's frame: region query, then reading and writing marker fields on the
    // collection queue.
    std::thread frames([&] {
        while (running.load()) {
            quadTree.performWithMarkers([&] {
                for (const TARNAnnotationPtr& marker : quadTree.fetchObjectsWithLatLngBounds(europe)) {
                    if (marker->isPlane()) {
                        auto& plane = static_cast<TARNPlane&>(*marker);
                        plane.updatePosition(TARNPlaneDataManager::sharedInstance().context());
                        (void)plane.labelTextContent();
                        (void)plane.callsign().size();
                    }
                    marker->setScreenPoint(QPointF(marker->mapPoint().x / 1e5, marker->mapPoint().y / 1e5));
                    (void)marker->quadWithViewportRect(QRectF(0, 0, 1920, 1080));
                    markersRead.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
    });
    // A screen that only asks where aircraft are, without holding the collection.
    std::thread lists([&] {
        while (running.load()) {
            (void)quadTree.fetchObjectsWithLatLngBounds(europe).size();
            (void)quadTree.totalPlanes();
            (void)quadTree.fetchAllObjects().size();
        }
    });

    NotificationRecorder recorder;
    TARNLiveReplyParser parser;
    for (const Poll& poll : polls) {
        manager.networkDispatchQueue().async([&manager, &parser, poll] {
            QString error;
            if (TARNPlaneSnapshotPtr reply = parser.parseLiveReply(poll.body, &error))
                manager.handleLivePlaneUpdateWithData(reply, poll.delta, false);
        });
        // The main thread ticks meanwhile, as the display link does. The polls are spaced out in
        // time, as the service's are, so that the ticks and the readers meet them half-applied.
        manager.setCachedCurrentServerTS(manager.cachedCurrentServerTS() + 15);
        QTest::qWait(20);
    }
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() == int(polls.size()); }, 30000));
    running.store(false);
    frames.join();
    lists.join();
    drainCollection();

    QVERIFY(markersRead.load() > 0);
    QVERIFY(quadTree.totalPlanes() > 100);
    QCOMPARE(recorder.deltaFlags.count(false), 4);
}

QTEST_GUILESS_MAIN(TestLiveTrafficConcurrency)
#include "tst_livetrafficconcurrency.moc"
