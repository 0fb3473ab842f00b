// Replaying past traffic from the reference service's 300-second chunks: the clock runs at the
// chosen speed, stops at each snapshot, and playback ends at the last whole 300 s of server time.

#include "LiveTrafficTestSupport.h"

#include <LiveTraffic/TARNMapScreenServices.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <Platform/Foundation/MediaTime.h>

#include <ReferenceService/ServiceTestSupport.h>

#include <QScopeGuard>

using namespace livetest;

namespace {

// Stands in for the map screen and keeps what the playback code tells it, so the tests can read it
// back. Flags and dates hold the latest call, while hides are counted and gaps are appended.
class RecordingMapScreen : public TARNMapScreenServices {
public:
    void setShowLoadingActivityIndicator(bool show) override { indicator = show; }
    void startPlaybackWithDate(const QDateTime& date) override { startedAt = date; }
    void hidePlaybackControls() override { ++hidden; }
    void showCoverageGapAlert(const QString& adshex, double timestamp) override { gaps.append({ adshex, timestamp }); }

    bool indicator = false;
    // A counter rather than a flag: the tests compare it before and after a step, so a second hide
    // for the same stop would show up as a wrong number.
    int hidden = 0;
    QDateTime startedAt;
    QList<QPair<QString, double>> gaps;
};

// The map's selection, and nothing of its drawing.
class MapSelection : public TARNRendererServices {
public:
    // The lookups and images answer with nothing, since the test that installs this class reads
    // just the selection.
    QString markerLookupFull(const QString&) const override { return {}; }
    QString markerLookupShort(const QString&) const override { return {}; }
    std::optional<TARNAtlasEntry> annotationAtlasEntry(const QString&) const override { return std::nullopt; }
    QImage fetchAirlineLogoImage(const QString&, const QString&) override { return {}; }
    std::shared_ptr<TARNAnnotation> selectedAnnotation() const override { return selected; }
    void setSelectedAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override { selected = annotation; }
    void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override { selected = annotation; }

    // Shared ownership keeps the selected marker alive here even after the collection lets go of
    // it.
    std::shared_ptr<TARNAnnotation> selected;
};

// One tick that saw `seconds` of device time pass.
// Ticks as if `seconds` had passed since the last tick; answers the time the tick really
// counted, which a loaded machine makes a little longer.
double tick(double seconds)
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // Backdating the last tick takes the place of sleeping. Time that really passed between two
    // calls of tick() is not counted, because the previous tick's time is overwritten here.
    const double previousTick = sv::currentUnixTime() - seconds;
    manager.setLastTimerUpdateTS(previousTick);
    manager.updateTimer();
    // updateTimer() reads the clock itself and stores that reading, so the difference is `seconds`
    // plus the delay since the line that computed previousTick.
    return manager.lastTimerUpdateTS() - previousTick;
}

} // namespace

// The slots share the one TARNPlaneDataManager and the one marker collection, and Qt Test runs
// them in the order declared here. Several start from the clock, speed or loaded snapshots that
// the slot before left behind, so moving one or running it alone changes its starting point.
class TestPlayback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstChunkStartsTheClockAtItsFirstSnapshot();
    void clockRunsAtThePlaybackSpeed();
    void pausedClockStandsStill();
    void playbackStopsAtTheLastWholeChunkOfServerTime();
    void stopBringsLiveTrafficBack();
    void reachingLiveTimeAsksAgainForTheReplayedAircraftItself_data();
    void reachingLiveTimeAsksAgainForTheReplayedAircraftItself();
    void aircraftMissingFromTheNextSnapshotStaysUntilItIsGone();

private:
    QTemporaryDir m_root;
    std::unique_ptr<refsvc::ReferenceService> m_service;
    RecordingMapScreen m_screen;
    // One hour before the service's fixed time, cut to a whole minute by the integer division. A
    // fixed time of 10000 gives 166 * 60 - 3600 = 6360. The comparisons with snapshot keys and 60
    // s steps below rely on this being a whole number.
    const double m_start = double((refsvctest::fixedNow / 60) * 60 - 3600);
};

