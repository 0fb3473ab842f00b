#include <CameraView/TARNCockpitViewController.h>

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/OfflineBaseMap.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {

constexpr int kLoadTimeout = 20000;
const QColor kSky = QColor::fromRgbF(0.659f, 0.784f, 0.902f, 1.0f);

// Keeps Mesa's driver loaded between the GL widgets of one test program.
void keepGLDriversLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains("/dri/"))
            dlopen(line.mid(slash).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where the blue user-location dot is drawn in a frame: the middle of its blue pixels.
std::optional<QPointF> blueDot(const QImage& frame)
{
    double x = 0, y = 0;
    int n = 0;
    for (int row = 0; row < frame.height(); ++row)
        for (int column = 0; column < frame.width(); ++column) {
            const QColor c = frame.pixelColor(column, row);
            if (c.blue() > 230 && c.red() < 30 && c.green() > 100 && c.green() < 140) {
                x += column;
                y += row;
                ++n;
            }
        }
    if (n < 10)
        return std::nullopt;
    return QPointF(x / n, y / n);
}

} // namespace

class TestCockpitView : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(sv::MapView::canCreate());
        {
            sv::MapView probe;
            probe.show();
            QVERIFY(QTest::qWaitForWindowExposed(&probe));
            keepGLDriversLoaded();
        }
        sv::ApplicationPaths::setRootForTesting(m_root.path());
    }

    void eyeAltitudeFollowsTheAircraft_data()
    {
        QTest::addColumn<double>("feet");
        QTest::addColumn<float>("metres");
        QTest::newRow("2,000 ft") << 2000.0 << 762.0f;
        QTest::newRow("on the ground") << 0.0 << 762.0f;
        QTest::newRow("35,000 ft") << 35000.0 << 16764.0f;
    }

    void eyeAltitudeFollowsTheAircraft()
    {
        QFETCH(double, feet);
        QFETCH(float, metres);
        QCOMPARE(TARNCockpitViewController::eyeAltitude(feet), metres);
    }

    // A point east of the centre is drawn above it once the map faces east, and a tilted map
    // shows the sky above its horizon.
    void headingTurnsAndPitchTiltsTheDrawing()
    {
        sv::MapView view;
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const sv::Coordinate2D centre { 47.0, 8.0 };
        view.setCenterCoordinateAndZoom(centre, 9);
        view.setShowsUserLocation(true);
        view.setUserLocation(sv::geometryOffset(centre, 20000, 90));
        QTRY_VERIFY_WITH_TIMEOUT(view.isFullyLoaded(), kLoadTimeout);
        const std::optional<QPointF> northUp = blueDot(view.grabFramebuffer());
        QVERIFY(northUp);
        QVERIFY(northUp->x() > 250 && std::abs(northUp->y() - 200) < 3);
        const int flatTiles = view.tilesDrawnLastFrame();

        view.setHeading(90);
        QTRY_VERIFY_WITH_TIMEOUT(view.isFullyLoaded(), kLoadTimeout);
        const std::optional<QPointF> facingEast = blueDot(view.grabFramebuffer());
        QVERIFY(facingEast);
        QVERIFY2(std::abs(facingEast->x() - 200) < 3 && std::abs((200 - facingEast->y()) - (northUp->x() - 200)) < 3,
            qPrintable(QStringLiteral("%1, %2").arg(facingEast->x()).arg(facingEast->y())));

        view.setSkyColor(kSky);
        view.setPitch(80);
        QTRY_VERIFY_WITH_TIMEOUT(view.isFullyLoaded(), kLoadTimeout);
        const QImage tilted = view.grabFramebuffer();
        QVERIFY2(near(tilted.pixelColor(200, 5), kSky), qPrintable(tilted.pixelColor(200, 5).name()));
        QVERIFY(!near(tilted.pixelColor(200, 395), kSky));
        // The ground towards the horizon needs more tiles than the flat view.
        QVERIFY(view.tilesDrawnLastFrame() > flatTiles);
        // The point ahead recedes: still straight above the centre, closer to it.
        const std::optional<QPointF> ahead = blueDot(tilted);
        QVERIFY(ahead);
        QVERIFY(std::abs(ahead->x() - 200) < 3 && ahead->y() < 200 && ahead->y() > facingEast->y());

        // Back to north up and flat: the drawing is the flat map again.
        view.setHeading(0);
        view.setPitch(0);
        QTRY_VERIFY_WITH_TIMEOUT(view.isFullyLoaded(), kLoadTimeout);
        const std::optional<QPointF> again = blueDot(view.grabFramebuffer());
        QVERIFY(again && (*again - *northUp).manhattanLength() < 1);
        QCOMPARE(view.tilesDrawnLastFrame(), flatTiles);
    }

    // At every height the cockpit's tilted satellite map shows the ground under the sky. Low down
    // the map zooms far beyond the satellite's last tile level, so each of its tiles is drawn
    // magnified to tens of thousands of points across.
    void theGroundShowsUnderTheSkyAtEveryHeight_data()
    {
        QTest::addColumn<double>("feet");
        QTest::newRow("on the ground") << 0.0;
        QTest::newRow("2,400 ft") << 2400.0;
        QTest::newRow("10,000 ft") << 10000.0;
        QTest::newRow("38,000 ft") << 38000.0;
    }

    void theGroundShowsUnderTheSkyAtEveryHeight()
    {
        QFETCH(double, feet);
        sv::MapView view;
        view.resize(420, 776);
        view.setMapType(sv::MapType::Satellite);
        view.setSkyColor(kSky);
        view.setPitch(TARNCockpitViewController::kPitch);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Climbing out of Heathrow to the north-west, over land.
        const sv::Coordinate2D at { 51.93, -2.18 };
        view.setCenterCoordinateAndZoom(at,
            TARNCockpitViewController::zoomForEyeAltitude(
                TARNCockpitViewController::eyeAltitude(feet), at.latitude, view.height()));
        view.setHeading(342);
        QTRY_VERIFY_WITH_TIMEOUT(view.isFullyLoaded(), kLoadTimeout);
        const QImage frame = view.grabFramebuffer();
        QVERIFY(near(frame.pixelColor(frame.width() / 2, 3), kSky));
        const QColor ground = frame.pixelColor(frame.width() / 2, frame.height() - 3);
        QVERIFY2(!near(ground, kSky), qPrintable(ground.name()));
    }

    // The screen makes its own map, follows the aircraft while shown and stops when covered.
    void followsTheAircraftOnlyWhileShown()
    {
        TARNPlaneRow row;
        row.fltno = "LX318";
        row.callsign = "SWR318";
        row.type = "A320";
        row.latitude = 47.3;
        row.longitude = 8.6;
        row.altitude = 35000;
        row.heading = 290;
        row.speed = 450;
        // Reported at the clock's start: dead reckoning has not moved it yet.
        row.mtime = 0;
        auto plane = std::make_shared<TARNPlane>(
            TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("4B1805"), "A", row);

        sv::Window window;
        window.resize(400, 600);
        auto* cockpit = new TARNCockpitViewController(plane);
        auto* root = new TARNNavigationController(cockpit);
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(cockpit->title(), QStringLiteral("Cockpit View"));
        QVERIFY(cockpit->mapView());
        QTRY_VERIFY(cockpit->isFollowing());
        sv::MapView* map = cockpit->mapView();
        QCOMPARE(map->mapType(), sv::MapType::Satellite);
        QCOMPARE(map->pitch(), TARNCockpitViewController::kPitch);
        QCOMPARE(map->heading(), 290.0);
        sv::Coordinate2D expected;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            expected = plane->estimatedCoordinateWithClamping(false, TARNPlaneDataManager::sharedInstance().context());
        });
        QVERIFY(sv::geometryDistance(map->centerCoordinate(), expected) < 50);
        QCOMPARE(map->zoomLevel(),
            TARNCockpitViewController::zoomForEyeAltitude(16764.0f, map->centerCoordinate().latitude, map->height()));
        QTRY_VERIFY_WITH_TIMEOUT(map->isFullyLoaded(), kLoadTimeout);
        const QImage frame = map->grabFramebuffer();
        QVERIFY(near(frame.pixelColor(map->width() / 2, 3), kSky));
        QVERIFY(frame.save(QDir::temp().filePath(QStringLiteral("skyvane-cockpit-view.png"))));

        auto* cover = new TARNBaseViewController;
        root->presentViewController(cover, false);
        QTRY_VERIFY(!cockpit->isFollowing());
        cover->dismissViewController(false);
        QTRY_VERIFY(cockpit->isFollowing());
    }
};

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestCockpitView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cockpitview.moc"
