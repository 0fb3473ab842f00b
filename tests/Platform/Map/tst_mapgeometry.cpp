#include <QTest>

#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/SphericalGeometry.h>

#include <cmath>

using namespace sv;

Q_DECLARE_METATYPE(sv::MapRect)

namespace {

constexpr double W = kMapWorldWidth;

bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class tst_MapGeometry : public QObject {
    Q_OBJECT

private slots:
    void mapPointOfKnownCoordinates_data();
    void mapPointOfKnownCoordinates();
    void coordinateSurvivesMapPointRoundTrip_data();
    void coordinateSurvivesMapPointRoundTrip();
    void latitudeBeyondWorldEdgeIsClamped();
    void pointsPerMeterFollowLatitude_data();
    void pointsPerMeterFollowLatitude();

    void nullRectIsKnownByItsOrigin();
    void unionAndIntersection_data();
    void unionAndIntersection();
    void containmentIsHalfOpen();
    void insetShrinksOrGrowsAndVanishes();
    void spanAndRemainderAcross180thMeridian_data();
    void spanAndRemainderAcross180thMeridian();
    void regionSurvivesRectRoundTrip_data();
    void regionSurvivesRectRoundTrip();
    void regionAcross180thMeridianGivesSpanningRect();

    void initialHeading_data();
    void initialHeading();
    void destination_data();
    void destination();
    void hopsGoTheirDistanceAlongTheirHeading_data();
    void hopsGoTheirDistanceAlongTheirHeading();
    void distanceAndInterpolation();
};

void tst_MapGeometry::mapPointOfKnownCoordinates_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::newRow("origin") << 0.0 << 0.0 << W / 2 << W / 2;
    QTest::newRow("north-west corner") << 85.0511287798066 << -180.0 << 0.0 << 0.0;
    QTest::newRow("south-east corner") << -85.0511287798066 << 180.0 << W << W;
    QTest::newRow("north-east corner") << 85.0511287798066 << 180.0 << W << 0.0;
    QTest::newRow("south-west corner") << -85.0511287798066 << -180.0 << 0.0 << W;
    QTest::newRow("London") << 51.5 << -0.1275 << 134122657.109 << 89270504.806;
    QTest::newRow("on the 180th meridian") << 0.0 << -180.0 << 0.0 << W / 2;
}

void tst_MapGeometry::mapPointOfKnownCoordinates()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, x);
    QFETCH(double, y);
    const MapPoint p = mapPointForCoordinate({ latitude, longitude });
    QVERIFY2(near(p.x, x, 0.01), qPrintable(QString::number(p.x, 'f', 3)));
    QVERIFY2(near(p.y, y, 0.01), qPrintable(QString::number(p.y, 'f', 3)));
}

void tst_MapGeometry::coordinateSurvivesMapPointRoundTrip_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::newRow("origin") << 0.0 << 0.0;
    QTest::newRow("Denver") << 39.7392 << -104.9903;
    QTest::newRow("Sydney") << -33.8688 << 151.2093;
    QTest::newRow("far north") << 85.05 << 179.999;
}

void tst_MapGeometry::coordinateSurvivesMapPointRoundTrip()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    const Coordinate2D back = coordinateForMapPoint(mapPointForCoordinate({ latitude, longitude }));
    QVERIFY(near(back.latitude, latitude, 1e-9));
    QVERIFY(near(back.longitude, longitude, 1e-9));
}

void tst_MapGeometry::latitudeBeyondWorldEdgeIsClamped()
{
    const MapPoint north = mapPointForCoordinate({ 90, 0 });
    const MapPoint south = mapPointForCoordinate({ -90, 0 });
    QVERIFY(std::isfinite(north.y) && near(north.y, 0, 0.01));
    QVERIFY(std::isfinite(south.y) && near(south.y, W, 0.01));
}

void tst_MapGeometry::pointsPerMeterFollowLatitude_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("pointsPerMeter");
    QTest::newRow("equator") << 0.0 << 6.698324247899813;
    QTest::newRow("60 north, twice the equator") << 60.0 << 13.396648495799624;
    QTest::newRow("60 south") << -60.0 << 13.396648495799624;
}

