/*
 * Checks the pure functions and the data object behind a plane detail's moving values, at times
 * the tests supply rather than a running clock. Table-driven tests pair a function ending in _data
 * with the test of the same name, which Qt Test runs once per row and which fetches its columns by
 * name and type. The glide tests build a resting tween, point it at a target and sample it at
 * chosen seconds, and a later test repeats this through PlaneDetailData. The last test passes a
 * one-point flight path to the graph's row builder and checks the limits and the unit conversion.
 */
#include "PlaneDetailTestSupport.h"

#include <LiveTraffic/FlightPath.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailGraphRows.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailLiveValues.h>

#include <cmath>

using namespace planedetailtest;
using namespace PlaneDetailLiveValues;

// The values that move between updates: numbers read from the reply's texts, the altitude
// carried by the vertical rate, the speed and heading glides, and the graph's series.
class TestPlaneDetailLiveValues : public QObject {
    Q_OBJECT

    Environment m_environment;

private slots:
    // The whole text has to be a finite number in plain decimal form: one stray space, unit or
    // comma gives no value, not the part that could be read.
    void decimalNumbersAreReadWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // NaN for no number
        const double none = std::nan("");
        QTest::newRow("integer") << "450" << 450.0;
        QTest::newRow("negative") << "-1500" << -1500.0;
        QTest::newRow("plus sign") << "+12.5" << 12.5;
        QTest::newRow("exponent") << "1.2e3" << 1200.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing space") << "450 " << none;
        QTest::newRow("leading space") << " 450" << none;
        QTest::newRow("text") << "n/a" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("comma decimal") << "1,5" << none;
        QTest::newRow("trailing text") << "450kts" << none;
        QTest::newRow("infinity") << "inf" << none;
        QTest::newRow("not a number") << "nan" << none;
        QTest::newRow("two signs") << "+-5" << none;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("\xd9\xa4\xd9\xa5") << none;
    }

    void decimalNumbersAreReadWhole()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto parsed = parseDecimalNumber(text);
        // NaN is unequal even to itself, so rows without a number check for an empty result. In
        // the other rows value_or turns a failed parse into a NaN that fails the comparison,
        // instead of reading an empty optional.
        if (std::isnan(value))
            QVERIFY(!parsed);
        else
            QCOMPARE(parsed.value_or(std::nan("")), value);
    }

    // The rate is in feet per minute and the elapsed time in seconds, so the estimate is altitude
    // + rate * elapsed / 60, then limited by the selected altitude and the ground.
    void estimatedAltitudeFollowsTheVerticalRateWithinItsLimits_data()
    {
        QTest::addColumn<QByteArray>("dynamic");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("expected");
        // 10000 + 1200 * 30 / 60 would be 10600, past the selected 10400, so the estimate stops
        // there.
        QTest::newRow("climb held at the selected altitude")
            << QByteArray(R"({"vertRate":"1200","selectedAltitude":"10400"})") << 10000.0 << 30.0 << 10400.0;
        QTest::newRow("climb below the selected altitude")
            << QByteArray(R"({"vertRate":"1200","selectedAltitude":"12000"})") << 10000.0 << 30.0 << 10600.0;
        // The limit works downwards too: 10000 - 1000 is 9000, held at 9500.
        QTest::newRow("descent held at the selected altitude")
            << QByteArray(R"({"vertRate":"-2000","selectedAltitude":"9500"})") << 10000.0 << 30.0 << 9500.0;
        // 4000 - 1500 * 40 / 60 is 3000, which passes the selected 3500 because low reports ignore
        // it.
        QTest::newRow("no limit at 5,000 ft or below")
            << QByteArray(R"({"vertRate":"-1500","selectedAltitude":"3500"})") << 4000.0 << 40.0 << 3000.0;
        // 1000 - 2500 would be -1500, so the estimate stops at 0.
        QTest::newRow("not below the ground") << QByteArray(R"({"vertRate":"-3000"})") << 1000.0 << 50.0 << 0.0;
        // The stop at 0 does not apply to a report already below it: -50 - 100 stays -150.
        QTest::newRow("negative report keeps a negative estimate")
            << QByteArray(R"({"vertRate":"-600"})") << -50.0 << 10.0 << -150.0;
        // At 60 s the report is too old to carry forward, so the estimate drops back to 10000
        // instead of reaching 11200.
        QTest::newRow("a minute old shows the report")
            << QByteArray(R"({"vertRate":"1200"})") << 10000.0 << 60.0 << 10000.0;
        QTest::newRow("rate that is no number") << QByteArray(R"({"vertRate":"1200 "})") << 10000.0 << 30.0 << 10000.0;
        // The rate counts only as JSON text; a bare JSON number is treated as no rate.
        QTest::newRow("rate sent as a number") << QByteArray(R"({"vertRate":1200})") << 10000.0 << 30.0 << 10000.0;
        // An unreadable selected altitude removes only the limit. The rate still applies, giving
        // 10600.
        QTest::newRow("selected altitude that is no number")
            << QByteArray(R"({"vertRate":"1200","selectedAltitude":"FL104"})") << 10000.0 << 30.0 << 10600.0;
    }

    void estimatedAltitudeFollowsTheVerticalRateWithinItsLimits()
    {
        QFETCH(QByteArray, dynamic);
        QFETCH(double, altitude);
        QFETCH(double, elapsed);
        QFETCH(double, expected);
        const PlaneDetailInfo info(json("{\"dynamic\":" + dynamic + "}"));
        QCOMPARE(estimatedAltitude({ altitude, elapsed }, &info), expected);
        // Without detail info there is no rate, so the reported altitude comes back unchanged.
        QCOMPARE(estimatedAltitude({ altitude, elapsed }, nullptr), altitude);
    }

    // What a replayed aircraft's snapshots give: its altitude and speed between them, the
    // vertical rate and the track from one report to the next. Where they give nothing, nothing
    // is made up.
    void replayedValuesComeFromTheSnapshotsAlone_data()
    {
        QTest::addColumn<bool>("next"); // the aircraft is in the next snapshot
        QTest::addColumn<double>("nextAltitude");
        QTest::addColumn<double>("nextSpeed");
        QTest::addColumn<int>("nextSeconds"); // its report there, after this one
        QTest::addColumn<double>("nextLongitude");
        // A dash stands for no value. In the first row 35000 to 36200 ft in 60 s gives 35600 half
        // way and 1200 ft per minute, and 420 to 460 gives 440.
        QTest::addColumn<QString>("shown"); // altitude and speed half way, vertical rate, track
        QTest::newRow("climbing east") << true << 36200.0 << 460.0 << 60 << 0.9 << "35600 440 1200 90";
        // 1000 ft lost in 30 s is scaled to a minute: -2000.
        QTest::newRow("descending, reports 30 s apart")
            << true << 34000.0 << 380.0 << 30 << 0.9 << "34500 400 -2000 90";
        // With no time between the reports there is nothing to divide by, so neither rate nor
        // track exists.
        QTest::newRow("the next snapshot repeats the report")
            << true << 35000.0 << 420.0 << 0 << 0.7 << "35000 420 - -";
        // Time passes but the position stays the same, so the rate is a real 0 while the track has
        // no direction to give.
        QTest::newRow("standing") << true << 35000.0 << 0.0 << 60 << 0.7 << "35000 210 0 -";
        QTest::newRow("not in the next snapshot") << false << 0.0 << 0.0 << 0 << 0.0 << "35000 420 - -";
    }

    void replayedValuesComeFromTheSnapshotsAlone()
    {
        QFETCH(bool, next);
        QFETCH(double, nextAltitude);
        QFETCH(double, nextSpeed);
        QFETCH(int, nextSeconds);
        QFETCH(double, nextLongitude);
        QFETCH(QString, shown);
        PlaneDetailAircraft plane = aircraft();
        plane.replayed = true;
        // Set before the target below, whose report time is counted from it.
        plane.mtime = 1700000000;
        if (next)
            plane.replayTarget = PlaneDetailAircraft::ReplayTarget { nextAltitude, nextSpeed, plane.mtime + nextSeconds,
                { 51.0, nextLongitude } };
        const auto number = [](std::optional<double> value) {
            return value ? QString::number(std::lround(*value)) : QStringLiteral("-");
        };
        // Joining the four values into one string makes a failure show them all together.
        QCOMPARE(QStringList({ number(replayedAltitude(plane, 0.5)), number(replayedSpeed(plane, 0.5)),
                                 number(replayedVerticalRate(plane)), number(replayedTrack(plane)) })
                     .join(' '),
            shown);
        // The fraction runs from 0 at this snapshot to 1 at the next. Without a next one, the
        // values stay put at both ends.
        QCOMPARE(replayedAltitude(plane, 0), plane.altitude);
        QCOMPARE(replayedAltitude(plane, 1), next ? nextAltitude : plane.altitude);
        QCOMPARE(replayedSpeed(plane, 0), plane.speed);
        QCOMPARE(replayedSpeed(plane, 1), next ? nextSpeed : plane.speed);
    }

    void speedGlidesOnFromTheValueOnScreen()
    {
        TweenValue speed = restingTween(400, 0);
        // A glide is linear over 5 s: 400 to 500 moves 20 a second, so 450 is reached at 2.5 s.
        glideTo(speed, 500, 0);
        QCOMPARE(speed.currentValueAt(2.5), 450.0);
        // A report 2 s into the glide carries on from 440, not from the glide's start (400).
        glideTo(speed, 300, 2.0);
        QCOMPARE(speed.currentValueAt(2.0), 440.0);
        // Half way through the second glide, from 440 at 2 s to 300 at 7 s. After its end the
        // value rests on the target.
        QCOMPARE(speed.currentValueAt(4.5), 370.0);
        QCOMPARE(speed.currentValueAt(100), 300.0);
    }

    // Half way tells the directions apart: 350 to 10 passes 0 the short way but 180 the long way.
    void headingTakesTheShortWayRound_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("halfway");
        QTest::newRow("350 to 10 through north") << 350.0 << 10.0 << 0.0;
        QTest::newRow("10 to 350 through north") << 10.0 << 350.0 << 0.0;
        QTest::newRow("90 to 180") << 90.0 << 180.0 << 135.0;
        QTest::newRow("170 to 200") << 170.0 << 200.0 << 185.0;
        // 380 is the same heading as 20, so nothing turns, and the final heading is compared in
        // its wrapped form.
        QTest::newRow("target beyond a turn") << 20.0 << 380.0 << 20.0;
    }

    void headingTakesTheShortWayRound()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, halfway);
        TweenValue heading = restingTween(from, 0);
        glideHeadingTo(heading, to, 0);
        QCOMPARE(headingOnScreen(heading, 2.5), halfway);
        QCOMPARE(headingOnScreen(heading, 10), wrappedHeading(to));
    }

    void headingRetargetedMidTurnContinuesFromTheScreen()
    {
        TweenValue heading = restingTween(350, 0);
        glideHeadingTo(heading, 10, 0); // 4° a second through north
        glideHeadingTo(heading, 340, 5.0 / 2); // on screen: 0°
        QCOMPARE(headingOnScreen(heading, 2.5), 0.0);
        // The second glide turns back 20° from north to 340, so 2.5 s into it the heading is 350.
        QCOMPARE(headingOnScreen(heading, 5.0), 350.0);
    }

    void detailRetargetsItsGlidesToTheAircraftsNewValues()
    {
        PlaneDetailAircraft plane = aircraft();
        plane.speed = 400;
        plane.rotation = 350;
        auto data = PlaneDetailData::create(plane, 0);
        plane.speed = 450;
        plane.rotation = 20;
        data->setAircraft(plane);
        // Starts the glides at 10 s towards the values just set, so setAircraft has to come first.
        // At 12.5 s they are half way: 425 between 400 and 450, and 5° on the 30° turn from 350 to
        // 20.
        data->retargetGlides(10);
        QCOMPARE(data->speedOnScreen(12.5), 425.0);
        QCOMPARE(data->headingOnScreen(12.5), 5.0);
        // A new aircraft starts at rest at its own values.
        plane.speed = 120;
        plane.rotation = 180;
        // A glide from the old values would show 384 and 52° one second later; a reset shows 120
        // and 180° at once.
        data->reset(plane, 20);
        QCOMPARE(data->speedOnScreen(21), 120.0);
        QCOMPARE(data->headingOnScreen(21), 180.0);
    }

    // Both limits are exclusive and apply to the raw feet and knots. Tested after conversion, 999
    // kt would be about 1850 km/h and be dropped, while 70,000 ft would be 21336 m and be kept.
    void graphRowsKeepPlausiblePointsInTheUsersUnits_data()
    {
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cruise") << 35000.0 << 450.0 << true;
        QTest::newRow("69,999 ft") << 69999.0 << 450.0 << true;
        QTest::newRow("70,000 ft") << 70000.0 << 450.0 << false;
        QTest::newRow("999 kt") << 35000.0 << 999.0 << true;
        QTest::newRow("1,000 kt") << 35000.0 << 1000.0 << false;
        QTest::newRow("altitude not a number") << std::nan("") << 450.0 << false;
        QTest::newRow("speed not a number") << 35000.0 << std::nan("") << false;
    }

    void graphRowsKeepPlausiblePointsInTheUsersUnits()
    {
        QFETCH(double, altitude);
        QFETCH(double, speed);
        QFETCH(bool, kept);
        FlightPath path;
        FlightPathPoint point;
        point.timestamp = 1700000123.0;
        point.altitude = altitude;
        point.speed = speed;
        path.append(point);
        // The factors turn feet into metres and knots into kilometres per hour.
        const auto samples = PlaneDetailGraphRows::build(path, { 0.3048, 1.852 });
        // QCOMPARE needs the same type on both sides, hence the size_t. It also leaves the test on
        // a mismatch, so samples[0] below exists.
        QCOMPARE(samples.size(), size_t(kept ? 1 : 0));
        if (kept) {
            // Times keep their seconds: a float would round 1700000123 to a multiple of 128.
            QCOMPARE(samples[0].timestamp, 1700000123.0);
            QCOMPARE(samples[0].altitude, altitude * 0.3048);
            QCOMPARE(samples[0].speed, speed * 1.852);
        }
    }
};

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is defined in
// this .cpp.
QTEST_MAIN(TestPlaneDetailLiveValues)
#include "tst_planedetaillivevalues.moc"
