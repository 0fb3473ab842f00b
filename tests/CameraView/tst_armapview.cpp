// The camera view's radar on a real GL surface: the map of the ground under its rings, turned
// with the heading and, on a phone, with the device; round, and drawn only when it changes.

#include "../Platform/Device/TestOrientationSensor.h"
#include "WidgetPaints.h"

#include <CameraView/TARNARMapView.h>

#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DisplayLink.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kLoadTimeout = 20000;
// On the coast at Brighton: the English Channel to the south, Sussex to the north.
const sv::Coordinate2D kCoast { 50.83, -0.14 };
constexpr double kRange = 20000;
const QColor kUnder(200, 30, 30);

bool isWater(QColor c)
{
    return c.blue() > c.red() + 30;
}

bool isLand(QColor c)
{
    return c.red() > 225 && c.green() > 220 && c.blue() > 210 && c.blue() < c.red();
}

// Of the pixels in a 9 × 9 square, how many pass.
int countAround(const QImage& image, QPoint at, bool (*test)(QColor))
{
    int count = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
        for (int x = at.x() - 4; x <= at.x() + 4; ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestARMapView : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    TestOrientationSensor* m_sensor = nullptr;
    std::unique_ptr<QWidget> m_screen;
    QPointer<TARNARMapView> m_radar;

    // The screen as shown: the radar at (5, 5) over a red picture.
    QImage shown() const { return m_screen->grab().toImage(); }
    QPoint onScreen(QPointF radarPoint) const { return (radarPoint + QPointF(5, 5)).toPoint(); }

    // Every tile of the map's last frame was on screen and none is on its way.
    [[nodiscard]] bool mapLoaded() const
    {
        return QTest::qWaitFor([this] { return m_radar->mapView()->isFullyLoaded(); }, kLoadTimeout);
    }

    // The map shows land above the middle and sea below it, or the other way round.
    void checkLandAbove(bool landAbove, const char* where)
    {
        const QImage picture = shown();
        const QPoint above = onScreen(QPointF(75, 30)), below = onScreen(QPointF(75, 120));
        const auto landAt = [&](QPoint at) { return countAround(picture, at, isLand) > 60; };
        const auto waterAt = [&](QPoint at) { return countAround(picture, at, isWater) > 60; };
        QVERIFY2(landAt(landAbove ? above : below) && waterAt(landAbove ? below : above),
            qPrintable(
                QStringLiteral("%1: above %2, below %3")
                    .arg(QLatin1String(where), picture.pixelColor(above).name(), picture.pixelColor(below).name())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sv::MapView::canCreate());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        m_sensor = &TestOrientationSensor::install();
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        sv::DeviceOrientationMonitor::shared().beginGeneratingDeviceOrientationNotifications();

        m_screen = std::make_unique<QWidget>();
        m_screen->resize(300, 300);
        m_screen->setAutoFillBackground(true);
        QPalette palette = m_screen->palette();
        palette.setColor(QPalette::Window, kUnder);
        m_screen->setPalette(palette);
        m_radar = new TARNARMapView(m_screen.get());
        m_radar->setGeometry(5, 5, 150, 150);
        m_radar->setRange(kRange);
        m_radar->setLocation(kCoast);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QVERIFY(m_radar->mapView());
    }

    void cleanupTestCase()
    {
        m_screen.reset();
        sv::Window::setForcedIdiom(std::nullopt);
    }

    // Each starts on a phone held upright, looking north from the coast with no aircraft,
    // and the map loaded, whatever the one before left.
    void init()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        m_sensor->turnTo(QOrientationReading::TopUp);
        QTRY_COMPARE(m_radar->currentOrientation(), sv::DeviceOrientation::Portrait);
        QCOMPARE(m_radar->mapRotation(), 0.0);
        m_radar->setLocation(kCoast);
        m_radar->setRange(kRange);
        m_radar->setHeading(0);
        m_radar->updateAnnotations({});
        QVERIFY(mapLoaded());
    }

    // The map under the rings is the ground around the user, a little more than the range
    // from the middle to the edge, with the way the camera looks at the top.
    void theMapIsTheGroundTurnedToTheHeading()
    {
        checkLandAbove(true, "looking north");
        m_radar->setHeading(180);
        QVERIFY(mapLoaded());
        checkLandAbove(false, "looking south");
        QDir().mkpath(QStringLiteral(SKYVANE_BUILD_DIR "/screenshots"));
        QVERIFY(shown().save(QStringLiteral(SKYVANE_BUILD_DIR "/screenshots/skyvane-radar.png")));
    }

    // A dot lies on the map where its aircraft is: one a range north of the user at the top,
    // inside the frame, where the map is the aircraft's own ground.
    void dotsLieOnTheMapWhereTheirAircraftAre()
    {
        const sv::Coordinate2D north = sv::geometryOffset(kCoast, kRange, 0);
        m_radar->updateAnnotations({ { QStringLiteral("400001"), north, false } });
        QVERIFY(mapLoaded());
        const QPointF dot = *m_radar->pointForPin(QStringLiteral("400001"));
        const double edgeToRange = 75 * (1 - kRange / (kRange + TARNARMapView::kMargin));
        QVERIFY2(
            std::abs(dot.x() - 75) < 1 && std::abs(dot.y() - edgeToRange) < 1, qPrintable(QString::number(dot.y())));
        const QColor seen = shown().pixelColor(onScreen(dot));
        QVERIFY2(seen.red() > 230 && seen.green() > 190 && seen.blue() < 90, qPrintable(seen.name()));
        QCOMPARE(m_radar->mapView()->pointForCoordinate(north), dot);
    }

    // The radar is round: its corners show what lies under it.
    void theCornersShowThePictureUnderTheRadar()
    {
        const QImage picture = shown();
        for (const QPoint corner : { QPoint(2, 2), QPoint(147, 2), QPoint(2, 147), QPoint(147, 147) })
            QCOMPARE(picture.pixelColor(onScreen(corner)), kUnder);
        QVERIFY(picture.pixelColor(onScreen(QPointF(75, 75) + QPointF(40, 40))) != kUnder);
    }

    // Held sideways on a phone, the map turns a quarter turn with the device, so that it stays
    // level for the user: held with its right edge up, the north (land) lies to the right.
    void onAPhoneTheMapTurnsWithTheDevice()
    {
        m_sensor->turnTo(QOrientationReading::RightUp);
        QTRY_COMPARE(m_radar->currentOrientation(), sv::DeviceOrientation::LandscapeLeft);
        QVERIFY(mapLoaded());
        const QImage turned = shown();
        const QPoint right = onScreen(QPointF(120, 75)), left = onScreen(QPointF(30, 75));
        QVERIFY2(countAround(turned, right, isLand) > 60 && countAround(turned, left, isWater) > 60,
            qPrintable(turned.pixelColor(right).name() + QLatin1Char(' ') + turned.pixelColor(left).name()));
        m_sensor->turnTo(QOrientationReading::TopUp);
        QTRY_COMPARE(m_radar->currentOrientation(), sv::DeviceOrientation::Portrait);
        QVERIFY(mapLoaded());
        checkLandAbove(true, "upright again");
    }

    // A tablet turns its whole screen: the radar's map keeps still.
    void onATabletTheMapKeepsStill()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        m_sensor->turnTo(QOrientationReading::LeftUp);
        QTRY_COMPARE(m_radar->currentOrientation(), sv::DeviceOrientation::LandscapeRight);
        QCOMPARE(m_radar->mapRotation(), 0.0);
        QVERIFY(mapLoaded());
        checkLandAbove(true, "tablet held sideways");
    }

    // Whatever is said again, and however often the picture under it changes, the map keeps its
    // frame; a new heading draws one.
    void nothingNewDrawsNothing()
    {
        sv::MapView* map = m_radar->mapView();
        // A picture grabbed of the screen (the tests before took some) leaves Qt to draw the map
        // once more with the screen's next repaint: counting starts after that repaint.
        const WidgetPaints paints(m_screen.get());
        m_screen->update();
        QTRY_VERIFY(paints.count() > 0);
        const quint64 drawn = map->drawnFrameCount();
        int ticks = 0;
        const QMetaObject::Connection counting
            = connect(&map->displayLink(), &sv::DisplayLink::tick, this, [&] { ++ticks; });
        const QList<TARNARMapPin> pins { { QStringLiteral("400001"), sv::geometryOffset(kCoast, 5000, 90), false } };
        m_radar->updateAnnotations(pins);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_radar->setLocation(kCoast);
                m_radar->setHeading(0);
                m_radar->setRange(kRange);
                m_radar->updateAnnotations(pins);
                m_screen->update();
                return ticks >= 20 && paints.count() >= 10;
            }(),
            10000);
        disconnect(counting);
        QCOMPARE(map->drawnFrameCount(), drawn);
        m_radar->setHeading(10);
        QTRY_VERIFY(map->drawnFrameCount() > drawn);
    }
};

QTEST_MAIN(TestARMapView)
#include "tst_armapview.moc"
