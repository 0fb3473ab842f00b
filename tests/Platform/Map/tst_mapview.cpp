#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/Map/MapAnnotationView.h>
#include <Platform/Map/MapGLLayer.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/OfflineBaseMap.h>
#include <Platform/Map/TileFailureRecord.h>
#include <Platform/Map/TileFetcher.h>
#include <Platform/Map/TileOverlay.h>

#include <QApplication>
#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleHints>
#include <QSurfaceFormat>

#include <algorithm>
#include <dlfcn.h>

using namespace sv;

namespace {

constexpr int kLoadTimeout = 20000;

bool isWater(const QColor& c, MapType type)
{
    if (type == MapType::Satellite || type == MapType::Hybrid)
        return c.blue() > c.red() + 8 && c.blue() >= c.green();
    const QColor water = OfflineBaseMap::waterColor(type);
    return std::abs(c.red() - water.red()) < 12 && std::abs(c.green() - water.green()) < 12
        && std::abs(c.blue() - water.blue()) < 12;
}

QByteArray pngOf(const QColor& color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QColor averageAround(const QImage& image, QPoint centre)
{
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(centre + QPoint(dx, dy));
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(r / n, g / n, b / n);
}

// A tile server on 127.0.0.1 whose first answer to each tile is `first` (0: none at all, the
// request left hanging) and whose later answers give the tile in red. It notes when each tile
// was asked for, on the monotonic clock.
class TileServer {
public:
    explicit TileServer(int first)
    {
        m_server.setMissingHandler([this, first](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            QList<double>& times = m_asked[request.url().path()];
            times.append(currentMediaTime());
            if (times.size() > 1 || first == 200)
                responder.write(m_png, "image/png");
            else if (first == 0)
                m_held.push_back(std::move(responder));
            else
                responder.write(QHttpServerResponder::StatusCode(first));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] std::shared_ptr<TileOverlay> overlay() const
    {
        return TileOverlay::withUrlTemplate(QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}").arg(m_port));
    }
    [[nodiscard]] bool isListening() const { return m_port != 0; }
    [[nodiscard]] const QHash<QString, QList<double>>& asked() const { return m_asked; }

private:
    const QByteArray m_png = pngOf(QColor(255, 0, 0));
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QList<double>> m_asked;
    std::vector<QHttpServerResponder> m_held;
};

// A layer that counts what the map gives it and claims taps inside a square.
class ProbeLayer : public MapGLLayer {
public:
    void initializeGL(QOpenGLContext*) override { ++initialized; }
    bool frameTick(double timestamp) override
    {
        ticks.append(timestamp);
        return false;
    }
    void paintGL(const MapFrameContext&) override { ++painted; }
    bool handleTap(const QPointF& point) override
    {
        taps.append(point);
        return claimArea.contains(point);
    }
    void releaseGL() override { ++released; }

    int initialized = 0;
    int painted = 0;
    int released = 0;
    QList<double> ticks;
    QRectF claimArea;
    QList<QPointF> taps;
};

// Mesa's driver is unloaded at exit with a few bytes it still points to, which LeakSanitizer
// then reports from an unknown module. Keeping every loaded driver resident leaves them
// reachable.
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

} // namespace

class tst_MapView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void offlineMapShowsLandAndWater_data();
    void offlineMapShowsLandAndWater();

    void dragMovesCentreByDraggedDistance();
    void wheelStepKeepsCoordinateUnderPointer();
    void keysStepTheZoomAndPanAQuarterOfTheView();
    void resizingBringsTheCameraToRestOnceAndKeepsTheWorldFillingTheView();
    void cameComesToRestOnceAfterInertia();
    void pinchZoomsAboutTheFingersAndTwoFingerTapZoomsOut();
    void idleMapDrawsNoFrames();
    void tapGoesToLayersFirst();
    void regionAndFitShowWhatWasAsked();
    void animatedMoveEndsWhereAskedAndRestsOnce();
    void parentTileStandsInWhileChildLoads();
    void switchingMapTypeLetsGoOfTheOldBase();
    void overlaysStackByZIndexUnderShapes();
    void layersOverTheBaseAreDrawnAsOneQuadPerTileAndFollowTheirChanges();
    void annotationViewsFollowTheirCoordinate();
    void theDotFollowsThePermissionAsTheUserChangesIt();
    void clickedAnnotationViewShowsItsCalloutUntilTheMapIsClicked();

    void urlTileLayerAppearsWithOpacityAndComesFromCache_data();
    void urlTileLayerAppearsWithOpacityAndComesFromCache();
    void aTileTheServerCouldNotGiveIsAskedForAgainAndShown_data();
    void aTileTheServerCouldNotGiveIsAskedForAgainAndShown();
    void aTileTheServerSaysIsNotThereOrRefusesIsDrawnEmptyAtOnce_data();
    void aTileTheServerSaysIsNotThereOrRefusesIsDrawnEmptyAtOnce();
    void failedTilesAreForgottenOnceTheMapLeavesThem();

private:
    std::unique_ptr<MapView> makeView(QSize size = { 512, 512 });
    // A map whose base comes from the server, at (20, 20).
    std::unique_ptr<MapView> makeView(const TileServer& server, double zoom);
    QTemporaryDir m_root;
};

void tst_MapView::initTestCase()
{
    QVERIFY(MapView::canCreate());
    {
        // Bring the GL driver in once, then pin it.
        MapView probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        keepGLDriversLoaded();
    }
    ApplicationPaths::setRootForTesting(m_root.path());
    QVERIFY(OfflineBaseMap::shared().hasVectors());
    QVERIFY(OfflineBaseMap::shared().hasSatelliteImagery());
}

std::unique_ptr<MapView> tst_MapView::makeView(QSize size)
{
    auto view = std::make_unique<MapView>();
    view->resize(size);
    view->setTapDelay(50);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

std::unique_ptr<MapView> tst_MapView::makeView(const TileServer& server, double zoom)
{
    auto view = server.isListening() ? makeView({ 256, 256 }) : nullptr;
    if (view) {
        view->setBaseOverlay(server.overlay());
        view->setCenterCoordinateAndZoom({ 20, 20 }, zoom);
    }
    return view;
}

void tst_MapView::offlineMapShowsLandAndWater_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<bool>("water");
    for (MapType type : { MapType::Standard, MapType::Satellite }) {
        const char* name = type == MapType::Standard ? "standard" : "satellite";
        for (double zoom : { 2.0, 6.0 }) {
            const auto row = [&](const char* place, double lat, double lon, bool water) {
                QTest::addRow("%s z%d %s", name, int(zoom), place) << int(type) << zoom << lat << lon << water;
            };
            row("London", 51.5074, -0.1278, false);
            row("Denver", 39.7392, -104.9903, false);
            row("mid-Atlantic", 30.0, -40.0, true);
            row("Pacific", 0.0, -150.0, true);
        }
    }
}

void tst_MapView::offlineMapShowsLandAndWater()
{
    QFETCH(int, type);
    QFETCH(double, zoom);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(bool, water);
    auto view = makeView();
    QVERIFY(view);
    view->setMapType(MapType(type));
    view->setCenterCoordinateAndZoom({ latitude, longitude }, zoom);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    const QImage frame = view->grabFramebuffer();
    const QPointF at = view->pointForCoordinate({ latitude, longitude });
    const QColor colour = averageAround(frame, at.toPoint());
    QVERIFY2(isWater(colour, MapType(type)) == water, qPrintable(colour.name()));
}

void tst_MapView::dragMovesCentreByDraggedDistance()
{
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 48.0, 10.0 }, 5);
    const MapPoint before = view->camera().center();
    const double scale = view->camera().mapPointsPerPoint();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(200, 200));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(view.get(), QPoint(200 + 10 * i, 200 + 5 * i));
    // A pause before letting go: no fling, no coasting. The map times the drag on its own clock.
    QTest::qWait(150);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(300, 250));
    const MapPoint after = view->camera().center();
    QCOMPARE(after.x, before.x - 100 * scale);
    QCOMPARE(after.y, before.y - 50 * scale);
    QVERIFY(!view->isMoving());
}

