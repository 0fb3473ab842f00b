#include <QTest>

#include <Platform/Map/MapCamera.h>

#include <cmath>

using namespace sv;

class tst_MapCamera : public QObject {
    Q_OBJECT

private slots:
    void pointsAndMapPointsRoundTrip();
    void zoomScaleIsTheWebMapScale_data();
    void zoomScaleIsTheWebMapScale();
    void visibleRectAcross180thMeridianStartsInTheWorld();
    void aWholeWorldViewStartsAtTheWorldsLeftEdge_data();
    void aWholeWorldViewStartsAtTheWorldsLeftEdge();
    void zoomAboutKeepsAnchorFixed();
    void panFollowsThePointer();
    void fittingUsesTheSpaceInsideInsets();
    void centreStaysInsideTheWorldNorthAndSouth();
    void farthestZoomFillsTheViewWithTheWorld_data();
    void farthestZoomFillsTheViewWithTheWorld();
    void growingViewportRaisesTheZoomToKeepTheWorldFillingIt();
    void visibleRectIsExactlyWhatTheViewShows_data();
    void visibleRectIsExactlyWhatTheViewShows();
};

void tst_MapCamera::pointsAndMapPointsRoundTrip()
{
    MapCamera camera;
    camera.setViewportSize({ 800, 600 });
    camera.setPosition({ mapPointForCoordinate({ 51.5, -0.12 }), 9.3 });
    for (const QPointF p : { QPointF(0, 0), QPointF(400, 300), QPointF(799, 17) }) {
        const QPointF back = camera.pointForMapPoint(camera.mapPointForPoint(p));
        QVERIFY(std::abs(back.x() - p.x()) < 1e-6 && std::abs(back.y() - p.y()) < 1e-6);
    }
    const QPointF centre = camera.pointForCoordinate({ 51.5, -0.12 });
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
    camera.setViewportSize({ 512, 512 });
    camera.setPosition({ mapPointForCoordinate({ 0, 179.9 }), 6 });
    const MapRect rect = camera.visibleMapRect();
    QVERIFY(rect.origin.x >= 0 && rect.origin.x < kMapWorldWidth);
    QVERIFY(mapRectSpans180thMeridian(rect));
    QCOMPARE(rect.width(), 512 * camera.mapPointsPerPoint());
    // A point east of the meridian shows east of the centre, not a world away.
    QVERIFY(camera.pointForCoordinate({ 0, -179.9 }).x() > 256);
    const double east = camera.coordinateForPoint({ 500, 256 }).longitude;
    QVERIFY(east > -180 && east < -170);
}

void tst_MapCamera::aWholeWorldViewStartsAtTheWorldsLeftEdge_data()
{
    QTest::addColumn<double>("centreX");
    QTest::newRow("centred") << kMapWorldWidth / 2;
    // Its left edge a rounding error west of the world's: it is the world's own edge, not the
    // edge of the next copy of the world one world width east.
    QTest::newRow("a rounding error west") << std::nextafter(kMapWorldWidth / 2, 0.0);
    QTest::newRow("a few rounding errors west") << kMapWorldWidth / 2 - 1e-7;
    QTest::newRow("a rounding error east") << std::nextafter(kMapWorldWidth / 2, kMapWorldWidth);
}

void tst_MapCamera::aWholeWorldViewStartsAtTheWorldsLeftEdge()
{
    QFETCH(double, centreX);
    MapCamera camera;
    camera.setViewportSize({ 256, 256 });
    camera.setPosition({ { centreX, kMapWorldWidth / 2 }, 0 });
    const MapRect rect = camera.visibleMapRect();
    QCOMPARE(rect.width(), kMapWorldWidth);
    QVERIFY2(rect.origin.x >= 0 && rect.origin.x < 1, qPrintable(QString::number(rect.origin.x, 'f')));
    // Every place of the world is inside what the view shows.
    for (const double longitude : { -179.0, -90.0, 0.0, 90.0, 179.0 })
        QVERIFY(mapRectContainsPoint(rect, mapPointForCoordinate({ 10, longitude })));
}

void tst_MapCamera::zoomAboutKeepsAnchorFixed()
{
    MapCamera camera;
    camera.setViewportSize({ 800, 600 });
    camera.setPosition({ mapPointForCoordinate({ 40, -100 }), 5 });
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
    camera.setViewportSize({ 800, 600 });
    camera.setPosition({ mapPointForCoordinate({ 10, 10 }), 8 });
    const MapPoint grabbed = camera.mapPointForPoint({ 300, 300 });
    camera.panBy({ -120, 40 });
    const QPointF now = camera.pointForMapPoint(grabbed);
    QVERIFY(std::abs(now.x() - 180) < 1e-6 && std::abs(now.y() - 340) < 1e-6);
}

void tst_MapCamera::fittingUsesTheSpaceInsideInsets()
{
    MapCamera camera;
    camera.setViewportSize({ 1000, 600 });
    const MapRect rect = mapRectForCoordinateRegion({ { 45, 10 }, { 5, 5 } });
    const EdgeInsets insets(400, 0, 0, 0); // a pane over the left 400 points
    camera.setPosition(camera.positionFitting(rect, insets));
    const QPointF topLeft = camera.pointForMapPoint(rect.origin);
    const QPointF bottomRight = camera.pointForMapPoint({ rect.maxX(), rect.maxY() });
    QVERIFY(topLeft.x() >= 400 - 1e-6 && bottomRight.x() <= 1000 + 1e-6);
    QVERIFY(topLeft.y() >= -1e-6 && bottomRight.y() <= 600 + 1e-6);
    // It touches the free area on one side or the other: as close as it fits.
    QVERIFY(
        std::abs(bottomRight.y() - topLeft.y() - 600) < 1e-6 || std::abs(bottomRight.x() - topLeft.x() - 600) < 1e-6);
}

