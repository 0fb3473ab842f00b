#include <QtTest>

#include "Platform/Map/MapCamera.h"

using namespace sv;

class tst_MapCamera : public QObject {
    Q_OBJECT

private slots:
    void pointsAndMapPointsRoundTrip();
    void zoomScaleIsTheWebMapScale_data();
    void zoomScaleIsTheWebMapScale();
    void visibleRectAcross180thMeridianStartsInTheWorld();
    void zoomAboutKeepsAnchorFixed();
    void panFollowsThePointer();
    void fittingUsesTheSpaceInsideInsets();
    void centreStaysInsideTheWorldNorthAndSouth();
};

void tst_MapCamera::pointsAndMapPointsRoundTrip()
{
    MapCamera camera;
    camera.setViewportSize({800, 600});
    camera.setPosition({mapPointForCoordinate({51.5, -0.12}), 9.3});
    for (const QPointF p : {QPointF(0, 0), QPointF(400, 300), QPointF(799, 17)}) {
        const QPointF back = camera.pointForMapPoint(camera.mapPointForPoint(p));
        QVERIFY(std::abs(back.x() - p.x()) < 1e-6 && std::abs(back.y() - p.y()) < 1e-6);
    }
    const QPointF centre = camera.pointForCoordinate({51.5, -0.12});
    QVERIFY(std::abs(centre.x() - 400) < 1e-6 && std::abs(centre.y() - 300) < 1e-6);
}

void tst_MapCamera::zoomScaleIsTheWebMapScale_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("mapPointsPerPoint");
    QTest::newRow("0: world in 256 points") << 0.0 << kMapWorldWidth / 256;
    QTest::newRow("20: one map point a point") << 20.0 << 1.0;
    QTest::newRow("6.5") << 6.5 << kMapWorldWidth / (256 * std::exp2(6.5));
}

void tst_MapCamera::zoomScaleIsTheWebMapScale()
{
    QFETCH(double, zoom);
    QFETCH(double, mapPointsPerPoint);
    MapCamera camera;
    camera.setZoom(zoom);
    QCOMPARE(camera.mapPointsPerPoint(), mapPointsPerPoint);
}

void tst_MapCamera::visibleRectAcross180thMeridianStartsInTheWorld()
{
    MapCamera camera;
    camera.setViewportSize({512, 512});
    camera.setPosition({mapPointForCoordinate({0, 179.9}), 6});
    const MapRect rect = camera.visibleMapRect();
    QVERIFY(rect.origin.x >= 0 && rect.origin.x < kMapWorldWidth);
    QVERIFY(mapRectSpans180thMeridian(rect));
    QCOMPARE(rect.width(), 512 * camera.mapPointsPerPoint());
    // A point east of the meridian shows east of the centre, not a world away.
    QVERIFY(camera.pointForCoordinate({0, -179.9}).x() > 256);
    const double east = camera.coordinateForPoint({500, 256}).longitude;
    QVERIFY(east > -180 && east < -170);
}

void tst_MapCamera::zoomAboutKeepsAnchorFixed()
{
    MapCamera camera;
    camera.setViewportSize({800, 600});
    camera.setPosition({mapPointForCoordinate({40, -100}), 5});
    const QPointF anchor(100, 500);
    const MapPoint under = camera.mapPointForPoint(anchor);
    camera.zoomAbout(anchor, 7.25);
    const MapPoint still = camera.mapPointForPoint(anchor);
    QVERIFY(std::abs(still.x - under.x) < 1e-3 && std::abs(still.y - under.y) < 1e-3);
    QCOMPARE(camera.zoom(), 7.25);
}

void tst_MapCamera::panFollowsThePointer()
{
    MapCamera camera;
    camera.setViewportSize({800, 600});
    camera.setPosition({mapPointForCoordinate({10, 10}), 8});
    const MapPoint grabbed = camera.mapPointForPoint({300, 300});
    camera.panBy({-120, 40});
    const QPointF now = camera.pointForMapPoint(grabbed);
    QVERIFY(std::abs(now.x() - 180) < 1e-6 && std::abs(now.y() - 340) < 1e-6);
}

void tst_MapCamera::fittingUsesTheSpaceInsideInsets()
{
    MapCamera camera;
    camera.setViewportSize({1000, 600});
    const MapRect rect = mapRectForCoordinateRegion({{45, 10}, {5, 5}});
    const EdgeInsets insets(400, 0, 0, 0);  // a pane over the left 400 points
    camera.setPosition(camera.positionFitting(rect, insets));
    const QPointF topLeft = camera.pointForMapPoint(rect.origin);
    const QPointF bottomRight = camera.pointForMapPoint({rect.maxX(), rect.maxY()});
    QVERIFY(topLeft.x() >= 400 - 1e-6 && bottomRight.x() <= 1000 + 1e-6);
    QVERIFY(topLeft.y() >= -1e-6 && bottomRight.y() <= 600 + 1e-6);
    // It touches the free area on one side or the other: as close as it fits.
    QVERIFY(std::abs(bottomRight.y() - topLeft.y() - 600) < 1e-6
            || std::abs(bottomRight.x() - topLeft.x() - 600) < 1e-6);
}

void tst_MapCamera::centreStaysInsideTheWorldNorthAndSouth()
{
    MapCamera camera;
    camera.setViewportSize({512, 512});
    camera.setPosition({{kMapWorldWidth * 1.25, 0}, 3});
    QCOMPARE(camera.center().x, kMapWorldWidth * 0.25);
    QCOMPARE(camera.visibleMapRect().minY(), 0.0);
    camera.setZoom(0);  // the world is smaller than the view: it sits in the middle
    QCOMPARE(camera.center().y, kMapWorldHeight / 2);
}

QTEST_GUILESS_MAIN(tst_MapCamera)
#include "tst_mapcamera.moc"
