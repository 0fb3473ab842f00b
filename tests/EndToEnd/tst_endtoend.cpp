#include "AppHarness.h"
#include "MapPixels.h"
#include "ScreenWalk.h"
#include "WaitFor.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Http/URLCache.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <ViewControllers/MapView/DetailPresentationViewDelegate.h>
#include <ViewControllers/MapView/TARNGMapViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScopeGuard>
#include <QSurfaceFormat>

namespace {
constexpr int kPollTimeout = 60000;

// Both numbers of "1,234 of 5,678 visible", or -1 when the text shows no count.
std::pair<qint64, qint64> countsIn(const QString& text)
{
    static const QRegularExpression counts(QStringLiteral("^([0-9,]+) of ([0-9,]+) visible"));
    const QRegularExpressionMatch match = counts.match(text);
    if (!match.hasMatch())
        return { -1, -1 };
    return { match.captured(1).remove(QLatin1Char(',')).toLongLong(),
        match.captured(2).remove(QLatin1Char(',')).toLongLong() };
}

std::pair<qint64, qint64> labelCounts(const MapLabelView* label)
{
    return countsIn(label->text());
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;
    QElapsedTimer sinceLaunch;
    sv::MapRect firstFrameRect;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }

    void waitForCountsAboveZero()
    {
        QTRY_VERIFY_WITH_TIMEOUT(labelCounts(container()->mapLabelView()).first > 0, kPollTimeout);
        const auto [visible, total] = labelCounts(container()->mapLabelView());
        QVERIFY2(visible > 0 && total > 0, qPrintable(container()->mapLabelView()->text()));
        QVERIFY(visible <= total);
    }

private slots:
    void initTestCase()
    {
        MessageRecorder::start();
        serviceURL = service.start();
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(serviceURL);
        sinceLaunch.start();
        QVERIFY(app->launch());
        QVERIFY(app->delegate->window()->isVisible());
    }

    void cleanupTestCase()
    {
        app.reset();
        MessageRecorder::stop();
    }

    void launchShowsTheMapScreenInsideTheRootNavigationController()
    {
        sv::Window* window = app->delegate->window();
        auto* root = qobject_cast<sv::NavigationController*>(window->rootViewController());
        QVERIFY(root);
        QCOMPARE(root->metaObject()->className(), "TARNRootNavigationController");
        QCOMPARE(root->topViewController(), container());
        QVERIFY(qobject_cast<TARNMapKitViewController*>(app->delegate->mapVC()));
        QVERIFY(app->delegate->mapVC()->glMapView()->isRendering());
        QCOMPARE(TARNAppDelegate::sharedDelegate(), app->delegate.get());
        sv::MapView* map = app->delegate->mapVC()->mapView();
        WAITFOR_VERIFY(map->drawnFrameCount() > 0);
        firstFrameRect = map->visibleMapRect();
    }