void tst_MapView::wheelStepKeepsCoordinateUnderPointer()
{
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 40.0, -100.0 }, 4);
    const QPointF pointer(120, 380);
    const Coordinate2D under = view->coordinateForPoint(pointer);
    QSignalSpy rest(view.get(), &MapView::cameraDidComeToRest);
    QWheelEvent wheel(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    QCOMPARE(view->zoomLevel(), 4 + MapView::kWheelZoomStep);
    const Coordinate2D still = view->coordinateForPoint(pointer);
    QVERIFY(std::abs(still.latitude - under.latitude) < 1e-9);
    QVERIFY(std::abs(still.longitude - under.longitude) < 1e-9);
    QTRY_COMPARE(rest.count(), 1);
}

void tst_MapView::keysStepTheZoomAndPanAQuarterOfTheView()
{
    auto view = makeView({ 512, 400 });
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 0.0, 0.0 }, 4);
    QTest::keyClick(view.get(), Qt::Key_Plus);
    QTRY_COMPARE(view->zoomLevel(), 5.0);
    // Repeated presses add up, each from where the last is heading.
    QTest::keyClick(view.get(), Qt::Key_Minus);
    QTest::keyClick(view.get(), Qt::Key_Minus);
    QTRY_COMPARE(view->zoomLevel(), 3.0);
    QTRY_VERIFY(!view->isMoving());

    const MapPoint before = view->camera().center();
    const double scale = view->camera().mapPointsPerPoint();
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTRY_VERIFY(!view->isMoving());
    QVERIFY(std::abs(view->camera().center().x - (before.x + 128 * scale)) < 1);
    QTest::keyClick(view.get(), Qt::Key_Up);
    QTRY_VERIFY(!view->isMoving());
    QVERIFY(std::abs(view->camera().center().y - (before.y - 100 * scale)) < 1);
    QCOMPARE(view->zoomLevel(), 3.0);
}

