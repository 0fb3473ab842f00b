#include <CameraView/ARCameraView.h>
#include <CameraView/TARNARControls.h>
#include <CameraView/TARNARLabel.h>
#include <CameraView/TARNARMapView.h>
#include <CameraView/TARNARViewController.h>

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Device/CameraFeed.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/Slider.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/FadingView.h>

#include "LiveTraffic/ApplyBatch.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include <thread>

namespace {

const sv::Coordinate2D kUser { 51.4700, -0.4543 };

std::shared_ptr<TARNPlane> makePlane(const QString& adshex, const char* fltno, sv::Coordinate2D at, double feet,
    const char* route = "LHR-JFK", const char* callsign = nullptr, const char* reg = "G-ABCD")
{
    TARNPlaneRow row;
    row.fltno = fltno;
    row.callsign = callsign ? callsign : fltno;
    row.reg = reg;
    row.route = route;
    row.type = "B738";
    row.latitude = at.latitude;
    row.longitude = at.longitude;
    row.altitude = feet;
    // Too slow to be moved by dead reckoning: the test decides where the aircraft are.
    row.speed = 100;
    row.mtime = 1700000000;
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), adshex, "A", row);
}

QImage solid(QColor colour, QSize size = QSize(320, 240))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

const QColor kLogoColour(200, 16, 46);

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestARViewController : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // The flight-status host: a logo for every airline but "ZZZ", and the queries it was asked.
    QHttpServer m_flightStatus;
    QStringList m_logoQueries;
    std::unique_ptr<sv::Window> m_window;
    TARNNavigationController* m_navigation = nullptr;
    QPointer<TARNARViewController> m_ar;
    std::vector<std::shared_ptr<TARNPlane>> m_planes;

    void addPlanes(const std::vector<std::shared_ptr<TARNPlane>>& planes)
    {
        auto batch = std::make_shared<TARNMarkerBatch>();
        batch->add.assign(planes.begin(), planes.end());
        applyBatch(batch);
        m_planes.insert(m_planes.end(), planes.begin(), planes.end());
    }

    TARNARLabel* labelFor(const QString& adshex) const
    {
        for (TARNARLabel* label : m_ar->labels())
            if (label->plane()->adshex() == adshex)
                return label;
        return nullptr;
    }

    void showScreen()
    {
        m_ar = new TARNARViewController;
        auto* navigation = new TARNNavigationController(m_ar);
        navigation->setNavigationBarHidden(true, false);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FullScreen);
        m_navigation->presentViewController(navigation, false);
        QTRY_VERIFY(m_ar->view()->isVisible());
        QTRY_COMPARE(m_ar->view()->size(), QSize(360, 640));
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        sv::CameraFeed::setCameraDisabled(true);
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(kUser.latitude, kUser.longitude));
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
        m_flightStatus.route(
            QStringLiteral("/flightstatus/v2/getLogo3x.php"), [this](const QHttpServerRequest& request) {
                m_logoQueries.append(request.query().toString(QUrl::FullyEncoded));
                if (request.query().queryItemValue(QStringLiteral("airlineCode")) == QStringLiteral("ZZZ"))
                    return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
                return QHttpServerResponse("image/png", png(solid(kLogoColour, QSize(120, 40))));
            });
        const quint16 port = m_flightStatus.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        QVERIFY(!sv::ServiceConfiguration::shared().setURL(sv::ServiceConfiguration::Host::FlightStatus,
            QStringLiteral("http://127.0.0.1:%1/flightstatus").arg(port)));
        bool answered = false;
        sv::DeviceAuthorization::request(
            sv::ProtectedResource::Location, QStringLiteral("test"), [&](bool) { answered = true; });
        QTRY_VERIFY(answered);
    }

    void init()
    {
        TARNSettingsManager::resetSharedInstanceForTesting();
        TARNSettingsManager::sharedInstance().setValueForSetting(56327.0f, QStringLiteral("kARRangeNew"));
        TARNSettingsManager::sharedInstance().setValueForSetting(0, QStringLiteral("kDistanceUnit"));
        m_window = std::make_unique<sv::Window>();
        m_window->resize(360, 640);
        m_navigation = new TARNNavigationController(new TARNBaseViewController);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        // North of the user, climbing out; north-east; and one behind the viewer, to the south.
        addPlanes({ makePlane("400001", "BA117", sv::geometryOffset(kUser, 12000, 2), 9000),
            makePlane("400002", "VS3", sv::geometryOffset(kUser, 20000, 25), 14000),
            makePlane("400003", "AA101", sv::geometryOffset(kUser, 15000, 180), 8000),
            makePlane("400004", "UA901", sv::geometryOffset(kUser, 45000, 350), 30000) });
        showScreen();
        // The device's own position, from the configured source.
        QTRY_VERIFY(m_ar->userLocation().has_value());
        m_ar->setAttitude(0, 10);
    }

    void cleanup()
    {
        m_window.reset();
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
        m_planes.clear();
    }

    void labelsStandWhereTheProjectionPutsThemNearestFirst()
    {
        QCOMPARE(m_ar->userLocation()->latitude, kUser.latitude);
        const QList<TARNARLabel*> labels = m_ar->labels();
        QStringList order;
        for (TARNARLabel* label : labels)
            order << label->plane()->adshex();
        QCOMPARE(order, (QStringList { "400001", "400003", "400002", "400004" }));

        const ARViewpoint v = m_ar->viewpoint();
        for (const QString hex : { "400001", "400002", "400004" }) {
            TARNARLabel* label = labelFor(hex);
            QVERIFY(label->isVisible());
            const auto point = ARProjection::screenPoint(
                v, ARProjection::sighting(kUser, 0, label->location(), label->plane()->altitude() * 0.3048));
            QVERIFY(point);
            QVERIFY2((QRectF(label->geometry()).center() - *point).manhattanLength() <= 1.5, qPrintable(hex));
        }
        QVERIFY(!labelFor("400003")->isVisible()); // behind the viewer
        QCOMPARE(labelFor("400001")->title(), QStringLiteral("BA117"));
    }

    void nearestToTheCentreIsHighlightedOnScreenAndRadar()
    {
        // Turned towards the north-easterly one, it becomes the label nearest the centre.
        const double bearing = sv::geometryHeading(kUser, labelFor("400002")->location());
        const double elevation
            = ARProjection::sighting(kUser, 0, labelFor("400002")->location(), 14000 * 0.3048).elevation;
        m_ar->setAttitude(bearing, elevation);
        QVERIFY(labelFor("400002")->isHighlighted());
        QVERIFY(!labelFor("400001")->isHighlighted());
        for (const TARNARMapPin& pin : m_ar->mapView()->pins())
            QCOMPARE(pin.highlighted, pin.adshex == QStringLiteral("400002"));
        QCOMPARE(m_ar->mapView()->heading(), bearing);
        // The radar shows the same aircraft, turned so that the way the camera looks is up.
        QCOMPARE(m_ar->mapView()->pins().size(), 4);
        const QPointF pin = *m_ar->mapView()->pointForPin(QStringLiteral("400002"));
        QVERIFY(std::abs(pin.x() - 75) < 1 && pin.y() < 75);
    }

    void draggingTurnsTheViewAndTheLabelsFollowThePointer()
    {
        TARNARLabel* label = labelFor("400001");
        const QPoint before = label->geometry().center();
        ARCameraView* picture = m_ar->cameraView();
        const QPoint start(300, 500);
        // Sent as the window system would: QTest's moves of a widget only move the cursor.
        const auto send = [picture](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), picture->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(picture, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start - QPoint(30, 0), Qt::LeftButton);
        send(QEvent::MouseMove, start - QPoint(60, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start - QPoint(60, 0), Qt::NoButton);
        // Dragged to the left: the view turned right, the label moved left with the pointer.
        QVERIFY2(m_ar->viewpoint().heading > 0 && m_ar->viewpoint().heading < 20,
            qPrintable(QString::number(m_ar->viewpoint().heading)));
        // Exactly under the pointer only on the horizon; the label stands 13 degrees up.
        QVERIFY2(std::abs(label->geometry().center().x() - (before.x() - 60)) <= 6,
            qPrintable(QString::number(label->geometry().center().x())));
    }

    void rangeChangesTheSetIsRememberedAndSpeaksTheUserUnit_data()
    {
        QTest::addColumn<DistanceUnit>("unit");
        QTest::addColumn<float>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("labels");
        QTest::newRow("miles") << DistanceUnit::miles << 80467.0f << "AR range set to 50mi" << 4;
        QTest::newRow("kilometres") << DistanceUnit::kilometres << 16000.0f << "AR range set to 16km" << 2;
        QTest::newRow("smallest") << DistanceUnit::miles << 1000.0f << "AR range set to 1mi" << 0;
    }

    void rangeChangesTheSetIsRememberedAndSpeaksTheUserUnit()
    {
        QFETCH(DistanceUnit, unit);
        QFETCH(float, range);
        QFETCH(QString, text);
        QFETCH(int, labels);
        TARNSettingsManager::sharedInstance().setDistanceUnit(unit);
        m_ar->rangeSliderChanged(range);
        QCOMPARE(m_ar->rangeLabel()->text(), text);
        QVERIFY(m_ar->rangeLabel()->isVisible());
        QCOMPARE(m_ar->labels().size(), labels);
        QCOMPARE(m_ar->mapView()->pins().size(), labels);
        TARNSettingsManager::resetSharedInstanceForTesting();
        QCOMPARE(TARNSettingsManager::sharedInstance().arRange(), range);
        // Shown again, the slider stands at the remembered range.
        m_navigation->dismissViewController(false);
        showScreen();
        QCOMPARE(m_ar->rangeSlider()->value(), range);
    }

    // A covering screen stops the refresh and the live-data observer; showing the camera view
    // again starts both, so new aircraft appear again.
    void refreshAndLiveDataFollowTheScreenBeingShown()
    {
        QVERIFY(m_ar->isRefreshRunning());
        auto* cover = new TARNBaseViewController;
        m_ar->navigationController()->presentViewController(cover, false);
        QTRY_VERIFY(!m_ar->isRefreshRunning());
        QVERIFY(!m_ar->isObservingLiveData());

        addPlanes({ makePlane("400005", "EI155", sv::geometryOffset(kUser, 8000, 10), 5000) });
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
        QCoreApplication::processEvents();
        QVERIFY(!labelFor("400005"));

        cover->dismissViewController(false);
        QTRY_VERIFY(m_ar->isRefreshRunning());
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
        QTRY_VERIFY(labelFor("400005"));
    }

    // Closing stops the refresh; once the screen is gone, neither the live data nor the
    // sensors' and camera's signals reach it.
    void closingLeavesNothingRunningOrListening()
    {
        sv::CameraFeed* feed = m_ar->cameraFeed();
        QSignalSpy frames(feed, &sv::CameraFeed::frameChanged);
        m_ar->closePress();
        QVERIFY(!m_ar->isRefreshRunning());
        QTRY_VERIFY(!m_ar);
        QVERIFY(frames.isEmpty());
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
        QCoreApplication::processEvents();
    }

    void pauseFreezesThePictureHandedOverOnTheMainThread()
    {
        sv::CameraFeed* feed = m_ar->cameraFeed();
        QThread* seen = nullptr;
        connect(feed, &sv::CameraFeed::frameChanged, this, [&] { seen = QThread::currentThread(); });
        // A camera delivers from a thread of its own.
        std::thread camera(
            [&] { feed->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(solid(Qt::red))); });
        camera.join();
        QTRY_VERIFY(seen);
        QCOMPARE(seen, QThread::currentThread());
        QCOMPARE(m_ar->cameraView()->frame().pixelColor(5, 5), QColor(Qt::red));

        m_ar->togglePause();
        QVERIFY(m_ar->isPaused());
        QCOMPARE(m_ar->pauseButton()->glyph(), TARNARButton::Glyph::Resume);
        QSignalSpy frames(feed, &sv::CameraFeed::frameChanged);
        feed->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(solid(Qt::blue)));
        // The blue frame has reached the screen, which keeps the picture it paused on.
        QTRY_COMPARE(frames.count(), 1);
        QCOMPARE(m_ar->cameraView()->grab().toImage().pixelColor(5, 300), QColor(Qt::red));

        m_ar->togglePause();
        QVERIFY(m_ar->cameraView()->frozenImage().isNull());
        feed->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(solid(Qt::green)));
        QTRY_COMPARE(m_ar->cameraView()->grab().toImage().pixelColor(5, 300), QColor(Qt::green));
    }

    // The session holds one still output: the one dropped on hiding is detached and gone before
    // the next is attached.
    void stillOutputIsDetachedBeforeANewOne()
    {
        sv::CameraFeed* feed = m_ar->cameraFeed();
        feed->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(solid(Qt::red)));
        QTRY_VERIFY(!feed->latestImage().isNull());
        feed->captureStill({});
        QPointer<QImageCapture> first = feed->stillOutput();
        QVERIFY(first);
        QCOMPARE(feed->session()->imageCapture(), first.data());
        feed->captureStill({});
        QCOMPARE(feed->stillOutput(), first.data()); // reused while shown

        auto* cover = new TARNBaseViewController;
        m_ar->navigationController()->presentViewController(cover, false);
        QTRY_VERIFY(!first);
        QVERIFY(!feed->session()->imageCapture());
        cover->dismissViewController(false);
        QTRY_VERIFY(m_ar->isRefreshRunning());
        feed->captureStill({});
        QVERIFY(feed->stillOutput());
        QCOMPARE(feed->session()->imageCapture(), feed->stillOutput());
    }

    void withoutACameraTheSkyAndASayingShow()
    {
        QVERIFY(!m_ar->cameraFeed()->hasCamera());
        const QImage picture = m_ar->cameraView()->grab().toImage();
        const QColor top = picture.pixelColor(180, 2), bottom = picture.pixelColor(180, 637);
        QVERIFY(top.blue() > top.red() && bottom.lightness() > top.lightness());
        QCOMPARE(ARCameraView::noCameraText(), QStringLiteral("No camera available"));
        // The saying's dark pill sits under the top row of controls.
        int darkest = 255;
        for (int x = 0; x < picture.width(); ++x)
            darkest = std::min(darkest, picture.pixelColor(x, 70).lightness());
        QVERIFY(darkest < top.lightness() * 0.7);
    }

    void shareOffersThePictureWithStripAndLogo()
    {
        m_ar->cameraFeed()->videoSink()->setVideoFrame(sv::CameraFeed::videoFrameFromImage(solid(QColor(200, 40, 40))));
        QTRY_VERIFY(!m_ar->cameraView()->frame().isNull());
        m_ar->sharePress();
        QTRY_VERIFY(qobject_cast<sv::ActivityViewController*>(m_ar->presentedViewController()));
        auto* sheet = qobject_cast<sv::ActivityViewController*>(m_ar->presentedViewController());
        QCOMPARE(sheet->excludedActivityTypes(),
            (QStringList { sv::ActivityType::PostToWeibo, sv::ActivityType::AssignToContact, sv::ActivityType::Print,
                sv::ActivityType::CopyToPasteboard }));
        const QVariantList items = sheet->itemsForActivityType(sv::ActivityType::SaveToPictures);
        QImage shared;
        QStringList texts;
        for (const QVariant& item : items) {
            if (item.canConvert<QImage>() && item.metaType().id() == QMetaType::QImage)
                shared = item.value<QImage>();
            else if (item.metaType().id() == QMetaType::QString)
                texts << item.toString();
        }
        const QImage logo = TARNARViewController::shareLogo();
        QCOMPARE(shared.size(), QSize(360, 640 + logo.height()));
        QCOMPARE(shared.pixelColor(300, 450), QColor(200, 40, 40)); // the camera picture
        QCOMPARE(shared.pixelColor(359, 640 + 2), QColor(Qt::white)); // the strip
        QCOMPARE(shared.pixelColor(24, 640 + 22), logo.pixelColor(24, 22)); // the logo, bottom left
        // The highlighted label is drawn over the picture.
        TARNARLabel* highlighted = nullptr;
        for (TARNARLabel* label : m_ar->labels())
            if (label->isHighlighted())
                highlighted = label;
        QVERIFY(highlighted);
        // Beside the hint line, inside the label's white body.
        const QColor body = shared.pixelColor(highlighted->geometry().left() + 140, highlighted->geometry().top() + 43);
        QVERIFY2(body.red() > 220 && body.green() > 220 && body.blue() > 220, qPrintable(body.name()));
        QCOMPARE(texts, QStringList { QString::fromLatin1(TARNARViewController::kShareText) });
    }

    void clickingALabelOpensThatAircraftsDetail()
    {
        std::shared_ptr<TARNPlane> opened;
        TARNARViewController::setPlaneDetailFactory([&](const std::shared_ptr<TARNPlane>& plane) {
            opened = plane;
            return new TARNBaseViewController;
        });
        TARNARLabel* label = labelFor("400001");
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, label->height() - 10));
        QCOMPARE(opened, label->plane());
        QTRY_VERIFY(qobject_cast<DetailNavigationController*>(m_ar->presentedViewController()));
        QCOMPARE(m_ar->presentedViewController()->modalPresentationStyle(), sv::ModalPresentationStyle::FormSheet);
        TARNARViewController::setPlaneDetailFactory({});
    }

    void labelsShowTheAirlineLogoWhenOneComes_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("airline");
        QTest::addColumn<bool>("logo");
        QTest::newRow("an airline's flight") << "BAW27K"
                                             << "G-EUPA"
                                             << "BAW" << true;
        QTest::newRow("no logo at the host") << "ZZZ45"
                                             << "G-EUPB"
                                             << "ZZZ" << false;
        // Flying under its registration, the aircraft has no airline whatever its letters say.
        QTest::newRow("callsign is the registration") << "G-ABCD"
                                                      << "G-ABCD" << QString() << false;
    }

    void labelsShowTheAirlineLogoWhenOneComes()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, reg);
        QFETCH(QString, airline);
        QFETCH(bool, logo);
        m_logoQueries.clear();
        const QByteArray cs = callsign.toLatin1(), registration = reg.toLatin1();
        addPlanes({ makePlane("4CA001", "", sv::geometryOffset(kUser, 9000, 30), 7000, "LHR-DUB", cs.constData(),
            registration.constData()) });
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
        QTRY_VERIFY(labelFor("4CA001"));
        TARNARLabel* label = labelFor("4CA001");
        // Looking straight at it: the highlighted label, with its route.
        m_ar->setAttitude(sv::geometryHeading(kUser, label->location()),
            ARProjection::sighting(kUser, 0, label->location(), 7000 * 0.3048).elevation);
        QVERIFY(label->isHighlighted());

        if (airline.isEmpty()) {
            // The other labels' logos have come back; this one was never asked for.
            QTRY_VERIFY(labelFor("400001")->hasAirlineLogo());
            QVERIFY(!m_logoQueries.join(' ').contains(QStringLiteral("4CA001")));
        } else {
            const QString asked = QStringLiteral("airlineCode=%1&hex=4CA001").arg(airline);
            QTRY_VERIFY2(m_logoQueries.contains(asked), qPrintable(m_logoQueries.join(' ')));
        }
        // Its reply, whatever it was, has been taken.
        QTRY_VERIFY(!label->isFetchingLogo());
        QCOMPARE(label->hasAirlineLogo(), logo);
        QCOMPARE(label->labelHeight(), logo ? 98.0f : 68.0f);
        m_ar->setAttitude(m_ar->viewpoint().heading + 180, m_ar->viewpoint().pitch);
        QVERIFY(!label->isHighlighted());
        QCOMPARE(label->labelHeight(), logo ? 70.0f : 40.0f);

        // What the user sees: the logo at the top of the label, or no trace of one.
        const QImage seen = label->grab().toImage();
        if (logo) {
            const QRectF at = label->logoRect();
            QVERIFY(at.width() > 40 && at.height() > 10 && at.bottom() <= TARNARLabel::kLogoStripHeight);
            QCOMPARE(seen.pixelColor(at.center().toPoint()), kLogoColour);
        } else {
            QVERIFY(label->logoRect().isEmpty());
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x)
                    QVERIFY(seen.pixelColor(x, y) != kLogoColour);
        }
    }

    void distanceTextInWholeKilometres_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<DistanceUnit>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("12,345 m in km") << 12345.0 << DistanceUnit::kilometres << "12km";
        QTest::newRow("12,345 m in miles") << 12345.0 << DistanceUnit::miles << "7mi";
        QTest::newRow("999 m") << 999.0 << DistanceUnit::kilometres << "0km";
        QTest::newRow("1,999 m in miles") << 1999.0 << DistanceUnit::miles << "1mi";
    }

    void distanceTextInWholeKilometres()
    {
        QFETCH(double, metres);
        QFETCH(DistanceUnit, unit);
        QFETCH(QString, text);
        QCOMPARE(TARNARLabel::distanceTextForMetres(metres, unit), text);
    }
};

QTEST_MAIN(TestARViewController)
#include "tst_arviewcontroller.moc"