    void firstFullPollFillsTheMapLabel()
    {
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        const qint64 fullPollAfter = sinceLaunch.elapsed();
        waitForCountsAboveZero();
        WAITFOR_VERIFY(app->delegate->mapVC()->glMapView()->drawnFrameCount() > 0);
        // The poll has been applied, and a reframe it set going would have ended.
        QVERIFY(waitfor::mainQueueDrained());
        WAITFOR_VERIFY(!app->delegate->mapVC()->mapView()->isMoving());
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("skyvane-map.png"))));
        // The first frame already showed the start region: the aircraft's arrival does not
        // reframe the map.
        const sv::MapRect now = app->delegate->mapVC()->mapView()->visibleMapRect();
        QCOMPARE(now.origin.x, firstFrameRect.origin.x);
        QCOMPARE(now.origin.y, firstFrameRect.origin.y);
        QCOMPARE(now.size.width, firstFrameRect.size.width);
        // A full poll in time needs no fast start. A later one may or may not have had one (the
        // fast start counts from a moment this test does not see); tst_faststart covers it.
        if (fullPollAfter < TARNAppDelegate::kFastPollDelayMilliseconds - 500) {
            // Nothing to wait for: the fast start is a timer from launch on the wall clock.
            QTest::qWait(TARNAppDelegate::kFastPollDelayMilliseconds);
            QVERIFY(!MessageRecorder::messages().contains(QStringLiteral("Performing fast start")));
        } else {
            qInfo("the first full poll came %lld ms after launch: no fast start to rule out", fullPollAfter);
        }
    }

    void aircraftAreDrawnWhereTheServiceSaysTheyAre()
    {
        using namespace mappixels;
        sv::MapView* map = app->delegate->mapVC()->mapView();
        TARNGLMapView* overlay = app->delegate->mapVC()->glMapView();
        QTRY_VERIFY_WITH_TIMEOUT(!map->isMoving() && map->isFullyLoaded(), 30000);
        const quint64 frames = overlay->drawnFrameCount();
        overlay->setNeedsDataReload(true);
        WAITFOR_VERIFY(overlay->drawnFrameCount() > frames);
        const QImage picture = map->grab().toImage();

        // Aircraft standing alone on screen, so that a marker there can only be that aircraft.
        const QRectF inside = QRectF(map->rect()).adjusted(15, 15, -15, -15);
        QList<QPointF> reported;
        for (const sv::Coordinate2D& position : servicePositions(serviceURL)) {
            const QPointF p = map->pointForCoordinate(position);
            if (inside.contains(p))
                reported.append(p);
        }
        QVERIFY2(reported.size() > 100, qPrintable(QString::number(reported.size())));
        const QList<QPointF> alone = isolated(reported, 25);
        QVERIFY2(alone.size() >= 5, qPrintable(QStringLiteral("%1 aircraft alone in view").arg(alone.size())));
        int drawn = 0;
        for (const QPointF& p : alone)
            drawn += countPixels(picture, p, 5, isAircraftFill) > 0;
        QVERIFY2(drawn >= alone.size() * 9 / 10,
            qPrintable(QStringLiteral("%1 of %2 aircraft drawn at their points").arg(drawn).arg(alone.size())));
    }

    void mapTypeSettingChangesTheMap_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<sv::MapType>("shown");
        QTest::newRow("satellite") << qint64(1) << sv::MapType::Satellite;
        QTest::newRow("hybrid") << qint64(2) << sv::MapType::Hybrid;
        QTest::newRow("terrain reads as standard on the platform map") << qint64(3) << sv::MapType::Standard;
        QTest::newRow("standard") << qint64(0) << sv::MapType::Standard;
    }

    void mapTypeSettingChangesTheMap()
    {
        QFETCH(qint64, stored);
        QFETCH(sv::MapType, shown);
        TARNSettingsManager::sharedInstance().setValueForSetting(stored, QStringLiteral("kMapType"));
        WAITFOR_COMPARE(app->delegate->mapVC()->mapView()->mapType(), shown);
    }

    void providerSettingBringsTheVectorMapAndTheLabelFollows()
    {
        app->delegate->mapVC()->setMapRegion({ { 50.0, 10.0 }, { 12.0, 12.0 } });
        const sv::CoordinateRegion region = app->delegate->mapVC()->visibleMapRegion();
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setValueForSetting(qint64(1), QStringLiteral("kMapProvider"));
        QPointer<TARNMapViewController> old = app->delegate->mapVC();
        // What the settings screen does after a change of provider.
        container()->loadMapWithProvider(settings.mapProvider(), TARNMapViewController::mapOptionsForRegion(region));
        WAITFOR_VERIFY(old.isNull());
        auto* vector = qobject_cast<TARNGMapViewController*>(app->delegate->mapVC());
        QVERIFY(vector);
        QCOMPARE(container()->mapProvider(), MapProvider::vectorKit);
        QCOMPARE(planes().dataSource(), static_cast<TARNPlaneDataManagerDataSource*>(vector));
        // The new map lies under the label and shows the same place.
        QVERIFY(container()->view()->children().indexOf(vector->view())
            < container()->view()->children().indexOf(container()->mapLabelView()));
        WAITFOR_VERIFY(vector->glMapView()->isRendering());
        WAITFOR_VERIFY(std::fabs(vector->centerCoordinate().latitude - region.center.latitude) < 1.0);
        QVERIFY(std::fabs(vector->centerCoordinate().longitude - region.center.longitude) < 1.0);

        settings.setValueForSetting(qint64(3), QStringLiteral("kMapType"));
        WAITFOR_COMPARE(vector->mapView()->mapType(), sv::MapType::Terrain);

        // Aircraft are drawn on the new map too.
        QTRY_VERIFY_WITH_TIMEOUT(vector->glMapView()->drawnFrameCount() > 0, kPollTimeout);
        vector->glMapView()->setNeedsDataReload(true);
        waitForCountsAboveZero();
        QTRY_VERIFY_WITH_TIMEOUT(vector->mapView()->isFullyLoaded(), kPollTimeout);
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("skyvane-vector-map.png"))));
    }

    // The whole world in view, a change of provider shows it again on the other map, whose view
    // runs across the 180th meridian: the label counts the aircraft of the whole view from the
    // new map's first frame of aircraft on, not only those on the near side of the meridian (0
    // or half of them, until the next poll set it right).
    void aProviderChangeAtTheWorldViewCountsEveryAircraftInView()
    {
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        TARNMapViewController* map = app->delegate->mapVC();
        map->setMapRegion({ { 0, 0 }, { 170, 360 } });
        WAITFOR_VERIFY(map->visibleMapRect().width() >= sv::kMapWorldWidth * 0.99);
        map->glMapView()->setNeedsDataReload(true);
        waitForCountsAboveZero();
        // At the world view nearly every aircraft is in view.
        WAITFOR_VERIFY(
            labelCounts(container()->mapLabelView()).first > labelCounts(container()->mapLabelView()).second * 9 / 10);

        // Every count the label shows from the change on.
        QStringList shown;
        const QMetaObject::Connection watching = QObject::connect(container()->mapLabelView(), &MapLabelView::laidOut,
            container(), [&] { shown.append(container()->mapLabelView()->text()); });
        const MapProvider before = container()->mapProvider();
        // What the settings screen does after a change of provider.
        container()->loadMapWithProvider(
            before == MapProvider::platform ? MapProvider::vectorKit : MapProvider::platform,
            TARNMapViewController::mapOptionsForRegion(map->visibleMapRegion()));
        TARNMapViewController* other = app->delegate->mapVC();
        QVERIFY(other != map);
        TARNGLMapView* overlay = other->glMapView();
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->visibleAnnotations().empty(), kPollTimeout);
        WAITFOR_VERIFY(!other->mapView()->isMoving());
        // A tick of the map at rest counts again.
        const quint64 ticks = overlay->drawnFrameCount() + overlay->skippedFrameCount();
        WAITFOR_VERIFY(overlay->drawnFrameCount() + overlay->skippedFrameCount() > ticks + 1);
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("skyvane-provider-world.png"))));
        QObject::disconnect(watching);
        for (const QString& text : std::as_const(shown)) {
            const auto [visible, total] = countsIn(text);
            QVERIFY2(visible < 0 || visible > total * 9 / 10, qPrintable(text));
        }
        const auto [visible, total] = labelCounts(container()->mapLabelView());
        QVERIFY2(visible > total * 9 / 10, qPrintable(container()->mapLabelView()->text()));

        container()->loadMapWithProvider(before, TARNMapViewController::mapOptionsForRegion(other->visibleMapRegion()));
        QTRY_VERIFY_WITH_TIMEOUT(!app->delegate->mapVC()->glMapView()->visibleAnnotations().empty(), kPollTimeout);
    }

    // The aircraft selected when the map's provider changes is selected again on the new map,
    // and the pane stays on it, both ways. The provider is clicked in a settings screen beside
    // the map: the menu's way there would close the pane, and the selection with it.
    void aProviderChangeKeepsTheSelectedAircraftAndItsPane()
    {
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        app->delegate->mapVC()->setCenterCoordinate({ 51.5, -0.5 }, 7.0f, false);
        TARNPlanePtr plane;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TARNAnnotationPtr& marker : app->delegate->mapVC()->glMapView()->visibleAnnotations())
                    if (marker->isPlane())
                        plane = std::static_pointer_cast<TARNPlane>(marker);
                return plane != nullptr;
            }(),
            kPollTimeout);
        app->delegate->mapVC()->glMapView()->selectAnnotation(plane);
        const auto paneShows = [&](const QString& identifier) {
            const auto* pane = dynamic_cast<const DetailPresentationPane*>(container()->detailPresentationVC());
            return pane && pane->annotation() && pane->annotation()->uniqueID() == identifier
                && container()->detailPresentationVC()->view()->isVisible();
        };
        WAITFOR_VERIFY(paneShows(plane->uniqueID()));
        auto beside = std::make_unique<sv::Window>();
        const auto backToTheMap = qScopeGuard([&] {
            beside.reset();
            QVERIFY(waitfor::windowActive(app->delegate->window()));
        });
        beside->resize(700, 900);
        auto* settings = new TARNSettingsViewController;
        beside->setRootViewController(new sv::NavigationController(settings));
        beside->makeKeyAndVisible();
        for (int change = 0; change < 2; ++change) {
            const MapProvider provider
                = container()->mapProvider() == MapProvider::platform ? MapProvider::vectorKit : MapProvider::platform;
            QVERIFY(clickMapProviderSegment(settings, provider == MapProvider::vectorKit ? 1 : 0));
            WAITFOR_COMPARE(container()->mapProvider(), provider);
            TARNGLMapView* overlay = app->delegate->mapVC()->glMapView();
            WAITFOR_VERIFY(
                overlay->selectedAnnotation() && overlay->selectedAnnotation()->uniqueID() == plane->uniqueID());
            WAITFOR_VERIFY(paneShows(plane->uniqueID()));
            // Nothing the old map's going left behind takes it away again.
            QVERIFY(waitfor::mainQueueDrained());
            WAITFOR_VERIFY(!app->delegate->mapVC()->mapView()->isMoving());
            QVERIFY(overlay->selectedAnnotation() && overlay->selectedAnnotation()->uniqueID() == plane->uniqueID());
            QVERIFY(paneShows(plane->uniqueID()));
        }
        app->delegate->mapVC()->glMapView()->selectAnnotation(nullptr);
        WAITFOR_VERIFY(!container()->detailPresentationVC());
    }

    // A live map is watched beside other windows: with the keyboard in another window the
    // polls and the frames go on, and the focus coming back asks for nothing anew.
    void aShownWindowWithoutTheFocusKeepsPollingAndDrawing()
    {
        sv::Window* window = app->delegate->window();
        TARNGLMapView* overlay = app->delegate->mapVC()->glMapView();
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(300, 200);
        other.show();
        QVERIFY(waitfor::windowActive(&other));
        QVERIFY(!window->isActiveWindow());
        QCOMPARE(app->application->applicationState(), sv::Application::State::Active);
        QVERIFY(overlay->isRendering());

        const double fetched = planes().lastFetchTS();
        const quint64 frames = overlay->drawnFrameCount();
        // The next delta poll is at most 15 s away; its aircraft are drawn.
        QTRY_VERIFY_WITH_TIMEOUT(planes().lastFetchTS() > fetched, kPollTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->drawnFrameCount() > frames, kPollTimeout);

        QVERIFY(waitfor::windowActive(window));
        // Coming back opens nothing (the keyboard went to no search field) and polls nothing anew.
        QVERIFY(!container()->presentedViewController());
        QVERIFY(planes().hasReceivedFullPoll());
        QCOMPARE(app->application->applicationState(), sv::Application::State::Active);
    }

    void minimisingStopsPollingAndRestoringPollsTheWholeSkyAtOnce()
    {
        sv::Window* window = app->delegate->window();
        TARNGLMapView* overlay = app->delegate->mapVC()->glMapView();
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        window->showMinimized();
        QCOMPARE(app->application->applicationState(), sv::Application::State::Background);
        QVERIFY(!overlay->isRendering());
        const double lastTick = planes().lastTimerUpdateTS();
        const quint64 frames = overlay->drawnFrameCount();
        // Nothing to wait for: no tick and no frame may come, over many of the display link's periods.
        QTest::qWait(500);
        QCOMPARE(planes().lastTimerUpdateTS(), lastTick);
        QCOMPARE(overlay->drawnFrameCount(), frames);

        window->showNormal();
        QCOMPARE(app->application->applicationState(), sv::Application::State::Active);
        QVERIFY(!planes().hasReceivedFullPoll());
        QVERIFY(overlay->isRendering());
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }

    void memoryWarningEmptiesTheSharedCache()
    {
        const auto cache = sv::URLCache::sharedURLCache();
        QVERIFY(cache);
        app->application->simulateMemoryWarning();
        QCOMPARE(sv::URLCache::sharedURLCache(), cache);
        QCOMPARE(cache->currentMemoryUsage(), 0);
    }

    // Every button the map screen shows opens something: a presented screen or the playback
    // strip. A button that does nothing would be a dead end for the user.
    void everyButtonOnTheMapScreenOpensSomething()
    {
        sv::Window* window = app->delegate->window();
        container()->setToolbarsVisible(true, false);
        QList<QAbstractButton*> shown;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->objectName().startsWith(QLatin1String("barButton:")))
                shown.append(button);
        QVERIFY2(shown.size() >= 2, qPrintable(QString::number(shown.size())));
        const auto presenter = [&]() -> sv::ViewController* {
            for (sv::ViewController* from :
                { static_cast<sv::ViewController*>(container()), window->rootViewController() })
                if (from && from->presentedViewController())
                    return from;
            return nullptr;
        };
        for (const QPointer<QAbstractButton> button : shown) {
            if (!button || !button->isVisible())
                continue;
            const QString name = button->objectName();
            QTest::mouseClick(button, Qt::LeftButton);
            WAITFOR_VERIFY2(
                presenter() || container()->playbackVC(), qPrintable(name + QLatin1String(" opened nothing")));
            if (sv::ViewController* from = presenter())
                from->dismissViewController(false);
            if (container()->playbackVC())
                container()->hidePlaybackControls();
            WAITFOR_VERIFY2(
                !presenter() && !container()->playbackVC(), qPrintable(name + QLatin1String(" did not close")));
        }
    }

    void terminationStoresThatTheIntroWasShown()
    {
        app->delegate->applicationWillTerminate();
        TARNSettingsManager::resetSharedInstanceForTesting();
        QVERIFY(TARNSettingsManager::sharedInstance().hasShownIntroView());
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