void tst_MapView::resizingBringsTheCameraToRestOnceAndKeepsTheWorldFillingTheView()
{
    auto view = makeView({ 512, 400 });
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 10.0, 10.0 }, 1);
    QCOMPARE(view->zoomLevel(), 1.0);
    QSignalSpy willMove(view.get(), &MapView::cameraWillMove);
    QSignalSpy rest(view.get(), &MapView::cameraDidComeToRest);
    view->resize(1024, 400);
    // Whoever fetches what is in view on coming to rest hears of the wider rect at once.
    QCOMPARE(willMove.count(), 1);
    QCOMPARE(rest.count(), 1);
    QCOMPARE(view->zoomLevel(), 2.0);
}

void tst_MapView::cameComesToRestOnceAfterInertia()
{
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 0, 0 }, 7);
    QSignalSpy willMove(view.get(), &MapView::cameraWillMove);
    QSignalSpy rest(view.get(), &MapView::cameraDidComeToRest);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 250));
    for (int i = 1; i <= 6; ++i) {
        // A quick drag: the map takes its speed from its own clock, between the moves.
        QTest::qWait(8);
        QTest::mouseMove(view.get(), QPoint(100 + 40 * i, 250));
    }
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(340, 250));
    QVERIFY(view->isMoving());
    QCOMPARE(rest.count(), 0);
    const MapPoint atRelease = view->camera().center();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isMoving(), 5000);
    QCOMPARE(rest.count(), 1);
    QCOMPARE(willMove.count(), 1);
    // The map coasted on westwards (content moved east).
    QVERIFY(view->camera().center().x < atRelease.x);
    // Nothing to wait for: no second rest may follow.
    QTest::qWait(100);
    QCOMPARE(rest.count(), 1);
}

void tst_MapView::pinchZoomsAboutTheFingersAndTwoFingerTapZoomsOut()
{
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 35, 139 }, 6);
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touch = device.get();
    const QPointF middle(250, 300);
    const Coordinate2D under = view->coordinateForPoint(middle);
    QTest::touchEvent(view.get(), touch).press(0, QPoint(200, 300)).press(1, QPoint(300, 300));
    QTest::touchEvent(view.get(), touch).move(0, QPoint(175, 300)).move(1, QPoint(325, 300));
    QTest::touchEvent(view.get(), touch).move(0, QPoint(150, 300)).move(1, QPoint(350, 300));
    QTest::touchEvent(view.get(), touch).release(0, QPoint(150, 300)).release(1, QPoint(350, 300));
    // Fingers twice as far apart: one zoom level closer, the place between them still there.
    QVERIFY(std::abs(view->zoomLevel() - 7) < 1e-9);
    const Coordinate2D still = view->coordinateForPoint(middle);
    QVERIFY(std::abs(still.latitude - under.latitude) < 1e-6 && std::abs(still.longitude - under.longitude) < 1e-6);
    QVERIFY(!view->isMoving());

    QTest::touchEvent(view.get(), touch).press(0, QPoint(200, 200)).press(1, QPoint(260, 200));
    QTest::touchEvent(view.get(), touch).release(0, QPoint(200, 200)).release(1, QPoint(260, 200));
    QTRY_VERIFY(std::abs(view->zoomLevel() - 6) < 1e-9);
}

void tst_MapView::idleMapDrawsNoFrames()
{
    auto view = makeView();
    QVERIFY(view);
    ProbeLayer layer;
    view->addGLLayer(&layer);
    view->setCenterCoordinateAndZoom({ 51.5, -0.12 }, 3);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    const quint64 frames = view->drawnFrameCount();
    // The clock keeps running for the layers while nothing is drawn. However loaded the
    // machine, it never runs faster than 60 Hz: a late tick skips the deadlines it missed
    // rather than firing a burst to catch up.
    layer.ticks.clear();
    QTRY_VERIFY_WITH_TIMEOUT(layer.ticks.size() >= 12, 10000);
    QCOMPARE(view->drawnFrameCount(), frames);
    const double span = layer.ticks.last() - layer.ticks.first();
    QVERIFY2(layer.ticks.size() - 1 <= span / DisplayLink::kFrameInterval + 1,
        qPrintable(QStringLiteral("%1 ticks in %2 s").arg(layer.ticks.size()).arg(span)));
    view->setNeedsDisplay();
    QTRY_COMPARE(view->drawnFrameCount(), frames + 1);
    QVERIFY(layer.painted > 0);
    QCOMPARE(layer.initialized, 1);
    view->removeGLLayer(&layer);
    QCOMPARE(layer.released, 1);
}

