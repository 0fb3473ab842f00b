/*
 * Drives a map container through a real on-screen window and checks what a user would meet: how
 * the menu is presented, how one map provider replaces another, what the camera shows, when the
 * bars hide and what the label says. Each test builds its own window, navigation controller and
 * container through open(), then acts by synthetic input or by direct calls and reads the
 * resulting state back. Screen factories, application paths and the service address are set once
 * before the first test, while the window and the forced idiom are dropped after each one.
 * Settings, markers and aircraft data sit in shared instances that outlive a window, so a test
 * that alters the marker filter must put it back itself. Effects that arrive through the event
 * loop are awaited with the QTRY macros, and plain checks mark what must hold at once.
 */
#include "LiveTraffic/LiveTrafficTestSupport.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/MapLocationButton.h>
#include <TARNUI/TARNBaseViewController.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapView/TARNGMapViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>

#include <QApplication>
#include <QScopeGuard>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace sv;

namespace {

// What happens to the map while its position is sought.
enum class Meanwhile { nothing, movedByCode, windowGrown, windowGrownThenDragged, windowGrownThenZoomed };

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus _data supplies its
// rows, so a test with rows runs once per row. The names of a pair must therefore be changed
// together, and the column types must match the QFETCH types.
class TestMapContainer : public QObject {
    Q_OBJECT

private:
    // A member rather than a local, so that the directory lasts as long as the test object and is
    // still there for whatever the last test reads or writes.
    QTemporaryDir data;
    // Rebuilt by open() and destroyed by cleanup(). The two raw pointers below are set anew by
    // each open(), so they are to be used only after that call and within the same test.
    std::unique_ptr<Window> window;
    TARNMapContainerViewController* container = nullptr;
    TARNRootNavigationController* root = nullptr;

    // Builds the chain from the inside out: the container goes into the navigation controller,
    // that into the window, and the map is loaded before the window is shown. The closing wait
    // lets a test click widgets and read geometry straight away, since neither means much before
    // the window system has exposed the window.
    void open(QSize size, MapProvider provider = MapProvider::platform)
    {
        window = std::make_unique<Window>();
        window->resize(size);
        container = new TARNMapContainerViewController;
        root = new TARNRootNavigationController(container);
        window->setRootViewController(root);
        container->loadMapWithProvider(provider);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void initTestCase()
    {
        // Done before any container exists, so that paths asked for during the tests lead into the
        // temporary directory and not into a user's own data.
        ApplicationPaths::setRootForTesting(data.path());
        // Nothing listens there: the map's polls fail quietly.
        QVERIFY(!ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        // The factories are static and stay in force for the whole run. This one supplies a bare
        // screen with a title, so a close button found on it later was put there by the container
        // and not by the screen.
        TARNMapContainerViewController::setScreenFactory(
            TARNMapContainerViewController::Screen::Menu, [](const QVariant&) {
                auto* menu = new TARNBaseViewController;
                menu->setTitle(QStringLiteral("Menu"));
                return menu;
            });
        // A plain controller is enough here, because the tests look only at where the container
        // places its view.
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::PlaybackControls,
            [](const QVariant&) { return new ViewController; });
    }

    // Qt Test calls this after every test and every data row, including those that failed, so a
    // forced idiom cannot leak into the next one. The window goes first, which means its screens
    // are torn down under the idiom they were built with.
    void cleanup()
    {
        window.reset();
        Window::setForcedIdiom(std::nullopt);
    }

    // The idiom is not forced in these rows: both windows are 800 high, so the width alone, 1280
    // against 390, has to decide between popover and full screen.
    void menuIsAPopoverOnRegularAndFullScreenWithCloseOnCompact_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::newRow("tablet window") << QSize(1280, 800) << false;
        QTest::newRow("phone-wide window") << QSize(390, 800) << true;
    }

