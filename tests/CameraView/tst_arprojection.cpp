#include "IndependentSight.h"

#include <CameraView/ARProjection.h>

#include <Platform/Map/SphericalGeometry.h>

#include <QMatrix4x4>
#include <QQuaternion>
#include <QTest>

#include <cmath>
#include <numbers>
#include <optional>

using sv::Coordinate2D;

Q_DECLARE_METATYPE(ARViewpoint)
Q_DECLARE_METATYPE(sv::Coordinate2D)

using namespace independent;

class TestARProjection : public QObject {
    Q_OBJECT
private slots:
    void sightingMatchesVectorGeometry_data();
    void sightingMatchesVectorGeometry();
    void screenPointMatchesQtCamera_data();
    void screenPointMatchesQtCamera();
    void fieldOfViewEdgesAndCentre();
    void rangeBox_data();
    void rangeBox();
    void withinRangeOrdersNearestFirst();
    void nearestFrameToCentre_data();
    void nearestFrameToCentre();
};

void TestARProjection::sightingMatchesVectorGeometry_data()
{
    QTest::addColumn<Coordinate2D>("from");
    QTest::addColumn<double>("fromAltitude");
    QTest::addColumn<Coordinate2D>("to");
    QTest::addColumn<double>("toAltitude");
    QTest::addColumn<double>("expectedBearing"); // -1: only checked against the vectors

    QTest::newRow("due east on the equator")
        << Coordinate2D { 0, 0 } << 0.0 << Coordinate2D { 0, 0.5 } << 10000.0 << 90.0;
    QTest::newRow("due north, climbing") << Coordinate2D { 51.47, -0.45 } << 25.0 << Coordinate2D { 51.6, -0.45 }
                                         << 3000.0 << 0.0;
    QTest::newRow("due south") << Coordinate2D { 40.64, -73.78 } << 4.0 << Coordinate2D { 40.2, -73.78 } << 11000.0
                               << 180.0;
    QTest::newRow("across the 180th meridian eastwards")
        << Coordinate2D { -17.75, 179.9 } << 0.0 << Coordinate2D { -17.75, -179.7 } << 9000.0 << -1.0;
    QTest::newRow("across the 180th meridian westwards")
        << Coordinate2D { 52.0, -179.8 } << 100.0 << Coordinate2D { 52.3, 179.6 } << 10000.0 << -1.0;
    QTest::newRow("at 60 degrees north") << Coordinate2D { 60.0, 10.0 } << 0.0 << Coordinate2D { 60.0, 11.6 } << 11000.0
                                         << -1.0;
    QTest::newRow("far away, below the horizon")
        << Coordinate2D { 0, 0 } << 0.0 << Coordinate2D { 3.0, 0 } << 1000.0 << 0.0;
    QTest::newRow("below the viewer on a mountain")
        << Coordinate2D { 46.5, 8.0 } << 3500.0 << Coordinate2D { 46.55, 8.05 } << 1500.0 << -1.0;
}

void TestARProjection::sightingMatchesVectorGeometry()
{
    QFETCH(Coordinate2D, from);
    QFETCH(double, fromAltitude);
    QFETCH(Coordinate2D, to);
    QFETCH(double, toAltitude);
    QFETCH(double, expectedBearing);

    const ARSighting s = ARProjection::sighting(from, fromAltitude, to, toAltitude);
    const LocalSight local = localSight(from, fromAltitude, to, toAltitude);
    QVERIFY2(std::abs(s.bearing - bearingOf(local)) < 1e-6, qPrintable(QString::number(s.bearing)));
    QVERIFY2(std::abs(s.elevation - elevationOf(local)) < 1e-6, qPrintable(QString::number(s.elevation)));
    // The ground distance is the arc on the sea-level sphere between the two points.
    const Vec a = earthCentred(from, 0), b = earthCentred(to, 0);
    const double arc
        = std::atan2(std::hypot(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x), a.dot(b))
        * sv::kSphericalEarthRadius;
    QVERIFY2(std::abs(s.distance - arc) < 0.01, qPrintable(QString::number(s.distance - arc)));
    if (expectedBearing >= 0)
        QVERIFY(std::abs(s.bearing - expectedBearing) < 1e-9);
    if (QByteArray(QTest::currentDataTag()).startsWith("far away"))
        QVERIFY(s.elevation < 0);
}