void tst_MapView::tapGoesToLayersFirst()
{
    auto view = makeView();
    QVERIFY(view);
    ProbeLayer layer;
    layer.claimArea = QRectF(0, 0, 100, 100);
    view->addGLLayer(&layer);
    QSignalSpy tapped(view.get(), &MapView::mapTapped);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
    // Told once no second click can come: until then the tap is pending, and no layer has it.
    QVERIFY(view->hasPendingTap());
    QCOMPARE(layer.taps.size(), 0);
    QTRY_VERIFY(!view->hasPendingTap());
    QCOMPARE(layer.taps.size(), 1);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QTRY_COMPARE(tapped.count(), 1);
    QCOMPARE(layer.taps.size(), 2);
    QCOMPARE(tapped.first().first().toPointF(), QPointF(300, 300));
    // A double click zooms in and is no tap.
    const double zoom = view->zoomLevel();
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QTRY_COMPARE(view->zoomLevel(), zoom + 1);
    // Nothing to wait for: a tap would come once the wait for a second click had run out.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QCOMPARE(tapped.count(), 1);
    // Hosts that treat a double tap as a tap get it once, and the map still zooms.
    view->setOffersDoubleTapsAsTaps(true);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_COMPARE(view->zoomLevel(), zoom + 2);
    QCOMPARE(layer.taps.size(), 3);
    QCOMPARE(layer.taps.last(), QPointF(40, 40));
    // The user-location dot takes the taps that land on it.
    QSignalSpy dotTapped(view.get(), &MapView::userLocationTapped);
    view->setShowsUserLocation(true);
    view->setUserLocation(view->coordinateForPoint({ 200, 200 }));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(203, 198));
    QTRY_COMPARE(dotTapped.count(), 1);
    QCOMPARE(layer.taps.size(), 3);
    view->removeGLLayer(&layer);
}

// The user may withdraw the permission (and give it again) while the dot is on show: the map
// stops following the position and takes the dot away, and follows it again afterwards.
void tst_MapView::theDotFollowsThePermissionAsTheUserChangesIt()
{
    const Coordinate2D here { 30.0, -40.0 };
    LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(here.latitude, here.longitude));
    DeviceAuthorization::setAnswer(ProtectedResource::Location, true);
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom(here, 5);
    view->setShowsUserLocation(true);
    QTRY_VERIFY(view->isFollowingDeviceLocation() && view->userLocation());
    const auto dotDrawn = [&view, here] {
        const QImage frame = view->grabFramebuffer();
        const QColor c = frame.pixelColor((view->pointForCoordinate(here) * frame.devicePixelRatio()).toPoint());
        return c.red() < 60 && c.blue() > 200;
    };
    QTRY_VERIFY(dotDrawn());

    DeviceAuthorization::setAnswer(ProtectedResource::Location, false);
    QTRY_VERIFY(!view->isFollowingDeviceLocation());
    QVERIFY(!view->userLocation());
    QTRY_VERIFY(!dotDrawn());

    DeviceAuthorization::setAnswer(ProtectedResource::Location, true);
    QTRY_VERIFY(view->isFollowingDeviceLocation() && view->userLocation());
    QTRY_VERIFY(dotDrawn());
    DeviceAuthorization::forgetAnswer(ProtectedResource::Location);
    LocationConfiguration::shared().clear();
}

void tst_MapView::regionAndFitShowWhatWasAsked()
{
    auto view = makeView({ 600, 400 });
    QVERIFY(view);
    const CoordinateRegion region { { 45, 7 }, { 10, 10 } };
    view->setRegion(region);
    const MapRect wanted = mapRectForCoordinateRegion(region);
    QVERIFY(mapRectContainsRect(mapRectInset(view->visibleMapRect(), -1, -1), wanted));
    QVERIFY(view->visibleMapRect().height() < wanted.height() * 1.01);
    // A wide region far north is shown centred on its centre, and the map's region says so.
    const CoordinateRegion north { { 62, 10 }, { 30, 40 } };
    view->setRegion(north);
    QVERIFY(std::abs(view->centerCoordinate().latitude - 62) < 1e-6);
    QVERIFY(std::abs(view->region().center.latitude - view->centerCoordinate().latitude) < 1e-6);
    QVERIFY(std::abs(view->region().center.longitude - 10) < 1e-6);
    // Fitting across the 180th meridian goes the short way round.
    view->fitCoordinates({ { -17, 178 }, { -18, -179 } }, EdgeInsets(10, 10, 10, 10));
    QVERIFY(std::abs(std::abs(view->centerCoordinate().longitude) - 179.5) < 0.01);
    QVERIFY(view->zoomLevel() > 6);
}

