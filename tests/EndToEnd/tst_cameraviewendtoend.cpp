// The camera view as a user meets it: opened with the map's camera button near a busy airport
// of the reference service's simulation, test frames for the camera, the labels where the
// aircraft are seen, turned by dragging, the radar, the range slider, pause, share and the
// click through to an aircraft.

#include "../CameraView/IndependentSight.h"
#include "../CameraView/WidgetPaints.h"
#include "../Platform/Device/TestOrientationSensor.h"
#include "AppHarness.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <CameraView/ARCameraView.h>
#include <CameraView/TARNARControls.h>
#include <CameraView/TARNARLabel.h>
#include <CameraView/TARNARMapView.h>
#include <CameraView/TARNARViewController.h>
#include <CameraView/TARNCockpitViewController.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <Platform/Device/CameraFeed.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/DisplayLink.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Slider.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <Platform/Http/ServiceConfiguration.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>

namespace {

constexpr int kPollTimeout = 60000;
constexpr float kWidestRange = 160934.0f;

struct Hub {
    const char* code;
    sv::Coordinate2D at;
};
const Hub kHubs[] = { { "LHR", { 51.4700, -0.4543 } }, { "CDG", { 49.0097, 2.5479 } }, { "FRA", { 50.0379, 8.5622 } },
    { "AMS", { 52.3105, 4.7683 } }, { "ATL", { 33.6407, -84.4277 } }, { "JFK", { 40.6413, -73.7781 } },
    { "ORD", { 41.9742, -87.9073 } }, { "LAX", { 33.9416, -118.4085 } }, { "DXB", { 25.2532, 55.3657 } },
    { "HND", { 35.5494, 139.7798 } } };

// A sky with a few clouds, as a camera pointed up would see it.
QImage skyFrame(QColor tint = QColor(90, 150, 215))
{
    QImage image(480, 640, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, tint.darker(150));
    sky.setColorAt(1, tint.lighter(140));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(QRectF(40, 420, 160, 50));
    painter.drawEllipse(QRectF(300, 500, 140, 40));
    return image;
}

sv::ViewController* frontScreen(sv::ViewController* root)
{
    sv::ViewController* top = root;
    for (int guard = 0; guard < 10 && top; ++guard) {
        sv::ViewController* presented = top->presentedViewController();
        if (!presented)
            for (sv::ViewController* child : top->childViewControllers())
                if ((presented = child->presentedViewController()))
                    break;
        if (!presented)
            break;
        top = presented;
    }
    if (auto* navigation = qobject_cast<sv::NavigationController*>(top))
        return navigation->topViewController();
    return top;
}

// The first frame of `map` shown within `timeout` ms that was fully loaded and that `accept` takes,
// as drawn; null if none came.
//
// Judged right after each frame is put on screen, not by polling: a map whose camera something
// else moves on every display refresh (the cockpit view, on a display link of its own) owes a
// redraw from each move until its own next tick. isFullyLoaded() read between frames is then true
// only from a redraw to the next move, and where the two clocks fall so that the move comes just
// after the redraw, a poll can miss that sliver for a whole run.
struct ShownFrames {
    QImage loaded;
    int shown = 0;
    int fullyLoaded = 0;
};
ShownFrames waitForLoadedFrame(sv::MapView* map, int timeout, const std::function<bool(const QImage&)>& accept)
{
    ShownFrames frames;
    const QMetaObject::Connection judge = QObject::connect(map, &QOpenGLWidget::frameSwapped, map, [&] {
        ++frames.shown;
        if (!frames.loaded.isNull() || !map->isFullyLoaded())
            return;
        ++frames.fullyLoaded;
        // Nothing has changed since that frame was drawn: drawn again, it is the same picture.
        QImage picture = map->grabFramebuffer();
        if (accept(picture))
            frames.loaded = std::move(picture);
    });
    map->update(); // one more frame, should the map have come to rest
    // The caller judges what came: a null picture says none did.
    (void)QTest::qWaitFor([&] { return !frames.loaded.isNull(); }, timeout);
    QObject::disconnect(judge);
    return frames;
}

} // namespace