void TestPlayback::initTestCase()
{
    QVERIFY(m_root.isValid());
    useTemporaryRoot(m_root);
    m_service = std::make_unique<refsvc::ReferenceService>(refsvctest::fixtureData(), refsvctest::fixtureOptions());
    // Listening comes before the base URL is handed to the manager below, which sends the requests
    // to this service.
    QVERIFY(m_service->listen());
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setApplicationAPIBaseURL(m_service->baseUrl());
    // The device keeps the service's clock, as after its first reply.
    manager.setServerTimeDiff(std::trunc(sv::currentUnixTime() - double(refsvctest::fixedNow)));
    TARNMapScreenServices::install(&m_screen);
}

void TestPlayback::cleanupTestCase()
{
    // Playback is stopped and pending collection work drained while the screen is still installed.
    // The pointer is withdrawn last, before m_screen is destroyed with the test object.
    TARNPlaneDataManager::sharedInstance().stopPlayback();
    drainCollection();
    TARNMapScreenServices::install(nullptr);
}

void TestPlayback::firstChunkStartsTheClockAtItsFirstSnapshot()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    NotificationRecorder recorder;
    manager.setPlaybackSpeed(1);
    // The 0.9 s must be dropped: the clock starts at m_start itself, the key of the first
    // snapshot.
    manager.startPlaybackWithTimestamp(m_start + 0.9);
    QVERIFY(manager.playbackActive());
    QCOMPARE(manager.playbackCurrentTS(), m_start);
    // A new start leaves nothing of an earlier playback's clock behind.
    QCOMPARE(manager.playbackStartTS(), m_start);
    QCOMPARE(manager.playbackTargetTS(), m_start);
    // Waiting for the first chunk: the clock stands and the indicator spins.
    tick(1.0);
    QCOMPARE(manager.playbackCurrentTS(), m_start);
    QVERIFY(m_screen.indicator);

    // qWaitFor keeps the event loop running, so the reply can arrive and be processed while the
    // test waits.
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() >= 1; }, 20000));
    QCOMPARE(recorder.deltaFlags.first(), false);
    QCOMPARE(manager.playbackCurrentTS(), m_start);
    QCOMPARE(manager.playbackStartTS(), m_start);
    QCOMPARE(manager.playbackTargetTS(), m_start + 60);
    const std::vector<int64_t> keys = manager.playbackDataKeys();
    // With snapshots 60 s apart, one 300 s chunk holds five: m_start, then +60, +120, +180 and
    // +240.
    QCOMPARE(keys.size(), size_t(5));
    QCOMPARE(keys.front(), int64_t(m_start));

    // Every aircraft is a playback marker that knows where it will be next.
    const auto planes = TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses(
        { QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane"), QStringLiteral("TARNSantaPlane") }, false);
    // Also keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(planes.size() > 100);
    int withTarget = 0;
    // A QVERIFY that fails inside the lambda leaves the lambda alone. The failure is still
    // recorded, but the test function goes on after performWithMarkers().
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        for (const TARNAnnotationPtr& marker : planes) {
            // The cast is unchecked and relies on the class names given to the fetch above, which
            // select aircraft markers.
            const auto& plane = static_cast<const TARNPlane&>(*marker);
            QVERIFY(plane.isPlaybackRepresentation());
            withTarget += plane.hasPlaybackTarget() ? 1 : 0;
            // The playback table files flag key "1" under the FAA class.
            if (plane.visFlagStr() == QLatin1String("1"))
                QCOMPARE(plane.className(), QStringLiteral("TARNFAAPlane"));
        }
    });
    // More than half rather than all, because an aircraft that the next snapshot does not list has
    // no target. The last test of this class shows that case.
    QVERIFY(withTarget > int(planes.size()) / 2);
}