void tst_MapGeometry::pointsPerMeterFollowLatitude()
{
    QFETCH(double, latitude);
    QFETCH(double, pointsPerMeter);
    QVERIFY(near(mapPointsPerMeterAtLatitude(latitude), pointsPerMeter, 1e-9));
    QVERIFY(near(metersPerMapPointAtLatitude(latitude) * pointsPerMeter, 1, 1e-12));
}

void tst_MapGeometry::nullRectIsKnownByItsOrigin()
{
    QVERIFY(mapRectIsNull(mapRectNull()));
    QVERIFY(!mapRectIsNull(mapRectMake(0, 0, 0, 0)));
    QVERIFY(mapRectIsEmpty(mapRectMake(5, 5, 0, 10)));
    QVERIFY(!mapRectIsEmpty(mapRectWorld()));
    QCOMPARE(mapRectWorld(), mapRectMake(0, 0, W, W));
    QCOMPARE(mapSizeWorld().width, 268435456.0);
}

void tst_MapGeometry::unionAndIntersection_data()
{
    QTest::addColumn<MapRect>("a");
    QTest::addColumn<MapRect>("b");
    QTest::addColumn<MapRect>("unite");
    QTest::addColumn<MapRect>("intersect");
    QTest::newRow("overlapping") << mapRectMake(0, 0, 10, 10) << mapRectMake(5, 5, 10, 10) << mapRectMake(0, 0, 15, 15)
                                 << mapRectMake(5, 5, 5, 5);
    QTest::newRow("apart") << mapRectMake(0, 0, 10, 10) << mapRectMake(20, 0, 5, 5) << mapRectMake(0, 0, 25, 10)
                           << mapRectNull();
    QTest::newRow("one inside the other") << mapRectMake(0, 0, 100, 100) << mapRectMake(10, 20, 5, 5)
                                          << mapRectMake(0, 0, 100, 100) << mapRectMake(10, 20, 5, 5);
    QTest::newRow("null adds nothing") << mapRectNull() << mapRectMake(3, 4, 5, 6) << mapRectMake(3, 4, 5, 6)
                                       << mapRectNull();
}

void tst_MapGeometry::unionAndIntersection()
{
    QFETCH(MapRect, a);
    QFETCH(MapRect, b);
    QFETCH(MapRect, unite);
    QFETCH(MapRect, intersect);
    QCOMPARE(mapRectUnion(a, b), unite);
    QCOMPARE(mapRectUnion(b, a), unite);
    const MapRect i = mapRectIntersection(a, b);
    QCOMPARE(mapRectIsNull(i), mapRectIsNull(intersect));
    if (!mapRectIsNull(intersect))
        QCOMPARE(i, intersect);
    QCOMPARE(mapRectIntersectsRect(a, b), !mapRectIsNull(intersect));
}

void tst_MapGeometry::containmentIsHalfOpen()
{
    const MapRect r = mapRectMake(10, 10, 10, 10);
    QVERIFY(mapRectContainsPoint(r, { 10, 10 }));
    QVERIFY(mapRectContainsPoint(r, { 19.999, 19.999 }));
    QVERIFY(!mapRectContainsPoint(r, { 20, 15 }));
    QVERIFY(!mapRectContainsPoint(r, { 15, 20 }));
    QVERIFY(!mapRectContainsPoint(mapRectNull(), { 0, 0 }));
    QVERIFY(mapRectContainsRect(r, mapRectMake(10, 10, 10, 10)));
    QVERIFY(mapRectContainsRect(r, mapRectMake(12, 12, 2, 2)));
    QVERIFY(!mapRectContainsRect(r, mapRectMake(12, 12, 10, 2)));
    QVERIFY(!mapRectContainsRect(r, mapRectNull()));
}

void tst_MapGeometry::insetShrinksOrGrowsAndVanishes()
{
    const MapRect r = mapRectMake(100, 100, 50, 40);
    QCOMPARE(mapRectInset(r, 5, 10), mapRectMake(105, 110, 40, 20));
    QCOMPARE(mapRectInset(r, -10, -10), mapRectMake(90, 90, 70, 60));
    QVERIFY(mapRectIsNull(mapRectInset(r, 30, 0)));
    QVERIFY(mapRectIsNull(mapRectInset(mapRectNull(), -5, -5)));
    QCOMPARE(mapRectOffset(r, -100, 5), mapRectMake(0, 105, 50, 40));
}

