// Preparing a flight path for drawing: newest point first, colours by altitude, gaps marked,
// long steps bridged on the great circle, lone points folded into gaps.

#include "LiveTrafficTestSupport.h"

#include <Platform/Map/SphericalGeometry.h>

using namespace livetest;

namespace {

TARNPathElement at(double latitude, double longitude, int64_t time, double altitude = 30000)
{
    return { latitude, longitude, altitude, 400, time };
}

std::vector<float> typesOf(const FlightPath& path)
{
    std::vector<float> types;
    for (const FlightPathPoint& point : path.points)
        types.push_back(point.type);
    return types;
}

} // namespace

class TestFlightPath : public QObject {
    Q_OBJECT

private slots:
    void oneElementGivesOnePointAndNoneAnEmptyRecord();
    void equalTimesKeepTheElementNearerTheStart();
    void longStepIsBridgedOnTheGreatCircle();
    void stepTooShortToBridgeKeepsBothPositions();
    void timeGapsMarkSegments_data();
    void timeGapsMarkSegments();
    void colourFollowsAltitude_data();
    void colourFollowsAltitude();
    void lonePointBetweenGapsJoinsThem();
    void playbackDimsPointsAheadOfTheClock();
    void geodesicKeepsItsEndsAndSurvivesDegenerateOnes();
    void recordChangesHandsOnTheFlightPathQueue();
};

void TestFlightPath::oneElementGivesOnePointAndNoneAnEmptyRecord()
{
    const TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    const auto one = manager.prepareFlightPath({ at(51, 0, 1000) });
    QCOMPARE(one->count(), 1);
    QCOMPARE(one->points[0].type, 0.0f);
    QCOMPARE(one->points[0].timestamp, 1000.0);
    QVERIFY(one->points[0].mapPoint == sv::mapPointForCoordinate({ 51, 0 }));
    QCOMPARE(one->capacity(), FlightPath::kGrowth);
    QCOMPARE(manager.prepareFlightPath({})->count(), 0);
}

void TestFlightPath::equalTimesKeepTheElementNearerTheStart()
{
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath({ at(51, 0, 1000), at(51.01, 0, 1000) });
    QCOMPARE(path->count(), 1);
    QCOMPARE(path->points[0].coordinate.latitude, 51.0);
}

void TestFlightPath::longStepIsBridgedOnTheGreatCircle()
{
    // About 500 km apart: 500000 / 160934 gives 3 bridging points.
    const sv::Coordinate2D start { 50, 0 };
    const sv::Coordinate2D end = sv::geometryOffset(start, 500000, 90);
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath(
        { at(start.latitude, start.longitude, 1000, 10000), at(end.latitude, end.longitude, 4000, 30000) });
    QCOMPARE(path->count(), 4);
    QCOMPARE(typesOf(*path), (std::vector<float> { 1, 1, 1, 0 }));
    QVERIFY(sv::geometryDistance(path->points[0].coordinate, end) < 20.0); // the factors round a little
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(path->points[i].altitude, 30000.0);
        QCOMPARE(path->points[i].timestamp, 4000.0 + 3000 / 3);
    }
    // The older element takes over the last bridging point's position, colour and altitude.
    QVERIFY(path->points[3].coordinate == path->points[2].coordinate);
    QCOMPARE(path->points[3].altitude, 30000.0);
    QCOMPARE(path->points[3].color.red, path->points[2].color.red);
    QCOMPARE(path->points[3].timestamp, 1000.0);
}

void TestFlightPath::stepTooShortToBridgeKeepsBothPositions()
{
    const sv::Coordinate2D start { 50, 0 };
    const sv::Coordinate2D end = sv::geometryOffset(start, 100000, 90);
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath(
        { at(start.latitude, start.longitude, 1000), at(end.latitude, end.longitude, 1060) });
    QCOMPARE(path->count(), 2);
    QVERIFY(path->points[0].coordinate == end);
    QVERIFY(path->points[1].coordinate == start);
    // Drawn as a gap: nothing was measured along it.
    QCOMPARE(path->points[0].type, 1.0f);
}

void TestFlightPath::timeGapsMarkSegments_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<float>("type");
    QTest::newRow("120 s is measured") << 120 << 0.0f;
    QTest::newRow("121 s is a gap") << 121 << 1.0f;
}

void TestFlightPath::timeGapsMarkSegments()
{
    QFETCH(int, step);
    QFETCH(float, type);
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath(
        { at(51, 0, 1000), at(51.01, 0, 1000 + step), at(51.02, 0, 1000 + 2 * step) });
    QCOMPARE(path->count(), 3);
    QCOMPARE(path->points[0].type, type);
    QCOMPARE(path->points[1].type, type);
    QCOMPARE(path->points[2].type, 0.0f); // the oldest point has no step of its own
}