    void menuIsAPopoverOnRegularAndFullScreenWithCloseOnCompact()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        open(size);
        // The click goes to the button's actual widget, so the path from the bar button to the
        // presented menu is covered as well as the presentation itself.
        QWidget* menuButton = container->menuBarButtonItem()->widget();
        QVERIFY(menuButton->isVisible());
        QTest::mouseClick(menuButton, Qt::LeftButton);
        QTRY_VERIFY(container->presentedViewController());
        auto* navigation = qobject_cast<TARNNavigationController*>(container->presentedViewController());
        QVERIFY(navigation);
        ViewController* menu = navigation->viewControllers().first();
        // Waits for the presentation to finish, as the card's geometry is compared exactly below
        // and could still be changing before that.
        QTRY_VERIFY(menu->appearanceState() == ViewController::AppearanceState::Appeared);
        PresentationHost* host = PresentationHost::hostFor(navigation);
        QCOMPARE(host->placement(),
            compact ? PresentationHost::Placement::FullScreen : PresentationHost::Placement::Popover);
        BarButtonItem* left = menu->navigationItem()->leftBarButtonItem();
        if (!compact) {
            QVERIFY(!left);
            // The popover opens by the menu button.
            const QRect anchor(menuButton->mapTo(window.get(), QPoint(0, 0)), menuButton->size());
            // The button's rectangle is mapped to window coordinates first, because its own are
            // relative to its parent. QRect::bottom() is the last row inside the rectangle, so a
            // button from y 10 with height 40 has bottom 49 and the card must start at 50 or
            // lower.
            QVERIFY(host->card()->geometry().top() > anchor.bottom());
            return;
        }
        // A full-screen menu leaves nothing outside it to tap, so it must carry the container's
        // own close button. The test then clicks that button to prove that it really dismisses the
        // menu.
        QCOMPARE(left, container->popoverCloseBarButtonItem());
        QCOMPARE(left->title(), QStringLiteral("Close"));
        QCOMPARE(host->card()->geometry(), window->rect());
        QTRY_VERIFY(left->widget()->isVisible());
        QTest::mouseClick(left->widget(), Qt::LeftButton);
        QTRY_VERIFY(!container->presentedViewController());
    }