void tst_MapGeometry::spanAndRemainderAcross180thMeridian_data()
{
    QTest::addColumn<MapRect>("rect");
    QTest::addColumn<bool>("spans");
    QTest::addColumn<MapRect>("remainder");
    QTest::newRow("inside the world") << mapRectMake(1000, 0, 5000, 5000) << false << mapRectNull();
    QTest::newRow("touching the east edge") << mapRectMake(W - 100, 0, 100, 50) << false << mapRectNull();
    QTest::newRow("past the east edge") << mapRectMake(W - 100, 20, 300, 50) << true << mapRectMake(0, 20, 200, 50);
    QTest::newRow("past the west edge") << mapRectMake(-300, 20, 400, 50) << true << mapRectMake(W - 300, 20, 300, 50);
    QTest::newRow("wholly east of the world") << mapRectMake(W + 10, 0, 20, 20) << true << mapRectMake(10, 0, 20, 20);
    QTest::newRow("null") << mapRectNull() << false << mapRectNull();
}

void tst_MapGeometry::spanAndRemainderAcross180thMeridian()
{
    QFETCH(MapRect, rect);
    QFETCH(bool, spans);
    QFETCH(MapRect, remainder);
    QCOMPARE(mapRectSpans180thMeridian(rect), spans);
    const MapRect r = mapRectRemainder(rect);
    QCOMPARE(mapRectIsNull(r), mapRectIsNull(remainder));
    if (!mapRectIsNull(remainder))
        QCOMPARE(r, remainder);
}

void tst_MapGeometry::regionSurvivesRectRoundTrip_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitudeDelta");
    QTest::addColumn<double>("longitudeDelta");
    QTest::newRow("Europe") << 50.0 << 10.0 << 20.0 << 40.0;
    QTest::newRow("southern Pacific") << -30.0 << -150.0 << 10.0 << 12.0;
    QTest::newRow("across the 180th meridian") << 10.0 << 179.0 << 4.0 << 4.0;
    QTest::newRow("small") << 39.7392 << -104.9903 << 0.01 << 0.02;
    QTest::newRow("the North Atlantic, wide") << 50.0 << -30.0 << 40.0 << 90.0;
    QTest::newRow("the Arctic") << 70.0 << 20.0 << 25.0 << 120.0;
    QTest::newRow("southern ocean") << -55.0 << 100.0 << 30.0 << 60.0;
}

void tst_MapGeometry::regionSurvivesRectRoundTrip()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, latitudeDelta);
    QFETCH(double, longitudeDelta);
    const CoordinateRegion region { { latitude, longitude }, { latitudeDelta, longitudeDelta } };
    const MapRect rect = mapRectForCoordinateRegion(region);
    QVERIFY(rect.origin.x >= 0 && rect.origin.x < W);
    const CoordinateRegion back = coordinateRegionForMapRect(rect);
    QVERIFY(near(back.center.latitude, latitude, 1e-9));
    QVERIFY(near(back.center.longitude, longitude, 1e-9));
    QVERIFY(near(back.span.latitudeDelta, latitudeDelta, 1e-9));
    QVERIFY(near(back.span.longitudeDelta, longitudeDelta, 1e-9));
    // The rect is centred where the map is centred when it shows the region, and its edges'
    // latitudes differ by the span (Mercator puts the centre north of the edges' midpoint).
    const MapPoint centre = mapPointForCoordinate({ latitude, longitude });
    QVERIFY(near(rect.midY(), centre.y, 1e-3));
    const double north = coordinateForMapPoint({ rect.midX(), rect.minY() }).latitude;
    const double south = coordinateForMapPoint({ rect.midX(), rect.maxY() }).latitude;
    QVERIFY(near(north - south, latitudeDelta, 1e-9));
    // The centre lies towards the nearer pole from the edges' midpoint.
    QVERIFY((latitude >= 0 ? north - latitude : latitude - south) <= latitudeDelta / 2 + 1e-9);
    QVERIFY(near(rect.width(), longitudeDelta / 360 * W, 1e-6));
}