void TestARProjection::screenPointMatchesQtCamera_data()
{
    QTest::addColumn<ARViewpoint>("viewpoint");
    QTest::addColumn<Coordinate2D>("aircraft");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<bool>("visible");

    const auto view = [](Coordinate2D at, double heading, double pitch, QSizeF size = { 360, 640 }) {
        ARViewpoint v;
        v.location = at;
        v.altitude = 10;
        v.heading = heading;
        v.pitch = pitch;
        v.horizontalFieldOfView = 60;
        v.viewport = size;
        return v;
    };
    const Coordinate2D london { 51.47, -0.45 };
    QTest::newRow("ahead and up") << view(london, 0, 10) << Coordinate2D { 51.6, -0.40 } << 4000.0 << true;
    QTest::newRow("to the right, looking east")
        << view(london, 80, 20) << Coordinate2D { 51.52, -0.2 } << 6000.0 << true;
    QTest::newRow("heading through north") << view(london, 350, 5) << Coordinate2D { 51.7, -0.3 } << 9000.0 << true;
    QTest::newRow("landscape picture") << view(london, 200, 30, { 800, 450 }) << Coordinate2D { 51.3, -0.6 } << 11000.0
                                       << true;
    QTest::newRow("looking down") << view({ 46.5, 8.0 }, 45, -25) << Coordinate2D { 46.53, 8.04 } << 1500.0 << true;
    QTest::newRow("behind the viewer") << view(london, 180, 10) << Coordinate2D { 51.6, -0.40 } << 4000.0 << false;
    QTest::newRow("beside, past the camera plane")
        << view(london, 0, 0) << Coordinate2D { 51.465, -0.3 } << 10.0 << false;
    QTest::newRow("across the 180th meridian")
        << view({ -17.75, 179.9 }, 90, 5) << Coordinate2D { -17.7, -179.8 } << 9000.0 << true;
    QTest::newRow("at 60 degrees north") << view({ 60.0, 10.0 }, 95, 3) << Coordinate2D { 59.9, 11.4 } << 11000.0
                                         << true;
    QTest::newRow("overhead, looking up") << view(london, 30, 80) << Coordinate2D { 51.4705, -0.449 } << 8000.0 << true;
}

void TestARProjection::screenPointMatchesQtCamera()
{
    QFETCH(ARViewpoint, viewpoint);
    QFETCH(Coordinate2D, aircraft);
    QFETCH(double, altitude);
    QFETCH(bool, visible);

    const ARSighting s = ARProjection::sighting(viewpoint.location, viewpoint.altitude, aircraft, altitude);
    const std::optional<QPointF> point = ARProjection::screenPoint(viewpoint, s);
    const std::optional<QPointF> expected
        = qtScreenPoint(viewpoint, localSight(viewpoint.location, viewpoint.altitude, aircraft, altitude));
    QCOMPARE(point.has_value(), visible);
    QCOMPARE(expected.has_value(), visible);
    if (!visible)
        return;
    // Qt's matrices are single precision: a small fraction of a point apart.
    QVERIFY2(std::abs(point->x() - expected->x()) < 0.05 && std::abs(point->y() - expected->y()) < 0.05,
        qPrintable(QStringLiteral("(%1, %2) vs (%3, %4)")
                       .arg(point->x())
                       .arg(point->y())
                       .arg(expected->x())
                       .arg(expected->y())));
}

void TestARProjection::fieldOfViewEdgesAndCentre()
{
    ARViewpoint v;
    v.heading = 120;
    v.pitch = 0;
    v.horizontalFieldOfView = 60;
    v.viewport = { 400, 300 };
    const auto at = [&](double bearing, double elevation) {
        return ARProjection::screenPoint(v, { bearing, elevation, 1000 });
    };
    QCOMPARE(*at(120, 0), QPointF(200, 150));
    QVERIFY(std::abs(at(150, 0)->x() - 400) < 1e-9); // the right edge is half the view away
    QVERIFY(std::abs(at(90, 0)->x()) < 1e-9);
    QVERIFY(at(120, 10)->y() < 150); // higher in the sky is higher on the picture
    QVERIFY(!at(300, 0)); // straight behind
}