    // The third row passes 7, a code that is neither of the two named providers, as a stored
    // setting might hold.
    void changingTheProviderTearsDownTheOldMapUnderTheLabel_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::addColumn<bool>("vectorKit");
        QTest::newRow("1 is the vector kit") << MapProvider::vectorKit << true;
        QTest::newRow("0 is the platform map") << MapProvider::platform << false;
        QTest::newRow("any other value is the platform map") << settingCode<MapProvider>(7) << false;
    }

    void changingTheProviderTearsDownTheOldMapUnderTheLabel()
    {
        QFETCH(MapProvider, provider);
        QFETCH(bool, vectorKit);
        // Opens with the opposite kind of map so that the load below is a real change. For code 7
        // this picks the vector kit first, after which the container must show the platform map
        // and yet still report 7 from mapProvider().
        open(QSize(1024, 768), provider == MapProvider::vectorKit ? MapProvider::platform : MapProvider::vectorKit);
        // A QPointer turns null when its object is destroyed, which lets the test watch the old
        // controller go without keeping it alive or touching freed memory.
        QPointer<TARNMapViewController> old = container->mapVC();
        container->loadMapWithProvider(provider);
        // Two stages are allowed: right after the change the old controller is either gone or has
        // already let go of its overlay, while its destruction may wait for the event loop.
        QVERIFY(!old || !old->glMapView());
        QTRY_VERIFY(old.isNull());
        TARNMapViewController* map = container->mapVC();
        QCOMPARE(qobject_cast<TARNGMapViewController*>(map) != nullptr, vectorKit);
        QCOMPARE(qobject_cast<TARNMapKitViewController*>(map) != nullptr, !vectorKit);
        QCOMPARE(container->mapProvider(), provider);
        const QObjectList children = container->view()->children();
        // Sibling widgets are stacked in the order of the child list, later ones on top, so the
        // new map must come before the label or it would cover it.
        QVERIFY(children.indexOf(map->view()) < children.indexOf(container->mapLabelView()));
        QCOMPARE(map->view()->geometry(), container->view()->rect());
        // The new map appears with the screen and draws.
        QTRY_COMPARE(map->appearanceState(), ViewController::AppearanceState::Appeared);
        QVERIFY(map->glMapView()->isRendering());
    }

    void visibleRectAcrossThe180thMeridianRunsPastTheEastEdge_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::newRow("platform map") << MapProvider::platform;
        QTest::newRow("vector kit") << MapProvider::vectorKit;
    }

    void visibleRectAcrossThe180thMeridianRunsPastTheEastEdge()
    {
        QFETCH(MapProvider, provider);
        open(QSize(1024, 768), provider);
        TARNMapViewController* map = container->mapVC();
        // At zoom 4 the world is 256 * 16 = 4096 points wide, so a 1024-point view spans 90
        // degrees. Centred on -179 it runs from 136 east to the meridian and 46 degrees beyond it.
        map->setCenterCoordinate({ 10.0, -179.0 }, 4.0f, false);
        const MapRect rect = map->visibleMapRect();
        QVERIFY(rect.minX() < kMapWorldWidth);
        QVERIFY(rect.maxX() > kMapWorldWidth);
        const double worldPointsPerViewPoint = kMapWorldWidth / (256.0 * 16.0);
        // Allows a difference of two view points, enough for rounding at the edges but far too
        // little for a rectangle cut off at the meridian to pass.
        QVERIFY(qAbs(rect.width() - map->mapView()->width() * worldPointsPerViewPoint) < worldPointsPerViewPoint * 2);
        const CoordinateRegion region = map->visibleMapRegion();
        // The centre is reported unwrapped, near 181 rather than -179, so that it agrees with a
        // rectangle whose east edge lies past the world's width.
        QVERIFY2(region.center.longitude > 180.0, qPrintable(QString::number(region.center.longitude)));
        QVERIFY(region.span.longitudeDelta > 0);
        const MapRect padded = map->visibleMapRectWithMetersPadding(32186.88);
        QVERIFY(padded.minX() < rect.minX() && padded.maxX() > rect.maxX());
    }

    void farthestZoomShowsTheWholeWorldOnceAcrossTheView_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::newRow("platform map") << MapProvider::platform;
        QTest::newRow("vector kit") << MapProvider::vectorKit;
    }

    void farthestZoomShowsTheWholeWorldOnceAcrossTheView()
    {
        QFETCH(MapProvider, provider);
        open(QSize(1024, 768), provider);
        TARNMapViewController* map = container->mapVC();
        // Asked for less, the map stops where the world is as wide as the view: 1024 points.
        map->setCenterCoordinate({ 20.0, 170.0 }, 1.5f, false);
        // The world is 256 * 2^zoom points wide, and 256 * 4 = 1024 gives zoom 2, so the requested
        // 1.5 has to be raised.
        QCOMPARE(map->mapView()->zoomLevel(), 2.0);
        const MapRect rect = map->visibleMapRect();
        QVERIFY(qAbs(rect.width() - kMapWorldWidth) < 1.0);
        // Every longitude lies in the rect once, east of the meridian past the world's edge.
        for (double longitude : { -100.0, 10.0, 169.0, 179.9 }) {
            // Centred on 170 the rectangle runs from -10 to 350 degrees. Longitude -100 falls west
            // of it and is found one world further east, at 260, while 10, 169 and 179.9 lie
            // inside as they are.
            MapPoint point = mapPointForCoordinate({ 40.0, longitude });
            if (point.x < rect.minX())
                point.x += kMapWorldWidth;
            QVERIFY2(mapRectContainsPoint(rect, point), qPrintable(QString::number(longitude)));
        }
        const CoordinateRegion region = map->visibleMapRegion();
        // Both edges name the same meridian here, so a span taken from wrapped longitudes would
        // come out as 0 instead of 360.
        QCOMPARE(region.span.longitudeDelta, 360.0);
    }

    void zoomLevelsAreWholeOnThePlatformMapOnly_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::addColumn<float>("shown");
        QTest::newRow("platform map") << MapProvider::platform << 7.0f;
        QTest::newRow("vector kit") << MapProvider::vectorKit << 7.9f;
    }

    void zoomLevelsAreWholeOnThePlatformMapOnly()
    {
        QFETCH(MapProvider, provider);
        QFETCH(float, shown);
        open(QSize(1024, 768), provider);
        // 7.9 tells cutting off from rounding: the platform map must go down to 7, not up to 8,
        // while the vector kit keeps the fraction.
        container->mapVC()->setCenterCoordinate({ 48.0, 11.0 }, 7.9f, false);
        QCOMPARE(container->mapVC()->zoomLevel(), shown);
    }

    void hiddenBarsSlideThePlaybackControlsBelowTheEdge()
    {
        open(QSize(1024, 768));
        container->showPlaybackControlsWithDate({});
        ViewController* playback = container->playbackVC();
        QVERIFY(playback);
        // Measured once with the controls in place. In a view 768 high they sit at y 708 when
        // shown and at 768, just past the last visible row, when hidden.
        const int height = container->view()->height();
        // With false as the second argument the new geometry must stand as soon as the call
        // returns, which is why it is compared without waiting.
        container->setToolbarsVisible(true, false);
        QCOMPARE(playback->view()->geometry(), QRect(0, height - 60, container->view()->width(), 60));
        container->setToolbarsVisible(false, false);
        QVERIFY(root->isNavigationBarHidden());
        QCOMPARE(playback->view()->y(), height);
        // A tap on empty map with nothing selected brings the bars back.
        container->mapVC()->glMapViewDidTapMap(*container->mapVC()->glMapView());
        QVERIFY(container->toolbarsVisible());
        QVERIFY(!root->isNavigationBarHidden());
        QCOMPARE(playback->view()->y(), height - 60);
        container->hidePlaybackControls();
        QVERIFY(!container->playbackVC());
    }

    void selectingAnAirportHidesTheBarsAndHandsItOff()
    {
        open(QSize(1024, 768));
        TARNGLMapView* overlay = container->mapVC()->glMapView();
        const auto airport = std::make_shared<TARNAirport>(
            QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"), QStringLiteral("United Kingdom"),
                QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.4706, -0.461941, 1, 0, 1 });
        overlay->selectAnnotation(airport);
        // The airport is wrapped in the pointer type the overlay returns because QCOMPARE needs
        // both sides to be of one type.
        QCOMPARE(overlay->selectedAnnotation(), TARNAnnotationPtr(airport));
        QVERIFY(!container->toolbarsVisible());
        // The container's own flag changes at once and is checked above without waiting, whereas
        // the navigation bar may follow later.
        QTRY_VERIFY(root->isNavigationBarHidden());
        QVERIFY(overlay->annotationSelectionActivity());
        // An airport is handed off under the same activity type constant as an aircraft, so code
        // that receives the activity cannot tell the two apart by type alone.
        QCOMPARE(overlay->annotationSelectionActivity()->activityType,
            QString::fromLatin1(TARNUserActivity::kSelectedPlaneActivityType));
        // A tap on empty map only clears the selection, which brings the bars back.
        container->mapVC()->glMapViewDidTapMap(*overlay);
        QVERIFY(!overlay->selectedAnnotation());
        QVERIFY(container->toolbarsVisible());
    }

    // The search, the aircraft list and an airport's board hand the map an aircraft the user
    // picked. One that the filters hide is not selected, and the user is told why nothing opens.
    void aPickedAircraftTheFiltersHideIsNotSelectedAndTheUserIsTold()
    {
        open(QSize(1024, 768));
        TARNGLMapView* overlay = container->mapVC()->glMapView();
        TARNPlaneRow row = livetest::rowAt(51, 0.7);
        row.fltno = "EI123";
        auto plane = std::make_shared<TARNPlane>(
            TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("4CA1F2"), "0", row);
        TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
        // Rejects every annotation, so the aircraft is known to the markers but never shown, which
        // is the case the alert is for.
        markers.setFilterPredicate(
            std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
        // The markers are shared by the whole run. Declaring the guard before the aircraft is
        // added clears the filter and the markers even when a check below fails and returns early;
        // otherwise later tests would open on a map that hides everything.
        const auto emptyTheMap = qScopeGuard([&] {
            markers.setFilterPredicate(nullptr);
            markers.removeAllObjects();
        });
        livetest::addMarkers({ plane });

        container->mapVC()->selectAnnotation(plane, 8.0f, true);
        QVERIFY(!overlay->selectedAnnotation());
        AlertController* alert = nullptr;
        // The assignment sits inside the polled condition, so each try looks again and the last
        // one leaves the alert in the variable for the checks that follow.
        QTRY_VERIFY((alert = qobject_cast<AlertController*>(container->presentedViewController())));
        QCOMPARE(alert->alertTitle(), QStringLiteral("Hidden by filters"));
        QCOMPARE(alert->message(), QStringLiteral("Flight EI123 is tracked but hidden by your active filters."));
        // Checked a second time because waiting for the alert ran the event loop, in which a
        // delayed selection could have come through.
        QVERIFY(!overlay->selectedAnnotation());
    }

    // At launch the map goes to the user's position once it comes, unless the map was moved
    // meanwhile: a position that took seconds does not take the map from where the user went
    // (or from the route a focused aircraft was fitted to). A window resized meanwhile (by the
    // user, or by a window manager that maximises it at launch) moved no one's map, though its
    // zoom was held to the larger window's least.
    void aLatePositionLeavesAMapMovedMeanwhile_data()
    {
        QTest::addColumn<MapProvider>("provider");
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<bool>("moved");
        const MapProvider platform = MapProvider::platform;
        const MapProvider vectorKit = MapProvider::vectorKit;
        QTest::newRow("the map untouched") << platform << Meanwhile::nothing << false;
        QTest::newRow("the map moved before the position came") << platform << Meanwhile::movedByCode << true;
        // The platform map opens on the whole world, whose zoom a larger window raises.
        QTest::newRow("the window grown") << platform << Meanwhile::windowGrown << false;
        QTest::newRow("the window grown, then the map dragged")
            << platform << Meanwhile::windowGrownThenDragged << true;
        QTest::newRow("vector kit, the window grown") << vectorKit << Meanwhile::windowGrown << false;
        QTest::newRow("vector kit, the window grown, then the map zoomed with the wheel")
            << vectorKit << Meanwhile::windowGrownThenZoomed << true;
    }

    void aLatePositionLeavesAMapMovedMeanwhile()
    {
        QFETCH(MapProvider, provider);
        QFETCH(Meanwhile, meanwhile);
        QFETCH(bool, moved);
        TARNMapContainerViewController::LocationCallback answer;
        // Stores the callback instead of answering it, so the test decides when the position
        // arrives. The lambda refers to a local variable, hence the guard below that takes the
        // fetcher away again before that variable is gone.
        TARNMapContainerViewController::setLocationFetcher(
            [&](TARNMapContainerViewController::LocationCallback callback) { answer = std::move(callback); });
        const auto noFetcher = qScopeGuard([] { TARNMapContainerViewController::setLocationFetcher({}); });
        open(QSize(800, 600), provider);
        // The container has to have asked before the map is disturbed; otherwise the move would
        // not fall between question and answer.
        QTRY_VERIFY(answer);
        MapView* map = container->mapVC()->mapView();
        if (meanwhile == Meanwhile::movedByCode) {
            map->setCenterCoordinateAndZoom({ 40, -95 }, 5);
        } else if (meanwhile != Meanwhile::nothing) {
            window->resize(1280, 1000);
            // The map takes its new size through the event loop. Without this wait the drag or the
            // wheel could act on the old size, and the resize would follow the gesture instead of
            // preceding it.
            QTRY_COMPARE(map->width(), 1280);
        }
        if (meanwhile == Meanwhile::windowGrownThenDragged) {
            const QPoint from = map->rect().center();
            QTest::mousePress(map, Qt::LeftButton, {}, from);
            // Moves in ten steps of 12 by 6 pixels, so that the map sees a drag rather than one
            // jump. The last step ends at (120, 60), where the button is released.
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(map, from + QPoint(12 * step, 6 * step));
            QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(120, 60));
        } else if (meanwhile == Meanwhile::windowGrownThenZoomed) {
            const QPointF pointer = QRectF(map->rect()).center() + QPointF(100, 50);
            // An angle delta of 120 is one notch of an ordinary mouse wheel. The event is built by
            // hand and delivered synchronously, with both the local and the global position given.
            QWheelEvent wheel(pointer, map->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(map, &wheel);
        }
        // Any motion left from the gesture must die down first, or the position saved next would
        // differ from the later one even if the answer changed nothing.
        QTRY_VERIFY(!map->isMoving());
        const MapCamera::Position before = map->camera().position();

        const Coordinate2D glasgow { 55.87, -4.43 };
        answer(glasgow, QString());
        QTRY_VERIFY(!map->isMoving());
        // The position is recorded in either case; only the camera's reaction to it depends on
        // whether the map was moved.
        QCOMPARE(container->mapVC()->userLocation().has_value(), true);
        const MapCamera::Position now = map->camera().position();
        if (moved) {
            QCOMPARE(now.center.x, before.center.x);
            QCOMPARE(now.center.y, before.center.y);
            QCOMPARE(now.zoom, before.zoom);
        } else {
            // An untouched map must end within a hundredth of a degree of the position and closer
            // in than before. Checking the zoom too catches a map that only pans.
            const Coordinate2D centre = map->centerCoordinate();
            QVERIFY2(std::abs(centre.latitude - glasgow.latitude) < 0.01
                    && std::abs(centre.longitude - glasgow.longitude) < 0.01,
                qPrintable(QStringLiteral("%1, %2").arg(centre.latitude).arg(centre.longitude)));
            QVERIFY(now.zoom > before.zoom);
        }
    }

    void searchOnAPhonePausesTheMapAndOffersCancel_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("tablet") << false;
    }

    void searchOnAPhonePausesTheMapAndOffersCancel()
    {
        QFETCH(bool, phone);
        // Forced before open(), so that the window and the container are built under the idiom and
        // not switched to it afterwards.
        Window::setForcedIdiom(phone ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad);
        open(phone ? QSize(390, 844) : QSize(1024, 768));
        TARNGLMapView* overlay = container->mapVC()->glMapView();
        // Kept from before the search so that its end can be checked to restore the same items in
        // the same order.
        const QList<BarButtonItem*> rightItems = container->navigationItem()->rightBarButtonItems();
        container->searchManagerDidBeginSearch();
        QCOMPARE(overlay->renderingPaused(), phone);
        QVERIFY(!container->navigationItem()->leftBarButtonItem());
        // On a tablet the right side is empty during a search, and on a phone the cancel button
        // takes its place. The menu button leaves the bar on both.
        QCOMPARE(container->navigationItem()->rightBarButtonItem(),
            phone ? container->searchCancelBarButtonItem() : nullptr);
        container->searchManagerDidEndSearch();
        QVERIFY(!overlay->renderingPaused());
        QCOMPARE(container->navigationItem()->leftBarButtonItem(), container->menuBarButtonItem());
        QCOMPARE(container->navigationItem()->rightBarButtonItems(), rightItems);
    }

    void aPhonesBarHoldsTheMenuTheSearchAndTheCameraView_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("tablet") << false;
    }

    // On a phone the search keeps its room: the bar holds the menu and the camera view only,
    // the other tools being in the menu; a wider window also shows them on the bar.
    void aPhonesBarHoldsTheMenuTheSearchAndTheCameraView()
    {
        QFETCH(bool, phone);
        Window::setForcedIdiom(phone ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad);
        open(phone ? QSize(390, 844) : QSize(1024, 768));
        const QList<BarButtonItem*> left = container->navigationItem()->leftBarButtonItems();
        const QList<BarButtonItem*> right = container->navigationItem()->rightBarButtonItems();
        // value(0) gives a null pointer for an empty list, so a missing menu button fails the
        // comparison instead of stopping the run.
        QCOMPARE(left.value(0), container->menuBarButtonItem());
        // This harness has no camera view: where a camera button would be, there is none.
        QVERIFY(!container->arBarButtonItem());
        // The button exists on a phone as well, though it is not on the bar there; the branches
        // below tell existing from being shown.
        QVERIFY(container->playbackBarButtonItem());
        if (phone) {
            QCOMPARE(left.size(), 1);
            QVERIFY(right.isEmpty());
        } else {
            QVERIFY(right.contains(container->playbackBarButtonItem()));
        }
    }

    void userLocationSwitchIsStoredAndAnnounced()
    {
        open(QSize(1024, 768));
        // Created by itself and never handed to the map or the container, so its image can change
        // only if the switch is announced beyond the map.
        MapLocationButton button;
        TARNMapViewController* map = container->mapVC();
        map->setShowingUserLocation(true);
        QVERIFY(map->showingUserLocation());
        QVERIFY(TARNSettingsManager::sharedInstance().showUserLocation());
        QCOMPARE(button.imageName(), QStringLiteral("location-active"));
        map->setShowingUserLocation(false);
        QVERIFY(!TARNSettingsManager::sharedInstance().showUserLocation());
        QCOMPARE(button.imageName(), QStringLiteral("location-inactive"));
    }

    // The overlay's passing message (the focus-mode hint) shows over the chart warning and, once
    // it ends, the warning of the charts still laid stands again; charts taken away take it.
    void theChartWarningStandsUnderTheOverlaysPassingMessage()
    {
        open(QSize(1024, 768));
        const QString warning = QStringLiteral("Chart data is degraded and is not suitable for navigation");
        const QString hint = QStringLiteral("In focus mode. Tap screen to dismiss.");
        MapLabelView* label = container->mapLabelView();
        container->setChartWarning(warning);
        // The label's message is optional: having none is expressed as nullopt and not as an empty
        // string, as the last check of this test requires.
        QCOMPARE(label->messageString(), std::optional<QString>(warning));
        container->setMapLabelMessage(hint);
        QCOMPARE(label->messageString(), std::optional<QString>(hint));
        // Charts laid again while the hint shows leave it in place.
        container->setChartWarning(warning);
        QCOMPARE(label->messageString(), std::optional<QString>(hint));
        // An empty message ends the hint. The warning has to come back without being set again, so
        // the container must remember it while the hint covers it.
        container->setMapLabelMessage(QString());
        QCOMPARE(label->messageString(), std::optional<QString>(warning));
        container->setChartWarning(QString());
        QCOMPARE(label->messageString(), std::nullopt);
    }

    void mapLabelSitsAboveTheBottomEdge()
    {
        open(QSize(1024, 768));
        container->setCountWithMax(1234, 56789);
        MapLabelView* label = container->mapLabelView();
        // Under the count a line may say that this harness's polls fail.
        QCOMPARE(label->text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("1,234 of 56,789 visible"));
        container->positionMapLabel();
        // QRect::bottom() is one less than the true lower edge, hence the added 1: in a window 768
        // high the label must end at 760, where bottom() gives 759.
        QCOMPARE(label->geometry().bottom() + 1, window->height() - 8);
        // A pixel of slack, because a label and a window of differing odd and even widths cannot
        // share an exact centre.
        QVERIFY(qAbs(label->geometry().center().x() - window->width() / 2) <= 1);
        QVERIFY(label->isVisible());
    }

    // An empty map or a count that stands still says nothing of why: the label says the
    // service cannot be reached, above what the map itself asks the label to say, and on a
    // phone the long chart warning wraps inside the window.
    void theLabelSaysTheServiceCannotBeReached()
    {
        Window::setForcedIdiom(UserInterfaceIdiom::Phone);
        open(QSize(390, 844));
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        planes.setApplicationAPIBaseURL(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        const QString warning = QStringLiteral("Chart data is degraded and is not suitable for navigation");
        container->setMapLabelMessage(warning);
        planes.performFullPollInBackground(false);
        MapLabelView* label = container->mapLabelView();
        // Given far longer than the default five seconds of QTRY_VERIFY, since the text appears
        // only after the poll has failed.
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QLatin1String("Skyvane")), 20000);
        QStringList lines = label->text().split(QLatin1Char('\n'));
        // The overlay's count of the empty map, if it has one, comes first.
        if (lines.first().endsWith(QLatin1String(" visible")))
            lines.removeFirst();
        // Line breaks are turned into spaces before comparing, so the order and wording are fixed
        // while the wrapping may fall anywhere.
        QCOMPARE(lines.join(QLatin1Char(' ')), QStringLiteral("Unable to reach the Skyvane service ") + warning);
        // Inside the window, and clear of the location button at its side.
        QVERIFY(label->geometry().left() >= 0 && label->geometry().right() < window->width());
        const auto* button = window->findChild<MapLocationButton*>();
        QVERIFY(button && button->isVisible());
        QVERIFY(!label->geometry().intersects(button->geometry()));
        QCOMPARE(label->geometry().bottom() + 1, window->height() - 8);
        // A window narrowed further wraps the text anew, still inside it and clear of the button.
        window->resize(320, 700);
        // The new layout comes through the event loop, so this waits until the label rests 8
        // pixels above the new lower edge, at 692 of 700, before the other geometry is read.
        QTRY_COMPARE(label->geometry().bottom() + 1, window->height() - 8);
        QVERIFY(label->geometry().left() >= 0 && label->geometry().right() < window->width());
        QVERIFY(!label->geometry().intersects(button->geometry()));

        // Without the map's own message the outage stays.
        container->setMapLabelMessage(QString());
        // Only the end is compared, as a count line may stand above it; simplified() turns the
        // line breaks into single spaces.
        QVERIFY(label->text().simplified().endsWith(QLatin1String("Unable to reach the Skyvane service")));
    }
};

// The default surface format is set before the application object exists, as Qt requires on some
// platforms and for shared OpenGL contexts. The result of qExec becomes the exit code, so it is
// zero only when no test failed.
int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestMapContainer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapcontainer.moc"