void tst_MapView::animatedMoveEndsWhereAskedAndRestsOnce()
{
    // The zoom at every step: how many steps there are depends on how busy the machine is
    // (the display link skips missed frames), so only the path is checked.
    QList<double> zooms;
    auto view = makeView();
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 10, 10 }, 4);
    QSignalSpy willMove(view.get(), &MapView::cameraWillMove);
    QSignalSpy rest(view.get(), &MapView::cameraDidComeToRest);
    connect(view.get(), &MapView::cameraDidChange, this, [&] { zooms.append(view->zoomLevel()); });
    view->setCenterCoordinateAndZoom({ -33.87, 151.21 }, 8, true);
    QVERIFY(view->isMoving());
    QCOMPARE(view->zoomLevel(), 4.0); // it has not jumped there
    QTRY_COMPARE_WITH_TIMEOUT(rest.count(), 1, 3000);
    QCOMPARE(willMove.count(), 1);
    QVERIFY(!zooms.isEmpty());
    QVERIFY(std::is_sorted(zooms.begin(), zooms.end()));
    QCOMPARE(zooms.last(), 8.0);
    QCOMPARE(view->zoomLevel(), 8.0);
    QVERIFY(std::abs(view->centerCoordinate().latitude + 33.87) < 1e-9);
    QVERIFY(std::abs(view->centerCoordinate().longitude - 151.21) < 1e-9);
}

void tst_MapView::parentTileStandsInWhileChildLoads()
{
    auto view = makeView({ 256, 256 });
    QVERIFY(view);
    // Level 3 answers at once in green; level 4 never answers.
    QList<TileOverlay::DataCallback> unanswered;
    const QByteArray png = pngOf(QColor(0, 255, 0));
    view->setBaseOverlay(TileOverlay::withDataLoader([&](const TileID& tile, TileOverlay::DataCallback done) {
        if (tile.z == 3)
            done(png);
        else
            unanswered.append(std::move(done));
    }));
    view->setCenterCoordinateAndZoom({ 20, 20 }, 3);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    view->setZoomLevel(4);
    QTRY_VERIFY(!unanswered.isEmpty());
    QVERIFY(!view->isFullyLoaded());
    QCOMPARE(view->grabFramebuffer().pixelColor(128, 128), QColor(0, 255, 0));
}

void tst_MapView::switchingMapTypeLetsGoOfTheOldBase()
{
    auto view = makeView({ 256, 256 });
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 0, 0 }, 1);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    const int standardTextures = view->cachedTileTextureCount();
    QVERIFY(standardTextures > 0);
    view->setMapType(MapType::Satellite);
    QCOMPARE(view->cachedTileTextureCount(), 0);
    // The shared standard base lives on; its news no longer reaches this view.
    auto standard = BaseMapConfiguration::shared().baseOverlay(MapType::Standard);
    standard->reloadTiles();
    standard->setZIndex(3);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QVERIFY(view->cachedTileTextureCount() > 0);
    standard->setZIndex(0);
}

namespace {

std::shared_ptr<TileOverlay> solidOverlay(const QColor& color)
{
    return TileOverlay::withImageLoader([color](const TileID&) {
        QImage image(256, 256, QImage::Format_RGBA8888_Premultiplied);
        image.fill(color);
        return image;
    });
}

} // namespace

void tst_MapView::overlaysStackByZIndexUnderShapes()
{
    auto view = makeView({ 300, 300 });
    QVERIFY(view);
    view->setBaseOverlay(solidOverlay(Qt::blue));
    auto red = solidOverlay(Qt::red);
    auto green = solidOverlay(Qt::green);
    red->setZIndex(1);
    view->addTileOverlay(red);
    view->addTileOverlay(green);
    // Green covers only the tile at the centre; tiles are drawn whole or not at all.
    green->setBounds(mapRectForCoordinateRegion({ { 5.6, 5.6 }, { 1, 1 } }));
    view->setCenterCoordinateAndZoom({ 5.6, 5.6 }, 5);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(view->grabFramebuffer().pixelColor(150, 150), QColor(Qt::red));
    green->setZIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QImage frame = view->grabFramebuffer();
    QCOMPARE(frame.pixelColor(150, 150), QColor(Qt::green));
    // Polygons lie above every tile layer; a half-transparent one blends with what is under it.
    auto polygon = std::shared_ptr<MapPolygon>(
        MapPolygon::fromCoordinates({ { 6.6, 4.6 }, { 6.6, 6.6 }, { 4.6, 6.6 }, { 4.6, 4.6 } }).release());
    polygon->setFillColor(QColor(255, 255, 255, 128));
    view->addShape(polygon);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    frame = view->grabFramebuffer();
    const QColor blended = frame.pixelColor(150, 150);
    QVERIFY2(std::abs(blended.red() - 128) <= 2 && blended.green() == 255 && std::abs(blended.blue() - 128) <= 2,
        qPrintable(blended.name()));
    // Outside the polygon and the green bounds: red, untouched.
    QCOMPARE(frame.pixelColor(5, 5), QColor(Qt::red));
    view->removeShape(polygon);
    view->removeTileOverlay(red);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(view->grabFramebuffer().pixelColor(5, 5), QColor(Qt::blue));
}