void TestARProjection::rangeBox_data()
{
    QTest::addColumn<Coordinate2D>("center");
    QTest::addColumn<double>("range");
    QTest::addColumn<Coordinate2D>("aircraft");
    QTest::addColumn<bool>("inBox");
    QTest::addColumn<bool>("inRange");

    const Coordinate2D north60 { 60, 10 };
    QTest::newRow("60N, 1.4 degrees east") << north60 << 160934.0 << Coordinate2D { 60, 11.4 } << true << true;
    QTest::newRow("60N, 1.6 degrees east, ~89 km") << north60 << 160934.0 << Coordinate2D { 60, 11.6 } << true << true;
    QTest::newRow("60N, 2.8 degrees west, ~156 km") << north60 << 160934.0 << Coordinate2D { 60, 7.2 } << true << true;
    QTest::newRow("60N, 3 degrees east, beyond") << north60 << 160934.0 << Coordinate2D { 60, 13.0 } << false << false;
    QTest::newRow("60N, box corner beyond range")
        << north60 << 160934.0 << Coordinate2D { 61.4, 12.8 } << true << false;
    const Coordinate2D dateLine { 10, 179.5 };
    QTest::newRow("across 180, 0.9 degrees east")
        << dateLine << 100000.0 << Coordinate2D { 10, -179.6 } << true << true;
    QTest::newRow("across 180, 1.0 degree east")
        << dateLine << 100000.0 << Coordinate2D { 10, -179.5 } << false << false;
    QTest::newRow("west of 180, 0.9 degrees west")
        << Coordinate2D { -15, -179.6 } << 100000.0 << Coordinate2D { -15, 179.5 } << true << true;
    QTest::newRow("near the pole, every longitude")
        << Coordinate2D { 89.5, 0 } << 100000.0 << Coordinate2D { 89.8, 170 } << true << true;
    QTest::newRow("north of the box") << Coordinate2D { 0, 0 } << 50000.0 << Coordinate2D { 0.5, 0 } << false << false;
}

void TestARProjection::rangeBox()
{
    QFETCH(Coordinate2D, center);
    QFETCH(double, range);
    QFETCH(Coordinate2D, aircraft);
    QFETCH(bool, inBox);
    QFETCH(bool, inRange);

    QCOMPARE(ARProjection::rangeBox(center, range).contains(aircraft), inBox);
    QCOMPARE(ARProjection::withinRangeByDistance(center, { aircraft }, range).size() == 1, inRange);
    // Whatever is within range lies in the box: the box never drops an aircraft in range.
    if (sv::geometryDistance(center, aircraft) <= range)
        QVERIFY(inBox);
}

void TestARProjection::withinRangeOrdersNearestFirst()
{
    const Coordinate2D center { 60, 10 };
    const double range = 50000;
    const std::vector<Coordinate2D> planes {
        sv::geometryOffset(center, 30000, 90), // 0
        sv::geometryOffset(center, 60000, 0), // 1: out of range
        sv::geometryOffset(center, 10000, 200), // 2
        sv::geometryOffset(center, 30000, 90), // 3: as far as 0
        sv::geometryOffset(center, range, 45), // 4: exactly at the range
    };
    const std::vector<int> order
        = ARProjection::withinRangeByDistance(center, planes, sv::geometryDistance(center, planes[4]));
    QCOMPARE(order, (std::vector<int> { 2, 0, 3, 4 }));
}

void TestARProjection::nearestFrameToCentre_data()
{
    QTest::addColumn<QList<QRectF>>("frames");
    QTest::addColumn<int>("expected");

    const QPointF centre(180, 320);
    QTest::newRow("none") << QList<QRectF> {} << -1;
    QTest::newRow("one far away") << QList<QRectF> { QRectF(0, 0, 100, 40) } << 0;
    QTest::newRow("nearest wins") << QList<QRectF> { QRectF(0, 0, 100, 40), QRectF(140, 290, 100, 40),
        QRectF(300, 600, 80, 40) } << 1;
    QTest::newRow("equal distance: the earlier")
        << QList<QRectF> { QRectF(30, 300, 100, 40), QRectF(230, 300, 100, 40) } << 0;
}

void TestARProjection::nearestFrameToCentre()
{
    QFETCH(QList<QRectF>, frames);
    QFETCH(int, expected);
    QCOMPARE(ARProjection::nearestFrameIndex({ frames.begin(), frames.end() }, QPointF(180, 320)), expected);
}

QTEST_APPLESS_MAIN(TestARProjection)
#include "tst_arprojection.moc"