class TestCameraViewEndToEnd : public QObject {
    Q_OBJECT

    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;
    QPointer<TARNARViewController> camera;
    sv::Coordinate2D user;

    sv::Window* window() const { return app->delegate->window(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }

    TestOrientationSensor* sensor = nullptr;

    void pushFrame(const QImage& image)
    {
        camera->cameraFeed()->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(image));
    }

    // The busiest of the big airports in what the live model holds.
    Hub busiestHub() const
    {
        const std::vector<TARNAnnotationPtr> planes = TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses(
            { QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane") }, true);
        Hub best = kHubs[0];
        int bestCount = -1;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            for (const Hub& hub : kHubs) {
                int count = 0;
                for (const TARNAnnotationPtr& plane : planes)
                    count += sv::geometryDistance(hub.at, plane->position()) < 100000 ? 1 : 0;
                if (count > bestCount) {
                    bestCount = count;
                    best = hub;
                }
            }
        });
        qInfo() << "camera view near" << best.code << "with" << bestCount << "aircraft within 100 km";
        return best;
    }

    QList<TARNARLabel*> shownLabels() const
    {
        QList<TARNARLabel*> shown;
        for (TARNARLabel* label : camera->labels())
            if (label->isVisible())
                shown.append(label);
        return shown;
    }

    void drag(QPoint from, QPoint to)
    {
        ARCameraView* picture = camera->cameraView();
        const auto send = [picture](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), picture->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(picture, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // The label's logo as the window's picture `seen` shows it, against `served` scaled into the
    // logo's strip, point by point; not uncovered when any of those points shows another widget.
    struct LogoComparison {
        bool uncovered = false;
        int alike = 0;
        int compared = 0;
    };
    LogoComparison compareLogo(TARNARLabel* label, const QImage& seen, const QImage& served) const
    {
        const QRectF at = label->logoRect();
        QImage scaled(at.size().toSize(), QImage::Format_RGB32);
        scaled.fill(Qt::white);
        {
            QPainter painter(&scaled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), at.size()), served);
        }
        LogoComparison result;
        for (int y = 2; y < scaled.height() - 2; y += 3)
            for (int x = 2; x < scaled.width() - 2; x += 3) {
                const QPoint point = label->mapTo(window(), at.topLeft().toPoint() + QPoint(x, y));
                if (window()->childAt(point) != label)
                    return {};
                const QColor expected = scaled.pixelColor(x, y);
                const QColor shown = seen.pixelColor(point);
                ++result.compared;
                result.alike += std::abs(expected.red() - shown.red()) + std::abs(expected.green() - shown.green())
                            + std::abs(expected.blue() - shown.blue())
                        < 60
                    ? 1
                    : 0;
            }
        result.uncovered = result.compared > 0;
        return result;
    }

private slots:
    void initTestCase()
    {
        sv::CameraFeed::setCameraDisabled(true);
        // The machine has no orientation sensor: the test's own reads how the test holds it.
        sensor = &TestOrientationSensor::install();
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(420, 820);
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(TARNQuadTreeManager::sharedInstance().totalPlanes() > 100, kPollTimeout);
        // This machine has a camera as far as the question goes, and the user allows both.
        sv::DeviceAuthorization::setAvailabilityCheck(sv::ProtectedResource::Camera, [] { return true; });
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
    }

    void cleanupTestCase() { app.reset(); }

    void theCameraButtonOpensTheViewWithLabelsWhereTheAircraftAreSeen()
    {
        const Hub hub = busiestHub();
        user = hub.at;
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(user.latitude, user.longitude));
        TARNSettingsManager::sharedInstance().setValueForSetting(kWidestRange, QStringLiteral("kARRangeNew"));