// Continues from the previous slot: the first chunk is loaded, the clock stands at m_start and the
// target is m_start + 60.
void TestPlayback::clockRunsAtThePlaybackSpeed()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setPlaybackSpeed(1);
    const double first = tick(1.0);
    QVERIFY(std::abs(manager.playbackCurrentTS() - (m_start + first)) < 1e-3);
    QVERIFY(!m_screen.indicator);

    manager.setPlaybackSpeed(10);
    const double second = tick(1.0);
    // The speed applies from this tick on and does not rescale the time already played. The clock
    // is now near m_start + 11: about 1 s from the first tick and 10 s from this one. An error in
    // the counted time grows with the speed too, and the tolerance is ten times wider.
    QVERIFY(std::abs(manager.playbackCurrentTS() - (m_start + first + 10 * second)) < 1e-2);

    // Passing the target stops the clock exactly on it and starts the next pair of snapshots.
    NotificationRecorder recorder;
    manager.setPlaybackSpeed(60);
    // Unchecked, this tick would carry the clock from about m_start + 11 to m_start + 71. It is
    // held at m_start + 60, and the 11 s beyond are not carried into the next pair.
    tick(1.0);
    QCOMPARE(manager.playbackCurrentTS(), m_start + 60);
    QCOMPARE(manager.playbackStartTS(), m_start + 60);
    QCOMPARE(manager.playbackTargetTS(), m_start + 120);
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() >= 1; }, 10000));
    // The chunk after the target is fetched ahead.
    QVERIFY(QTest::qWaitFor([&] { return manager.playbackDataKeys().back() >= int64_t(m_start + 120 + 300); }, 20000));
    // The wait above ends with a key of m_start + 420 or later. The first chunk reached no further
    // than m_start + 240, so a second one must have been merged in.
    const std::vector<int64_t> keys = manager.playbackDataKeys();
    QVERIFY(keys.front() >= int64_t(m_start + 60)); // snapshots behind the clock are dropped
}

void TestPlayback::pausedClockStandsStill()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    const double before = manager.playbackCurrentTS();
    manager.setPlaybackPaused(true);
    // Set by hand after pausing, so that the tick itself has to switch the indicator off.
    // Otherwise it could simply have been off before.
    m_screen.indicator = true;
    // The speed is still 60 from the previous slot, so an unpaused clock would run 300 s and be
    // stopped at its target, m_start + 120. Any movement would therefore show.
    tick(5.0);
    QCOMPARE(manager.playbackCurrentTS(), before);
    QVERIFY(!m_screen.indicator);
    manager.setPlaybackPaused(false);
}

void TestPlayback::playbackStopsAtTheLastWholeChunkOfServerTime()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // A multiple of 300 that lies 300 to 600 s after m_start. For m_start = 6360 this is 300 * 21
    // + 600 = 6900, and with server time at 7023 the last whole 300 s is 6900 again.
    const double boundary = 300.0 * std::floor(m_start / 300.0) + 600.0;
    const double savedDiff = manager.serverTimeDiff();
    // Server time 123 s past a whole multiple of 300 s.
    manager.setServerTimeDiff(std::trunc(sv::currentUnixTime() - (boundary + 123)));
    manager.setPlaybackSpeed(1);
    // The pair of snapshots straddles the boundary. The target lies 60 s beyond it, so the end
    // seen below comes from the server time limit and not from reaching the target.
    manager.setPlaybackStartTS(boundary - 60);
    manager.setPlaybackTargetTS(boundary + 60);
    manager.setPlaybackCurrentTS(boundary - 2.5);
    // Takes the clock from 2.5 s to about 1.5 s before the boundary, so playback must still be
    // active.
    tick(1.0);
    QVERIFY(manager.playbackActive());
    const int hiddenBefore = m_screen.hidden;
    // Takes the clock to about 0.5 s past the boundary, which ends playback and hides the controls
    // once.
    tick(2.0);
    QVERIFY(!manager.playbackActive());
    QCOMPARE(m_screen.hidden, hiddenBefore + 1);
    manager.setServerTimeDiff(savedDiff);
    drainCollection();
}