void tst_MapGeometry::regionAcross180thMeridianGivesSpanningRect()
{
    const MapRect rect = mapRectForCoordinateRegion({ { 0, 179 }, { 2, 4 } });
    QVERIFY(mapRectSpans180thMeridian(rect));
    QVERIFY(near(rect.minX(), W * 357.0 / 360, 1e-6));
    const MapRect remainder = mapRectRemainder(rect);
    QVERIFY(near(remainder.minX(), 0, 1e-6));
    QVERIFY(near(remainder.width(), W / 360, 1e-6));
}

void tst_MapGeometry::initialHeading_data()
{
    QTest::addColumn<double>("fromLatitude");
    QTest::addColumn<double>("fromLongitude");
    QTest::addColumn<double>("toLatitude");
    QTest::addColumn<double>("toLongitude");
    QTest::addColumn<double>("heading");
    QTest::newRow("north") << 0.0 << 0.0 << 10.0 << 0.0 << 0.0;
    QTest::newRow("east") << 0.0 << 0.0 << 0.0 << 90.0 << 90.0;
    QTest::newRow("south") << 0.0 << 0.0 << -10.0 << 0.0 << 180.0;
    QTest::newRow("west stays positive") << 0.0 << 0.0 << 0.0 << -90.0 << 270.0;
    QTest::newRow("east across the 180th meridian") << 0.0 << 179.0 << 0.0 << -179.0 << 90.0;
    QTest::newRow("Heathrow to Kennedy") << 51.4775 << -0.4614 << 40.6413 << -73.7781 << 287.93275755;
    QTest::newRow("north-west, slightly") << 0.0 << 0.0 << 10.0 << -0.000001 << 359.999994329;
}

void tst_MapGeometry::initialHeading()
{
    QFETCH(double, fromLatitude);
    QFETCH(double, fromLongitude);
    QFETCH(double, toLatitude);
    QFETCH(double, toLongitude);
    QFETCH(double, heading);
    const double h = geometryHeading({ fromLatitude, fromLongitude }, { toLatitude, toLongitude });
    QVERIFY(h >= 0 && h < 360);
    QVERIFY2(near(h, heading, 1e-6), qPrintable(QString::number(h, 'f', 9)));
}

void tst_MapGeometry::destination_data()
{
    const double quarter = 10007557.535177227; // a quarter of the sphere's circumference
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("toLatitude");
    QTest::addColumn<double>("toLongitude");
    QTest::newRow("quarter east along the equator") << 0.0 << 0.0 << quarter << 90.0 << 0.0 << 90.0;
    QTest::newRow("eighth north") << 0.0 << 0.0 << quarter / 2 << 0.0 << 45.0 << 0.0;
    QTest::newRow("two degrees east across the 180th meridian")
        << 0.0 << 179.0 << 222390.16744838282 << 90.0 << 0.0 << -179.0;
    QTest::newRow("back onto the 180th meridian gives -180")
        << 0.0 << 179.0 << 111195.08372419141 << 90.0 << 0.0 << -180.0;
    QTest::newRow("no distance stays put") << 51.5 << -0.1 << 0.0 << 123.0 << 51.5 << -0.1;
    QTest::newRow("backwards along the heading") << 0.0 << 0.0 << -quarter / 2 << 0.0 << -45.0 << 0.0;
}

void tst_MapGeometry::destination()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, distance);
    QFETCH(double, heading);
    QFETCH(double, toLatitude);
    QFETCH(double, toLongitude);
    const Coordinate2D to = geometryOffset({ latitude, longitude }, distance, heading);
    QVERIFY2(near(to.latitude, toLatitude, 1e-9), qPrintable(QString::number(to.latitude, 'f', 12)));
    QVERIFY2(near(to.longitude, toLongitude, 1e-9), qPrintable(QString::number(to.longitude, 'f', 12)));
    QVERIFY(to.longitude >= -180 && to.longitude < 180);
}