        WAITFOR_VERIFY(container()->arBarButtonItem() && container()->arBarButtonItem()->widget()
            && container()->arBarButtonItem()->widget()->isVisible());
        QTest::mouseClick(container()->arBarButtonItem()->widget(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            (camera = qobject_cast<TARNARViewController*>(frontScreen(window()->rootViewController()))), 10000);
        WAITFOR_VERIFY(camera->view()->isVisible());
        WAITFOR_VERIFY(camera->userLocation().has_value());
        QCOMPARE(camera->userLocation()->latitude, user.latitude);
        pushFrame(skyFrame());
        WAITFOR_VERIFY(!camera->cameraView()->frame().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(camera->labels().size() >= 3, kPollTimeout);

        // Looking at the nearest aircraft, a little above the horizon.
        TARNARLabel* nearest = camera->labels().first();
        camera->setAttitude(sv::geometryHeading(user, nearest->location()), 8);
        const ARViewpoint v = camera->viewpoint();
        int checked = 0;
        for (TARNARLabel* label : camera->labels()) {
            const auto expected
                = independent::expectedScreenPoint(v, label->location(), label->plane()->altitude() * 0.3048);
            const QRectF reach = QRectF(camera->cameraView()->rect())
                                     .adjusted(-label->width(), -label->height(), label->width(), label->height());
            QCOMPARE(label->isVisible(), expected && reach.contains(*expected));
            if (!label->isVisible())
                continue;
            const QPointF at = QRectF(label->geometry()).center();
            // Whole points on screen: within half a point each way, once for the place, once for the highlight's
            // growth.
            QVERIFY2(std::abs(at.x() - expected->x()) <= 1.0 && std::abs(at.y() - expected->y()) <= 1.0,
                qPrintable(QStringLiteral("%1 at (%2, %3), seen at (%4, %5)")
                               .arg(label->plane()->adshex())
                               .arg(at.x())
                               .arg(at.y())
                               .arg(expected->x())
                               .arg(expected->y())));
            ++checked;
        }
        QVERIFY2(checked >= 3, qPrintable(QString::number(checked)));

        // The highlighted label is the one nearest the centre.
        const QPointF centre = QRectF(camera->cameraView()->rect()).center();
        TARNARLabel* best = nullptr;
        double bestDistance = 1e9;
        for (TARNARLabel* label : shownLabels()) {
            const double d = std::hypot(QRectF(label->geometry()).center().x() - centre.x(),
                QRectF(label->geometry()).center().y() - centre.y());
            if (d < bestDistance) {
                bestDistance = d;
                best = label;
            }
        }
        QVERIFY(best);
        QVERIFY(best->isHighlighted());
        for (TARNARLabel* label : camera->labels())
            QCOMPARE(label->isHighlighted(), label == best);

        // The radar shows the same aircraft, turned with the heading.
        QSet<QString> labelled, pinned;
        for (TARNARLabel* label : camera->labels())
            labelled.insert(label->plane()->adshex());
        for (const TARNARMapPin& pin : camera->mapView()->pins())
            pinned.insert(pin.adshex);
        QCOMPARE(pinned, labelled);
        QCOMPARE(camera->mapView()->heading(), v.heading);
        const QPointF pin = *camera->mapView()->pointForPin(nearest->plane()->adshex());
        QVERIFY2(std::abs(pin.x() - 75) < 2 && pin.y() <= 75, "the aircraft looked at is straight up on the radar");

        const QImage picture = window()->grab().toImage();
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-camera-view.png"))));
        // What the user sees: the highlighted label's white body over the sky.
        const QPoint body = best->mapTo(window(), QPoint(best->width() - 40, 42));
        if (window()->rect().contains(body)) {
            const QColor seen = picture.pixelColor(body);
            QVERIFY2(seen.red() > 200 && seen.green() > 200 && seen.blue() > 200, qPrintable(seen.name()));
        }
    }

    // The radar is the map of the ground around the user under its rings and dots, and the map
    // is drawn again only when what it shows changes, not with every camera frame.
    void theRadarIsAMapDrawnOnlyWhenItChanges()
    {
        QVERIFY(camera);
        sv::MapView* radarMap = camera->mapView()->mapView();
        QVERIFY(radarMap);
        QTRY_VERIFY_WITH_TIMEOUT(radarMap->isFullyLoaded(), 20000);
        // A picture grabbed of the window (the test before took one) leaves Qt to draw the map
        // once more with the window's next repaint: counting starts once the picture under the
        // radar has been painted anew.
        const WidgetPaints paints(camera->cameraView());
        pushFrame(skyFrame(QColor(95, 155, 220)));
        WAITFOR_VERIFY(paints.count() > 0);
        const quint64 drawn = radarMap->drawnFrameCount();
        int ticks = 0;
        const QMetaObject::Connection counting
            = connect(&radarMap->displayLink(), &sv::DisplayLink::tick, this, [&] { ++ticks; });
        int frames = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                pushFrame(skyFrame(frames++ % 2 ? QColor(90, 150, 215) : QColor(95, 155, 220)));
                return ticks >= 30 && paints.count() >= 10;
            }(),
            20000);
        disconnect(counting);
        QCOMPARE(radarMap->drawnFrameCount(), drawn);
        pushFrame(skyFrame());