void TestPlayback::stopBringsLiveTrafficBack()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    NotificationRecorder recorder;
    manager.startPlaybackWithTimestamp(m_start);
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() >= 1; }, 20000));
    // Leaves a selection pending, so the null check after stopPlayback() proves that stopping
    // drops it.
    manager.setPlaneFltNoToSelect(QStringLiteral("BA1"), true);
    // Forgets the playback notifications, so the wait after the stop is satisfied by a later
    // update.
    recorder.clear();

    manager.stopPlayback();
    QVERIFY(!manager.playbackActive());
    QVERIFY(manager.planeFltNoToSelect().isNull());
    QVERIFY(!manager.hasPlaybackData());
    // A full poll follows at once and fills the collection with live aircraft.
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() >= 1; }, 20000));
    const auto planes
        = TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses({ QStringLiteral("TARNPlane") }, false);
    QVERIFY(!planes.empty());
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        for (const TARNAnnotationPtr& marker : planes)
            QVERIFY(!static_cast<const TARNPlane&>(*marker).isPlaybackRepresentation());
    });
    // Stopping again does nothing.
    const int hidden = m_screen.hidden;
    manager.stopPlayback();
    QCOMPARE(m_screen.hidden, hidden);
}

void TestPlayback::reachingLiveTimeAsksAgainForTheReplayedAircraftItself_data()
{
    QTest::addColumn<QString>("flightNumber"); // of both aircraft; empty: they send none
    QTest::addColumn<QString>("designator"); // what the request calls the flight
    // With a flight number the request uses it. Without one it falls back to the callsign, which
    // both aircraft share as well, so neither designator tells the two apart.
    QTest::newRow("by its flight number") << "FR7168"
                                          << "FR7168";
    QTest::newRow("by its callsign") << ""
                                     << "RYR7168";
}

// Two aircraft fly one flight number in the replay. The one selected when the replay reaches the
// live time is asked for again by its own address: the flight number names either, the first
// the map meets.
void TestPlayback::reachingLiveTimeAsksAgainForTheReplayedAircraftItself()
{
    QFETCH(QString, flightNumber);
    QFETCH(QString, designator);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    quadTree.removeAllObjects();
    drainCollection();
    // The quotes are part of the replacement text, so the snapshot receives either a JSON string
    // or a bare null.
    const QString number = flightNumber.isEmpty() ? QStringLiteral("null") : QStringLiteral("\"%1\"").arg(flightNumber);
    // Two snapshots 60 s apart with the same two aircraft, filed under different flag keys. They
    // share callsign and flight number and differ in address and in the flight id at the end of
    // the entry. arg() fills all four %1 places with the same value.
    const QString snapshots = QStringLiteral(R"([
        [1000,{"planes":{"1":{"AAA001":["B738","DUB-STN",null,"RYR7168",51.0,0.0,30000,90,400,1000,null,%1,11]},
                         "0":{"AAA002":["B738","STN-DUB",null,"RYR7168",52.0,0.0,30000,90,400,1000,null,%1,12]}}}],
        [1060,{"planes":{"1":{"AAA001":["B738","DUB-STN",null,"RYR7168",51.0,0.5,30000,90,400,1060,null,%1,11]},
                         "0":{"AAA002":["B738","STN-DUB",null,"RYR7168",52.0,0.5,30000,90,400,1060,null,%1,12]}}}]])")
                                  .arg(number);
    TARNLiveReplyParser parser;
    QString error;
    const std::optional<TARNPlaybackChunk> chunk = parser.parsePlaybackReply(snapshots.toUtf8(), &error);
    QVERIFY2(chunk, qPrintable(error));
    manager.setPlaybackActive(true);
    // Feeds the parsed pair straight in, current snapshot first and next one second, without a
    // chunk from the service. The drain that follows has to come before the marker is looked up.
    manager.processPlaybackUpdateWithCurrentData((*chunk)[0].second, (*chunk)[1].second);
    drainCollection();

    MapSelection map;
    map.selected = quadTree.fetchAnnotationWithIdentifier(QStringLiteral("AAA002"));
    QVERIFY(map.selected);
    TARNRendererServices::install(&map);
    const double savedDiff = manager.serverTimeDiff();
    // Declared after `map`, so it runs first on leaving the function and uninstalls the map before
    // that object is destroyed. It also runs when a check fails and returns early, which keeps the
    // shifted server time and the pending selection out of the next row.
    const auto restore = qScopeGuard([&] {
        manager.setServerTimeDiff(savedDiff);
        manager.clearPendingSelection();
        drainCollection();
        TARNRendererServices::install(nullptr);
    });
    // The clock half a second before the last whole 300 s of server time.
    const double boundary = 300.0 * std::floor(m_start / 300.0) + 600.0;
    manager.setServerTimeDiff(std::trunc(sv::currentUnixTime() - (boundary + 123)));
    manager.setPlaybackSpeed(1);
    manager.setPlaybackCurrentTS(boundary - 0.5);
    // Moves the clock from 0.5 s before the boundary to about 0.5 s past it. Playback ends by
    // itself here, without a call to stopPlayback(), and the selected aircraft becomes a request
    // for live data.
    tick(1.0);
    QVERIFY(!manager.playbackActive());

    const std::optional<TARNAircraftToSelect> asked = manager.aircraftToSelect();
    QVERIFY2(
        asked, qPrintable(QStringLiteral("asked for by the flight number \"%1\"").arg(manager.planeFltNoToSelect())));
    QCOMPARE(asked->adshex, QStringLiteral("AAA002"));
    QCOMPARE(asked->designator, designator);
    // The snapshot gave this aircraft flight id 12, yet the request does not carry it over. The
    // address is what identifies the aircraft.
    QVERIFY(!asked->flightId && asked->registration.isEmpty() && asked->route.isEmpty());
    // The aircraft was already selected, and asking for it again must not move the map.
    QVERIFY(!manager.shouldPanToAnnotationOfInterest());
}