// An aircraft's reckoning between two reports: metres to tens of kilometres, at any latitude
// and heading. The destination lies the distance away, and the great circle to it leaves on the
// heading (backwards for a negative distance).
void tst_MapGeometry::hopsGoTheirDistanceAlongTheirHeading_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("heading");
    QTest::newRow("a metre north") << 51.47 << -0.45 << 1.0 << 0.0;
    QTest::newRow("15 km north-east") << 51.47 << -0.45 << 15000.0 << 45.0;
    QTest::newRow("40 km south-west, southern hemisphere") << -33.9 << 151.2 << 40000.0 << 225.0;
    QTest::newRow("60 km due east at 60 degrees") << 60.0 << 10.0 << 60000.0 << 90.0;
    QTest::newRow("70 km due west at 79.9 degrees") << 79.9 << 20.0 << 70000.0 << 270.0;
    QTest::newRow("30 km due east at 80.1 degrees") << 80.1 << 20.0 << 30000.0 << 90.0;
    QTest::newRow("20 km south at -85 degrees") << -85.0 << 0.0 << 20000.0 << 180.0;
    QTest::newRow("12 km east across the 180th meridian") << 0.0 << 179.95 << 12000.0 << 90.0;
    QTest::newRow("12 km west across the 180th meridian") << -10.0 << -179.95 << 12000.0 << 270.0;
    QTest::newRow("8 km backwards along 300 degrees") << 35.0 << 139.0 << -8000.0 << 300.0;
    QTest::newRow("200 km") << 40.0 << -74.0 << 200000.0 << 61.0;
    QTest::newRow("25 km along a heading between whole degrees") << 47.3 << 8.5 << 25000.0 << 137.25;
    QTest::newRow("5 km along a heading past a full turn") << 12.0 << 77.0 << 5000.0 << 405.0;
}

void tst_MapGeometry::hopsGoTheirDistanceAlongTheirHeading()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, distance);
    QFETCH(double, heading);
    const Coordinate2D from { latitude, longitude };
    const Coordinate2D to = geometryOffset(from, distance, heading);
    QVERIFY(to.longitude >= -180 && to.longitude < 180);
    QVERIFY2(near(geometryDistance(from, to), std::abs(distance), 1e-6),
        qPrintable(QString::number(geometryDistance(from, to), 'f', 9)));
    const double leaving = distance < 0 ? std::fmod(heading + 180, 360) : heading;
    QVERIFY2(near(geometryHeading(from, to), std::fmod(leaving, 360), 1e-6),
        qPrintable(QString::number(geometryHeading(from, to), 'f', 9)));

    // The same destination with its map point, which agrees with the projection's to rounding.
    const CoordinateOnMap onMap = geometryOffsetOnMap(from, distance, heading);
    QCOMPARE(onMap.coordinate.latitude, to.latitude);
    QCOMPARE(onMap.coordinate.longitude, to.longitude);
    const MapPoint projected = mapPointForCoordinate(to);
    QVERIFY(near(onMap.mapPoint.x, projected.x, 1e-6));
    QVERIFY2(near(onMap.mapPoint.y, projected.y, 1e-6), qPrintable(QString::number(onMap.mapPoint.y - projected.y)));
}

void tst_MapGeometry::distanceAndInterpolation()
{
    QVERIFY(near(geometryDistance({ 0, 0 }, { 0, 90 }), 10007557.535177227, 1e-6));
    QVERIFY(near(geometryDistance({ 0, 179 }, { 0, -179 }), 222390.16744838282, 1e-6));
    const Coordinate2D from { 51.4775, -0.4614 };
    const Coordinate2D to { 40.6413, -73.7781 };
    const Coordinate2D half = geometryInterpolate(from, to, 0.5);
    QVERIFY(near(geometryDistance(from, half), geometryDistance(half, to), 1e-3));
    // Great circles from Europe to New York bow north of both ends.
    QVERIFY(half.latitude > from.latitude);
    const Coordinate2D end = geometryInterpolate(from, to, 1);
    QVERIFY(near(end.latitude, to.latitude, 1e-9) && near(end.longitude, to.longitude, 1e-9));
}

QTEST_GUILESS_MAIN(tst_MapGeometry)
#include "tst_mapgeometry.moc"