void tst_MapCamera::centreStaysInsideTheWorldNorthAndSouth()
{
    MapCamera camera;
    camera.setViewportSize({ 512, 512 });
    camera.setPosition({ { kMapWorldWidth * 1.25, 0 }, 3 });
    QCOMPARE(camera.center().x, kMapWorldWidth * 0.25);
    QCOMPARE(camera.visibleMapRect().minY(), 0.0);
    camera.setZoom(0); // the world is smaller than the view: it sits in the middle
    QCOMPARE(camera.center().y, kMapWorldHeight / 2);
}

void tst_MapCamera::farthestZoomFillsTheViewWithTheWorld_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::newRow("wide") << QSizeF(1600, 500);
    QTest::newRow("tall") << QSizeF(400, 1000);
    QTest::newRow("square") << QSizeF(512, 512);
    QTest::newRow("small") << QSizeF(200, 120);
}

void tst_MapCamera::farthestZoomFillsTheViewWithTheWorld()
{
    QFETCH(QSizeF, viewport);
    MapCamera camera;
    camera.setViewportSize(viewport);
    camera.setPosition({ mapPointForCoordinate({ 60, 100 }), 0 });
    // The world is as wide as the view's larger side: nothing repeats side by side and no
    // empty band shows beyond the poles.
    const double worldPoints = kMapWorldWidth / camera.mapPointsPerPoint();
    QVERIFY2(std::abs(worldPoints - std::max({ viewport.width(), viewport.height(), 256.0 })) < 1e-6,
        qPrintable(QString::number(worldPoints)));
    const MapRect rect = camera.visibleMapRect();
    QVERIFY(rect.minY() >= -1e-6 && rect.maxY() <= kMapWorldHeight + 1e-6);
    QVERIFY(rect.width() <= kMapWorldWidth + 1e-6);
    QCOMPARE(camera.zoom(), camera.minimumZoom());
}

void tst_MapCamera::growingViewportRaisesTheZoomToKeepTheWorldFillingIt()
{
    MapCamera camera;
    camera.setViewportSize({ 512, 512 });
    camera.setPosition({ mapPointForCoordinate({ 10, 20 }), 1 });
    QCOMPARE(camera.zoom(), 1.0);
    camera.setViewportSize({ 2048, 600 });
    QCOMPARE(camera.zoom(), 3.0);
    // A zoom closer in than the farthest is kept.
    camera.setZoom(5);
    camera.setViewportSize({ 1024, 1024 });
    QCOMPARE(camera.zoom(), 5.0);
}

void tst_MapCamera::visibleRectIsExactlyWhatTheViewShows_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("longitude");
    QTest::newRow("farthest, wide") << QSizeF(1280, 800) << 0.0 << 0.0;
    QTest::newRow("farthest, tall") << QSizeF(500, 1100) << 0.0 << -120.0;
    QTest::newRow("zoom 2, wide") << QSizeF(1280, 800) << 2.5 << 179.0;
    QTest::newRow("zoom 5, tall") << QSizeF(500, 1100) << 5.0 << -60.0;
    QTest::newRow("zoom 10") << QSizeF(1280, 800) << 10.0 << 2.35;
}

void tst_MapCamera::visibleRectIsExactlyWhatTheViewShows()
{
    QFETCH(QSizeF, viewport);
    QFETCH(double, zoom);
    QFETCH(double, longitude);
    MapCamera camera;
    camera.setViewportSize(viewport);
    camera.setPosition({ mapPointForCoordinate({ 20, longitude }), zoom });
    const MapRect rect = camera.visibleMapRect();
    // Mapped linearly onto the view, the rect puts every point where the camera does: the
    // renderer places its markers that way over the base map.
    const double ratioX = viewport.width() / rect.width();
    const double ratioY = viewport.height() / rect.height();
    for (const Coordinate2D coordinate :
        { camera.coordinateForPoint({ 3, 5 }), camera.coordinateForPoint({ viewport.width() / 2, 40 }),
            camera.coordinateForPoint({ viewport.width() - 7, viewport.height() - 9 }) }) {
        MapPoint point = mapPointForCoordinate(coordinate);
        if (point.x < rect.minX())
            point.x += kMapWorldWidth;
        const QPointF linear((point.x - rect.minX()) * ratioX, (point.y - rect.minY()) * ratioY);
        const QPointF camerasOwn = camera.pointForCoordinate(coordinate);
        QVERIFY2(std::abs(linear.x() - camerasOwn.x()) < 1e-3 && std::abs(linear.y() - camerasOwn.y()) < 1e-3,
            qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                           .arg(linear.x())
                           .arg(linear.y())
                           .arg(camerasOwn.x())
                           .arg(camerasOwn.y())));
    }
}

QTEST_GUILESS_MAIN(tst_MapCamera)
#include "tst_mapcamera.moc"