void TestFlightPath::colourFollowsAltitude_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<float>("red");
    QTest::addColumn<float>("blue");
    QTest::newRow("above the top") << 50000.0 << 1.0f << 0.0f;
    QTest::newRow("ground") << 0.0 << 0.0f << 1.0f;
    QTest::newRow("below ground") << -200.0 << 0.0f << 1.0f;
    QTest::newRow("half way") << 21000.0 << 0.5f << 0.5f;
}

void TestFlightPath::colourFollowsAltitude()
{
    QFETCH(double, altitude);
    QFETCH(float, red);
    QFETCH(float, blue);
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath({ at(51, 0, 1000, altitude) });
    QCOMPARE(path->points[0].color.red, red);
    QCOMPARE(path->points[0].color.green, 0.0f);
    QCOMPARE(path->points[0].color.blue, blue);
    QCOMPARE(path->points[0].color.alpha, 1.0f);
}

void TestFlightPath::lonePointBetweenGapsJoinsThem()
{
    // Newest first the steps are: gap, gap, measured, gap; the measured one stands alone.
    const auto path = TARNPlaneDataManager::sharedInstance().prepareFlightPath(
        { at(51, 0, 1000), at(51.001, 0, 1500), at(51.002, 0, 1560), at(51.003, 0, 2000), at(51.004, 0, 2500) });
    QCOMPARE(path->count(), 5);
    QCOMPARE(typesOf(*path), (std::vector<float> { 1, 1, 1, 1, 0 }));
}

void TestFlightPath::playbackDimsPointsAheadOfTheClock()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setPlaybackActive(true);
    manager.setPlaybackCurrentTS(1050);
    const auto path = manager.prepareFlightPath({ at(51, 0, 1000), at(51.001, 0, 1100), at(51.002, 0, 1200) });
    manager.setPlaybackActive(false);
    QCOMPARE(path->points[0].color.alpha, 0.7f); // its predecessor (1100) lies after the clock
    QCOMPARE(path->points[1].color.alpha, 1.0f);
    QCOMPARE(path->points[2].color.alpha, 1.0f);
}

void TestFlightPath::geodesicKeepsItsEndsAndSurvivesDegenerateOnes()
{
    const auto arc = TARNPlaneDataManager::generateGeodesicFrom({ 51.47, -0.45 }, { 40.64, -73.78 }, 10);
    QCOMPARE(arc.size(), size_t(11));
    QVERIFY(sv::geometryDistance(arc.front(), { 51.47, -0.45 }) < 50);
    QVERIFY(sv::geometryDistance(arc.back(), { 40.64, -73.78 }) < 50);
    // The great circle from London to New York passes north of both.
    QVERIFY(arc[5].latitude > 51.47);

    for (const auto& [from, to] : { std::pair<sv::Coordinate2D, sv::Coordinate2D> { { 10, 20 }, { 10, 20 } },
             std::pair<sv::Coordinate2D, sv::Coordinate2D> { { 0, 0 }, { 0, 180 } } }) {
        const auto points = TARNPlaneDataManager::generateGeodesicFrom(from, to, 4);
        QCOMPARE(points.size(), size_t(5));
        for (const sv::Coordinate2D& point : points)
            QVERIFY(std::isfinite(point.latitude) && std::isfinite(point.longitude));
        QVERIFY(points.front() == from);
    }
    QCOMPARE(TARNPlaneDataManager::generateGeodesicFrom({ 1, 2 }, { 3, 4 }, 0).size(), size_t(1));
}

void TestFlightPath::recordChangesHandsOnTheFlightPathQueue()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    auto plane = std::make_shared<TARNPlane>(
        TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("0000FF"), "0", rowAt(51, 0));
    int announced = 0;
    sv::NotificationObserver observer = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(TARNPlaneDataManager::kFlightPathUpdatedNotification), nullptr, &sv::DispatchQueue::main(),
        [&announced](const sv::Notification&) { ++announced; });
    manager.parseFlightPathJSON({ at(51, 0, 1000), at(51.01, 0, 1060) }, plane);
    int count = 0;
    manager.flightPathQueue().sync([&] { count = plane->flightPath() ? plane->flightPath()->count() : -1; });
    QCOMPARE(count, 2);
    QTRY_COMPARE(announced, 1);
    plane->setFlightPath(nullptr, TARNPlaneDataManager::sharedInstance().context());
    manager.flightPathQueue().sync([&] { count = plane->flightPath() ? plane->flightPath()->count() : -1; });
    QCOMPARE(count, -1);
    QTRY_COMPARE(announced, 2);
}

QTEST_GUILESS_MAIN(TestFlightPath)
#include "tst_flightpath.moc"