void TestPlayback::aircraftMissingFromTheNextSnapshotStaysUntilItIsGone()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    drainCollection();
    // AAA002 is in the first snapshot and absent from the second; AAA001 is in both.
    const QByteArray chunkBody = R"([
        [1000,{"planes":{"0":{"AAA001":["B738",null,null,"ONE1",51.0,0.0,30000,90,400,1000,null,null,11],
                              "AAA002":["B738",null,null,"TWO2",52.0,0.0,30000,90,400,1000,null,null,12]}}}],
        [1060,{"planes":{"0":{"AAA001":["B738",null,null,"ONE1",51.0,0.5,30000,90,400,1060,null,null,11]}}}]])";
    TARNLiveReplyParser parser;
    QString error;
    const std::optional<TARNPlaybackChunk> chunk = parser.parsePlaybackReply(chunkBody, &error);
    QVERIFY(chunk);
    manager.setPlaybackActive(true);
    manager.processPlaybackUpdateWithCurrentData((*chunk)[0].second, (*chunk)[1].second);
    drainCollection();
    std::set<QString> held = aircraftIdentifiers();
    QVERIFY(held.count(QStringLiteral("AAA001")));
    QVERIFY(held.count(QStringLiteral("AAA002"))); // still shown while the current snapshot lists it
    // The lookup result is used without a null check. The check on AAA002 just above returns from
    // the test first if the marker is not there.
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        const auto two = std::static_pointer_cast<TARNPlane>(
            TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(QStringLiteral("AAA002")));
        // Without an entry in the next snapshot there is nowhere to move it to, so it is shown
        // without a target.
        QVERIFY(!two->hasPlaybackTarget());
        QCOMPARE(two->flightId(), std::optional<int64_t>(12));
    });

    // The second snapshot becomes the current one, and null means that no later snapshot is given.
    // AAA002 is removed now because the current snapshot no longer lists it, while AAA001 stays
    // even without a next one.
    manager.processPlaybackUpdateWithCurrentData((*chunk)[1].second, nullptr);
    drainCollection();
    held = aircraftIdentifiers();
    QVERIFY(held.count(QStringLiteral("AAA001")));
    QVERIFY(!held.count(QStringLiteral("AAA002")));
    // Playback was switched on by its flag, so it is switched off the same way, and the collection
    // is emptied of replayed markers.
    manager.setPlaybackActive(false);
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
}

// Runs on a QCoreApplication: the waits get their event loop and no display is needed.
QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