void tst_MapView::layersOverTheBaseAreDrawnAsOneQuadPerTileAndFollowTheirChanges()
{
    // Zoom 4 about (0, 0): the left half of the view is tile x 7, the right half x 8; the top
    // half is y 7, the bottom half y 8.
    auto view = makeView({ 512, 512 });
    QVERIFY(view);
    auto base = solidOverlay(Qt::blue);
    base->setOpaque(true);
    view->setBaseOverlay(base);
    view->setCenterCoordinateAndZoom({ 0, 0 }, 4);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    const int baseTiles = view->tilesDrawnLastFrame();
    QVERIFY(baseTiles >= 4);

    // Tiles that stop at zoom 3, red in their left half: scaled up, they cover the even
    // columns of zoom 4 and leave the odd ones.
    QColor halfColor(Qt::red);
    auto half = TileOverlay::withImageLoader([&halfColor](const TileID&) {
        QImage image(256, 256, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(0, 0, 128, 256, halfColor);
        return image;
    });
    half->setZoomRange(0, 3);
    auto green = solidOverlay(Qt::green);
    green->setOpacity(0.5);
    const double span = kMapWorldWidth / 16;
    green->setBounds(mapRectMake(8 * span + 1, 8 * span + 1, span - 2, span - 2));
    view->addTileOverlay(half);
    view->addTileOverlay(green);

    const auto near = [](const QColor& c, int r, int g, int b) {
        return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 && std::abs(c.blue() - b) <= 3;
    };
    const auto expect = [&](QPoint point, int r, int g, int b) {
        const QColor c = view->grabFramebuffer().pixelColor(point);
        return near(c, r, g, b) ? QString() : QStringLiteral("%1,%2 is %3").arg(point.x()).arg(point.y()).arg(c.name());
    };
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(expect({ 128, 128 }, 0, 0, 255), QString());
    QCOMPARE(expect({ 384, 128 }, 255, 0, 0), QString());
    QCOMPARE(expect({ 384, 384 }, 128, 128, 0), QString());
    QCOMPARE(expect({ 128, 384 }, 0, 0, 255), QString());
    // Three layers, one quad per tile.
    QCOMPARE(view->tilesDrawnLastFrame(), baseTiles);

    // What a layer changes shows at once: its opacity, new content, its removal.
    half->setOpacity(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(expect({ 384, 128 }, 128, 0, 127), QString());
    halfColor = Qt::white;
    half->reloadTiles();
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(expect({ 384, 128 }, 128, 128, 255), QString());
    view->removeTileOverlay(half);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(expect({ 384, 128 }, 0, 0, 255), QString());
    QCOMPARE(expect({ 384, 384 }, 0, 128, 127), QString());
    QCOMPARE(view->tilesDrawnLastFrame(), baseTiles);
}

void tst_MapView::annotationViewsFollowTheirCoordinate()
{
    auto view = makeView({ 400, 400 });
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 46, 8 }, 6);
    auto* pin = new QWidget;
    pin->resize(20, 30);
    view->addAnnotationView(pin, { 46.5, 8.5 });
    QCOMPARE(pin->parentWidget(), view.get());
    // Within a pixel on each axis: widgets sit on whole pixels.
    auto sitsOn = [&](const Coordinate2D& coordinate) {
        const QPointF centre = QPointF(pin->geometry().center()) + QPointF(0.5, 0.5);
        const QPointF wanted = view->pointForCoordinate(coordinate);
        return std::abs(centre.x() - wanted.x()) <= 1 && std::abs(centre.y() - wanted.y()) <= 1;
    };
    QVERIFY(sitsOn({ 46.5, 8.5 }));
    view->setCenterCoordinate({ 45, 7 });
    QVERIFY(sitsOn({ 46.5, 8.5 }));
    view->setAnnotationCoordinate(pin, { 44, 6 });
    QVERIFY(sitsOn({ 44, 6 }));
    view->removeAnnotationView(pin);
    delete pin;
}