        // What the user sees inside the round frame: the offline map's pale land and sea, not
        // one dark fill. The dots are left out.
        const QImage picture = window()->grab().toImage();
        const QPoint radar = camera->mapView()->mapTo(window(), QPoint(0, 0));
        int land = 0, water = 0, seen = 0;
        for (int y = 20; y < 130; y += 2)
            for (int x = 20; x < 130; x += 2) {
                if (std::hypot(x - 75, y - 75) > 55)
                    continue;
                const QColor c = picture.pixelColor(radar + QPoint(x, y));
                ++seen;
                land += c.red() > 225 && c.green() > 220 && c.blue() > 200 ? 1 : 0;
                water += c.blue() > c.red() + 30 && c.blue() > 190 ? 1 : 0;
            }
        QVERIFY2(land + water > seen / 2 && land > 0,
            qPrintable(QStringLiteral("%1 land, %2 water of %3").arg(land).arg(water).arg(seen)));
        // Corners outside the frame show the camera picture.
        const QColor corner = picture.pixelColor(radar + QPoint(1, 1));
        const QColor sky = camera->cameraView()->grab().toImage().pixelColor(radar + QPoint(1, 1));
        QVERIFY2(std::abs(corner.red() - sky.red()) + std::abs(corner.green() - sky.green())
                    + std::abs(corner.blue() - sky.blue())
                < 12,
            qPrintable(corner.name() + QLatin1Char(' ') + sky.name()));
    }

    // Held sideways, the buttons' glyphs and the radar's map turn a quarter turn so that they
    // are upright for the user; the screen itself stays as it is. Held upright again, they turn
    // back.
    void theButtonsAndTheRadarTurnWithTheDevice()
    {
        QVERIFY(camera);
        sv::MapView* radarMap = camera->mapView()->mapView();
        QTRY_VERIFY_WITH_TIMEOUT(radarMap->isFullyLoaded(), 20000);
        // The button's round face as seen; the sky around it does not turn with it.
        const auto buttonPicture = [&](TARNARButton* button) {
            QImage face = window()
                              ->grab(QRect(button->mapTo(window(), QPoint(0, 0)), button->size()))
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    if (std::hypot(x + 0.5 - face.width() / 2.0, y + 0.5 - face.height() / 2.0) > 23)
                        face.setPixel(x, y, 0);
            return face;
        };
        const auto differing = [](const QImage& a, const QImage& b) {
            int count = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    count
                        += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue())
                        > 90;
                }
            return count;
        };
        // The map inside the round frame, without the dots over it.
        const auto radarDisc = [&](const QImage& frame) {
            QImage disc = frame.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < disc.height(); ++y)
                for (int x = 0; x < disc.width(); ++x)
                    if (std::hypot(x + 0.5 - disc.width() / 2.0, y + 0.5 - disc.height() / 2.0) > 60)
                        disc.setPixel(x, y, 0);
            return disc;
        };
        const QImage share = buttonPicture(camera->shareButton());
        const QImage pause = buttonPicture(camera->pauseButton());
        const QImage map = radarDisc(radarMap->grabFramebuffer());

        sensor->turnTo(QOrientationReading::RightUp);
        QCOMPARE(sv::DeviceOrientationMonitor::shared().orientation(), sv::DeviceOrientation::LandscapeLeft);
        WAITFOR_VERIFY(std::abs(camera->shareButton()->imageRotation() - M_PI / 2) < 1e-6
            && std::abs(camera->pauseButton()->imageRotation() - M_PI / 2) < 1e-6);
        QTRY_VERIFY_WITH_TIMEOUT(radarMap->isFullyLoaded(), 20000);
        const QTransform quarter = QTransform().rotate(90);
        const QImage turnedShare = buttonPicture(camera->shareButton());
        QVERIFY2(differing(turnedShare, share.transformed(quarter)) < 25,
            qPrintable(QString::number(differing(turnedShare, share.transformed(quarter)))));
        QVERIFY(differing(turnedShare, share) > 50);
        QVERIFY(differing(buttonPicture(camera->pauseButton()), pause.transformed(quarter)) < 25);
        const QImage turnedMap = radarDisc(radarMap->grabFramebuffer());
        const int mapDiffers = differing(turnedMap, radarDisc(map.transformed(quarter)));
        QVERIFY2(mapDiffers < turnedMap.width() * turnedMap.height() / 50, qPrintable(QString::number(mapDiffers)));
        QVERIFY(differing(turnedMap, map) > mapDiffers * 4);
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-camera-view-sideways.png"))));

        sensor->turnTo(QOrientationReading::TopUp);
        WAITFOR_VERIFY(std::abs(camera->shareButton()->imageRotation()) < 1e-6);
        QTRY_VERIFY_WITH_TIMEOUT(radarMap->isFullyLoaded(), 20000);
        QVERIFY(differing(buttonPicture(camera->shareButton()), share) < 25);
        QVERIFY(differing(radarDisc(radarMap->grabFramebuffer()), map) < 25);
    }

    // The airline's logo from the flight-status host heads the labels of airline flights.
    void labelsCarryTheirAirlinesLogo()
    {
        QVERIFY(camera);
        const auto logoShown = [&] {
            for (TARNARLabel* label : shownLabels())
                if (label->hasAirlineLogo())
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(logoShown(), 20000);
        for (TARNARLabel* label : camera->labels())
            QCOMPARE(label->labelHeight() >= 70.0f, label->hasAirlineLogo());

        // The pictures the host gives for those aircraft, fetched here on their own.
        struct Served {
            QPointer<TARNARLabel> label;
            QNetworkReply* reply;
            QImage picture;
        };
        QNetworkAccessManager network;
        std::vector<Served> served;
        for (TARNARLabel* label : camera->labels()) {
            if (!label->hasAirlineLogo())
                continue;
            TARNPlane& plane = *label->plane();
            QString airline, hex = plane.adshex();
            TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { airline = plane.airlineICAO(); });
            served.push_back({ label,
                network.get(QNetworkRequest(QUrl(
                    TARNARLabel::airlineLogoURL(sv::ServiceConfiguration::shared().flightStatusURL(), airline, hex)))),
                {} });
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(served.begin(), served.end(), [](const Served& s) { return s.reply->isFinished(); }), 10000);
        for (Served& s : served) {
            s.picture = QImage::fromData(s.reply->readAll());
            QVERIFY2(!s.picture.isNull(), qPrintable(s.reply->url().toString()));
            s.reply->deleteLater();
        }

        // What the user sees where a logo stands: the host's picture, scaled into its strip.
        // Labels move and overlap as the aircraft do: each is compared while nothing covers it.
        int uncovered = 0;
        QStringList unlike;
        const auto logosShownAsServed = [&] {
            const QImage seen = window()->grab().toImage();
            uncovered = 0;
            unlike.clear();
            for (const Served& s : served) {
                if (!s.label || !s.label->isVisible() || !camera->labels().contains(s.label))
                    continue;
                const LogoComparison logo = compareLogo(s.label, seen, s.picture);
                if (!logo.uncovered)
                    continue;
                ++uncovered;
                if (logo.alike * 10 < logo.compared * 8)
                    unlike << QStringLiteral("%1 (%2 of %3 alike)")
                                  .arg(s.label->plane()->adshex())
                                  .arg(logo.alike)
                                  .arg(logo.compared);
            }
            seen.save(screenshotPath(QStringLiteral("skyvane-camera-view-logos.png")));
            return uncovered > 0 && unlike.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(logosShownAsServed(),
            qPrintable(
                QStringLiteral("%1 logos uncovered, unlike the host's: %2").arg(uncovered).arg(unlike.join(", "))),
            10000);
    }

    void draggingTurnsTheViewAndMovesTheLabelsTheOtherWay()
    {
        QVERIFY(camera);
        const double heading = camera->viewpoint().heading;
        QHash<TARNARLabel*, int> before;
        for (TARNARLabel* label : shownLabels())
            before.insert(label, label->geometry().center().x());
        drag(QPoint(300, 600), QPoint(220, 600));
        const double turned = std::fmod(camera->viewpoint().heading - heading + 360, 360);
        QVERIFY2(turned > 5 && turned < 30, qPrintable(QString::number(turned)));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key()->isVisible())
                QVERIFY(it.key()->geometry().center().x() < it.value());
        QCOMPARE(camera->mapView()->heading(), camera->viewpoint().heading);
    }

    void theRangeSliderChangesTheSetAndIsRemembered()
    {
        QVERIFY(camera);
        const int widest = camera->labels().size();
        sv::Slider* slider = camera->rangeSlider();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(TARNSettingsManager::sharedInstance().arRange(), 1000.0f);
        QCOMPARE(sv::UserDefaults::standard().objectForKey(QStringLiteral("kARRangeNew")).toFloat(), 1000.0f);
        QVERIFY(camera->labels().size() < widest);
        QCOMPARE(camera->mapView()->pins().size(), camera->labels().size());
        QVERIFY(camera->rangeLabel()->isVisible());
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(TARNSettingsManager::sharedInstance().arRange(), kWidestRange);
        WAITFOR_VERIFY(camera->labels().size() >= 3);
    }

    void pauseFreezesThePicture()
    {
        QVERIFY(camera);
        pushFrame(skyFrame(QColor(200, 60, 60)));
        WAITFOR_COMPARE(
            camera->cameraView()->frame().pixelColor(10, 10), skyFrame(QColor(200, 60, 60)).pixelColor(10, 10));
        QTest::mouseClick(camera->pauseButton(), Qt::LeftButton);
        QVERIFY(camera->isPaused());
        QSignalSpy frames(camera->cameraFeed(), &sv::CameraFeed::frameChanged);
        pushFrame(skyFrame(QColor(40, 200, 60)));
        // The green frame has reached the screen, which keeps the picture it paused on.
        WAITFOR_COMPARE(frames.count(), 1);
        // The picture alone, without the labels over it.
        QImage frozen(camera->cameraView()->size(), QImage::Format_ARGB32_Premultiplied);
        camera->cameraView()->render(&frozen, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor middle = frozen.pixelColor(frozen.width() / 2, frozen.height() / 2);
        QVERIFY2(middle.red() > middle.green(), qPrintable(middle.name()));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-camera-view-paused.png"))));
        QTest::mouseClick(camera->pauseButton(), Qt::LeftButton);
        QVERIFY(!camera->isPaused());
        pushFrame(skyFrame());
    }

    void shareOffersTheSnapshotWithStripAndLogo()
    {
        QVERIFY(camera);
        QTest::mouseClick(camera->shareButton(), Qt::LeftButton);
        WAITFOR_VERIFY(qobject_cast<sv::ActivityViewController*>(camera->presentedViewController()));
        auto* sheet = qobject_cast<sv::ActivityViewController*>(camera->presentedViewController());
        QImage shared;
        for (const QVariant& item : sheet->itemsForActivityType(sv::ActivityType::SaveToPictures))
            if (item.metaType().id() == QMetaType::QImage)
                shared = item.value<QImage>();
        const QImage logo = TARNARViewController::shareLogo();
        const QSize view = camera->cameraView()->size();
        QCOMPARE(shared.size(), QSize(view.width(), view.height() + logo.height()));
        QCOMPARE(shared.pixelColor(view.width() - 2, view.height() + 2), QColor(Qt::white));
        QCOMPARE(shared.pixelColor(24, view.height() + 22), logo.pixelColor(24, 22));
        QVERIFY(shared.save(screenshotPath(QStringLiteral("skyvane-camera-view-share.png"))));
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-camera-view-share-sheet.png"))));
        sheet->cancel();
        WAITFOR_VERIFY(!camera->presentedViewController());
    }

    void clickingALabelOpensThatAircraft()
    {
        QVERIFY(camera);
        TARNARLabel* target = nullptr;
        for (TARNARLabel* label : shownLabels())
            if (camera->cameraView()->rect().contains(label->geometry()))
                target = label;
        if (!target) {
            TARNARLabel* nearest = camera->labels().first();
            camera->setAttitude(sv::geometryHeading(user, nearest->location()),
                ARProjection::sighting(user, 0, nearest->location(), nearest->altitude()).elevation);
            target = nearest;
        }
        QVERIFY(target->isVisible());
        target->raise();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() - 8));
        WAITFOR_VERIFY(qobject_cast<DetailNavigationController*>(camera->presentedViewController()));
        auto* detail = qobject_cast<DetailNavigationController*>(camera->presentedViewController());
        QCOMPARE(detail->modalPresentationStyle(), sv::ModalPresentationStyle::FormSheet);
        // That aircraft's full detail, on a screen of its own, naming it as the user sees it.
        auto* planeDetail = qobject_cast<PlaneDetailViewController*>(detail->topViewController());
        QVERIFY(planeDetail);
        QCOMPARE(planeDetail->plane(), target->plane());
        QVERIFY(planeDetail->forceFullscreen());
        QTRY_VERIFY_WITH_TIMEOUT(!planeDetail->loading(), 30000);
        WAITFOR_VERIFY(planeDetail->titleLabel()->isVisible());
        WAITFOR_VERIFY(planeDetail->titleLabel()->attributedText().string().contains(target->plane()->reg()));
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-camera-view-detail.png"))));

        // From there, the cockpit view follows that aircraft over a tilted satellite map.
        sv::BarButtonItem* cockpitButton = nullptr;
        for (sv::BarButtonItem* item : planeDetail->navigationItem()->rightBarButtonItems())
            if (item->objectName() == QStringLiteral("cockpitViewButton"))
                cockpitButton = item;
        QVERIFY(cockpitButton);
        WAITFOR_VERIFY(cockpitButton->widget() && cockpitButton->widget()->isVisible());
        QCOMPARE(cockpitButton->widget()->accessibleName(), QStringLiteral("Cockpit View"));
        // The title keeps its room beside the bar's buttons.
        const QWidget* title = planeDetail->titleLabel();
        const QRect titleArea(title->mapTo(window(), QPoint(0, 0)), title->size());
        const QRect buttonArea(cockpitButton->widget()->mapTo(window(), QPoint(0, 0)), cockpitButton->widget()->size());
        QVERIFY(!titleArea.intersects(buttonArea));
        QVERIFY2(title->width() >= title->sizeHint().width(),
            qPrintable(QStringLiteral("%1 < %2").arg(title->width()).arg(title->sizeHint().width())));
        WAITFOR_VERIFY(cockpitButton->widget() && cockpitButton->widget()->isVisible());
        QTest::mouseClick(cockpitButton->widget(), Qt::LeftButton);
        QPointer<TARNCockpitViewController> cockpit;
        WAITFOR_VERIFY((cockpit = qobject_cast<TARNCockpitViewController*>(detail->topViewController())));
        QCOMPARE(cockpit->plane(), target->plane());
        WAITFOR_VERIFY(cockpit->isFollowing());
        QVERIFY(cockpit->mapView());
        QCOMPARE(cockpit->mapView()->pitch(), TARNCockpitViewController::kPitch);
        QCOMPARE(cockpit->mapView()->mapType(), sv::MapType::Satellite);
        // The ground below the horizon, the sky above it, in a frame shown once the first tiles are in.
        const ShownFrames frames = waitForLoadedFrame(cockpit->mapView(), 60000, [](const QImage& frame) {
            return frame.pixelColor(frame.width() / 2, 2) != frame.pixelColor(frame.width() / 2, frame.height() - 3);
        });
        QVERIFY2(!frames.loaded.isNull(),
            qPrintable(QStringLiteral("%1 frames shown, %2 fully loaded, none with ground below sky")
                           .arg(frames.shown)
                           .arg(frames.fullyLoaded)));
        QVERIFY(frames.loaded.save(screenshotPath(QStringLiteral("skyvane-cockpit-view.png"))));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-cockpit-view-window.png"))));
        camera->dismissViewController(false);
        WAITFOR_VERIFY(!cockpit || !cockpit->isFollowing());
        WAITFOR_VERIFY(!camera->presentedViewController());
        // Shown again, the refresh runs again.
        WAITFOR_VERIFY(camera->isRefreshRunning());
    }

    // Closed, and opened again from the menu's row: the range the user chose is still there.
    void theMenuOpensTheViewAgainWithTheRangeRemembered()
    {
        QVERIFY(camera);
        sv::Slider* slider = camera->rangeSlider();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Home);
        QTest::keyClick(slider, Qt::Key_PageUp);
        const float chosen = slider->value();
        QVERIFY(chosen > 1000.0f && chosen < kWidestRange);
        QTest::mouseClick(camera->closeButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!camera);

        QTest::mouseClick(container()->menuBarButtonItem()->widget(), Qt::LeftButton);
        TARNMenuViewController* menu = nullptr;
        WAITFOR_VERIFY((menu = qobject_cast<TARNMenuViewController*>(frontScreen(window()->rootViewController())))
            && menu->isViewLoaded() && menu->view()->isVisible() && menu->tableView());
        int section = 0, row = -1;
        for (; section < 2 && row < 0; ++section)
            row = int(menu->itemsInSection(section).indexOf(TARNMenuViewController::Item::AugmentedReality));
        QVERIFY(row >= 0);
        const sv::IndexPath path(section - 1, row);
        menu->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        WAITFOR_VERIFY((cell = menu->tableView()->cellForRowAtIndexPath(path)) && cell->isVisible());
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));

        QTRY_VERIFY_WITH_TIMEOUT(
            (camera = qobject_cast<TARNARViewController*>(frontScreen(window()->rootViewController()))), 10000);
        WAITFOR_VERIFY(camera->view()->isVisible());
        QCOMPARE(camera->rangeSlider()->value(), chosen);
        WAITFOR_VERIFY(camera->userLocation().has_value());
        // The labels are those within the remembered range.
        for (TARNARLabel* label : camera->labels())
            QVERIFY(label->distance() <= chosen + 1);
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-camera-view-from-menu.png"))));
        QTest::mouseClick(camera->closeButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!camera);
    }
};

QTEST_MAIN(TestCameraViewEndToEnd)
#include "tst_cameraviewendtoend.moc"