namespace {
class NamedPin : public MapAnnotationView {
public:
    using MapAnnotationView::MapAnnotationView;
    QString calloutTitle() const override { return QStringLiteral("Zurich Airport"); }
    QString calloutSubtitle() const override { return QStringLiteral("Zurich, Switzerland"); }
};
} // namespace

void tst_MapView::clickedAnnotationViewShowsItsCalloutUntilTheMapIsClicked()
{
    auto view = makeView({ 400, 400 });
    QVERIFY(view);
    view->setCenterCoordinateAndZoom({ 46, 8 }, 6);
    auto* pin = new NamedPin(QStringLiteral("pin"));
    pin->resize(25, 25);
    pin->setCanShowCallout(true);
    pin->setCalloutOffset({ 0, 5 });
    view->addAnnotationView(pin, { 46.5, 8.5 });
    auto* quiet = new NamedPin;
    quiet->resize(25, 25);
    view->addAnnotationView(quiet, { 45, 7 });
    QSignalSpy tapped(view.get(), &MapView::mapTapped);

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pin->geometry().center());
    QTRY_COMPARE(view->selectedAnnotationView(), pin);
    MapCalloutView* callout = view->calloutView();
    QVERIFY(callout && callout->isVisible());
    QCOMPARE(callout->titleLabel()->text(), QStringLiteral("Zurich Airport"));
    QCOMPARE(callout->subtitleLabel()->text(), QStringLiteral("Zurich, Switzerland"));
    // Its point rests on the middle of the pin's top edge, moved by the offset.
    QCOMPARE(callout->geometry().bottom() + 1, pin->geometry().top() + 5);
    QVERIFY(std::abs(callout->geometry().center().x() - pin->geometry().center().x()) <= 1);
    QCOMPARE(tapped.count(), 0);
    // It follows the map.
    view->setCenterCoordinate({ 46.2, 8.1 });
    QCOMPARE(callout->geometry().bottom() + 1, pin->geometry().top() + 5);

    // A view that shows no callout is selected all the same.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, quiet->geometry().center());
    QTRY_COMPARE(view->selectedAnnotationView(), quiet);
    QVERIFY(!view->calloutView());
    QVERIFY(!pin->isSelected());

    QTest::mouseClick(view.get(), Qt::LeftButton, {}, pin->geometry().center());
    QTRY_VERIFY(view->calloutView());
    // The map beside them clears the selection, and the click is the map's.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 395));
    QTRY_COMPARE(tapped.count(), 1);
    QVERIFY(!view->selectedAnnotationView());
    QVERIFY(!view->calloutView());
}

void tst_MapView::urlTileLayerAppearsWithOpacityAndComesFromCache_data()
{
    QTest::addColumn<QString>("pathTemplate");
    QTest::newRow("braces") << QStringLiteral("/tiles/{z}/{x}/{y}");
    QTest::newRow("printf") << QStringLiteral("/tiles/%lu/%lu/%lu");
}

void tst_MapView::urlTileLayerAppearsWithOpacityAndComesFromCache()
{
    QFETCH(QString, pathTemplate);
    const QByteArray png = pngOf(QColor(255, 0, 0));

    QHttpServer server;
    int requests = 0;
    QStringList paths;
    server.route("/tiles/<arg>/<arg>/<arg>", [&](int z, int x, int y) {
        ++requests;
        paths << QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
        QHttpServerResponse response("image/png", png);
        response.setHeader("Cache-Control", "max-age=86400");
        return response;
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    // Each data row has its own zoom, so the second row finds nothing cached by the first.
    const double zoom = QTest::currentDataTag() == QByteArray("braces") ? 5 : 7;
    const QString urlTemplate = QStringLiteral("http://127.0.0.1:%1").arg(port) + pathTemplate;

    auto blue = TileOverlay::withImageLoader([](const TileID&) {
        QImage image(256, 256, QImage::Format_RGBA8888_Premultiplied);
        image.fill(QColor(0, 0, 255));
        return image;
    });

    const auto showLayer = [&](MapView& view) {
        view.setBaseOverlay(blue);
        auto layer = TileOverlay::withUrlTemplate(urlTemplate);
        layer->setOpacity(0.5);
        view.addTileOverlay(layer);
        view.setCenterCoordinateAndZoom({ 20, 20 }, zoom);
        return layer;
    };

    {
        auto view = makeView({ 300, 300 });
        QVERIFY(view);
        auto layer = showLayer(*view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
        const QColor c = view->grabFramebuffer().pixelColor(150, 150);
        QVERIFY2(std::abs(c.red() - 128) <= 3 && c.green() <= 3 && std::abs(c.blue() - 127) <= 3, qPrintable(c.name()));
        QVERIFY(requests >= 4);
        QVERIFY(paths.contains(
            QStringLiteral("%1/%2/%3")
                .arg(int(zoom))
                .arg(int((20 + 180) / 360.0 * (1 << int(zoom))))
                .arg(int((0.5 - std::log(std::tan(M_PI / 4 + 20 * M_PI / 360)) / (2 * M_PI)) * (1 << int(zoom))))));
    }
    const int firstViewRequests = requests;
    {
        auto view = makeView({ 300, 300 });
        QVERIFY(view);
        auto layer = showLayer(*view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
        const QColor c = view->grabFramebuffer().pixelColor(150, 150);
        QVERIFY2(std::abs(c.red() - 128) <= 3 && std::abs(c.blue() - 127) <= 3, qPrintable(c.name()));
    }
    QCOMPARE(requests, firstViewRequests);
    // Once the cache is cleared the tiles are fetched again.
    TileFetcher::clearTileCache();
    {
        auto view = makeView({ 300, 300 });
        QVERIFY(view);
        auto layer = showLayer(*view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    }
    QVERIFY(requests > firstViewRequests);
}

// A base map from a tile server that could not give its tiles for a moment: the map does not
// take that for open sea, but asks for each such tile again after a pause and shows it once
// the server gives it, without the user moving the map; until then it is not fully loaded.
void tst_MapView::aTileTheServerCouldNotGiveIsAskedForAgainAndShown_data()
{
    QTest::addColumn<int>("firstAnswer");
    QTest::newRow("503 unavailable") << 503;
    QTest::newRow("500 server error") << 500;
    QTest::newRow("429 too many requests") << 429;
    QTest::newRow("no answer in time") << 0;
}

void tst_MapView::aTileTheServerCouldNotGiveIsAskedForAgainAndShown()
{
    QFETCH(int, firstAnswer);
    // A server that never answers is given up on well before the application's 30 s.
    const int timeout = TileFetcher::transferTimeout();
    TileFetcher::setTransferTimeout(1000);
    const auto restoreTimeout = qScopeGuard([timeout] { TileFetcher::setTransferTimeout(timeout); });
    TileServer server(firstAnswer);
    auto view = makeView(server, 4);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->failedTileCount() > 0, kLoadTimeout);
    QVERIFY(!view->isFullyLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(view->grabFramebuffer().pixelColor(128, 128), QColor(255, 0, 0));
    QCOMPARE(view->failedTileCount(), 0);
    for (const QList<double>& times : server.asked()) {
        QVERIFY(times.size() >= 2);
        // Not at once: after the pause that follows a failure.
        QVERIFY2(times.at(1) - times.at(0) >= TileFailureRecord::kFirstDelay - 0.05,
            qPrintable(QString::number(times.at(1) - times.at(0))));
    }
}

// A tile the server says is not there, or refuses, is drawn empty at once, and asking again
// would get the same answer: it is not asked for again.
void tst_MapView::aTileTheServerSaysIsNotThereOrRefusesIsDrawnEmptyAtOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("204 no content") << 204;
    QTest::newRow("404 not found") << 404;
    QTest::newRow("410 gone") << 410;
    QTest::newRow("403 forbidden") << 403;
    QTest::newRow("400 bad request") << 400;
}

void tst_MapView::aTileTheServerSaysIsNotThereOrRefusesIsDrawnEmptyAtOnce()
{
    QFETCH(int, answer);
    TileServer server(answer);
    auto view = makeView(server, 4);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QVERIFY(!server.asked().isEmpty());
    QVERIFY(isWater(view->grabFramebuffer().pixelColor(128, 128), MapType::Standard));
    QCOMPARE(view->failedTileCount(), 0);
    // Frames drawn since ask for nothing.
    const quint64 drawn = view->drawnFrameCount();
    view->setNeedsDisplay();
    QTRY_VERIFY(view->drawnFrameCount() > drawn);
    for (const QList<double>& times : server.asked())
        QCOMPARE(times.size(), 1);
}

// The failed tiles the map keeps to ask for again are those it shows: once the map has moved
// away from them they are forgotten.
void tst_MapView::failedTilesAreForgottenOnceTheMapLeavesThem()
{
    TileServer failing(503);
    auto view = makeView(failing, 5);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->failedTileCount() > 0, kLoadTimeout);
    // Elsewhere, where the tiles come at the second asking.
    view->setCenterCoordinateAndZoom({ -40, 150 }, 3);
    QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), kLoadTimeout);
    QCOMPARE(view->failedTileCount(), 0);
}

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    tst_MapView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapview.moc"
