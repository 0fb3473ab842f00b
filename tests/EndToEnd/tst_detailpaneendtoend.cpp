#include "AppHarness.h"
#include "DetailRows.h"
#include "LoneMarkers.h"
#include "MapPixels.h"
#include "OnScreen.h"
#include "WaitForScreens.h"

#include <Platform/UI/AttributedString.h>

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/SubSurface.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPollTimeout = 60000;
constexpr int kSettleTimeout = 10000;

// The share of pixels in `area` of `image` that are nearly white: the pane's card is white, the
// map under it is not.
double whiteShare(const QImage& image, const QRect& area)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
        QSize(int(area.width() * ratio), int(area.height() * ratio)));
    qint64 white = 0;
    qint64 all = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
        for (int x = pixels.left(); x <= pixels.right(); x += 2) {
            const QColor colour = image.pixelColor(x, y);
            white += colour.red() > 235 && colour.green() > 235 && colour.blue() > 235;
            ++all;
        }
    return all ? double(white) / double(all) : 0;
}
} // namespace

// The application as a user meets the detail pane, against the reference service: clicking an
// aircraft on the map opens the pane with the aircraft's registration at its top. On a phone
// the pane rises as a strip that is dragged open and shut; on a tablet it slides in at the side
// away from the aircraft; closing it clears the selection. Run once per idiom (SKYVANE_TEST_IDIOM).
class TestDetailPaneEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;
    bool phone = false;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNGLMapView* overlay() const { return app->delegate->mapVC()->glMapView(); }
    sv::MapView* mapView() const { return app->delegate->mapVC()->mapView(); }
    sv::Window* window() const { return app->delegate->window(); }
    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
    }
    // A drawn aircraft with a registration, clear of the bars, of the area the pane will cover
    // and of other markers, so that a click lands on it alone.
    std::shared_ptr<TARNPlane> clickableAircraft(const QRect& allowed) const
    {
        const std::vector<TARNPlanePtr> found = loneAircraft(
            *overlay(), *mapView(), allowed, [](const TARNPlane& plane) { return !plane.reg().isEmpty(); });
        return found.empty() ? nullptr : found.front();
    }

    void click(QPoint inWindow) { QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, inWindow); }
    void clickWidget(QWidget* widget) { click(widget->mapTo(window(), widget->rect().center())); }
    void clickTheButtonTitled(QWidget* view, const QString& title)
    {
        QAbstractButton* found = nullptr;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (button->text() == title && button->isVisible())
                found = button;
        QVERIFY2(found, qPrintable(title));
        clickWidget(found);
    }

    // A drag of the pointer in the window from `from` by `dy` points in `steps` moves, `stepMs`
    // apart by the events' own clock.
    void drag(QPoint from, int dy, int steps, int stepMs)
    {
        QWindow* handle = window()->windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(handle, from + QPoint(0, dy * i / steps), stepMs);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy), stepMs);
    }

    // Nothing in front of the map and nothing selected, whatever a failed test left behind.
    void backToTheBareMap()
    {
        if (container()->presentedViewController())
            container()->dismissViewController(false);
        if (overlay()->selectedAnnotation())
            overlay()->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!container()->presentedViewController() && !pane(), kSettleTimeout);
    }

    void waitForRest(PaneState state)
    {
        QTRY_VERIFY_WITH_TIMEOUT(pane() && pane()->currentState() == state && !pane()->paneIsMoving(), kSettleTimeout);
    }

    // The text at the top of the pane, as drawn.
    QString paneTitle() const
    {
        auto* navigation = qobject_cast<DetailNavigationController*>(pane()->paneView()->viewController());
        if (!navigation || !navigation->detailNavigationBar())
            return {};
        QLabel* title = navigation->detailNavigationBar()->titleLabel();
        if (title && title->isVisible())
            return title->text();
        // A screen with a title view of its own (the aircraft detail's registration and flight,
        // the airport's board).
        const QList<sv::ViewController*> stack = navigation->viewControllers();
        QWidget* titleView = stack.isEmpty() ? nullptr : stack.first()->navigationItem()->titleView();
        if (!titleView || !titleView->isVisible())
            return {};
        if (auto* attributed = qobject_cast<sv::AttributedLabel*>(titleView))
            return attributed->attributedText().string();
        auto* label = qobject_cast<QLabel*>(titleView);
        return label ? label->text() : QString();
    }

    // Clicks an aircraft and waits for the pane to rest in `state`; returns the aircraft.
    std::shared_ptr<TARNPlane> clickAnAircraft(const QRect& allowed, PaneState state)
    {
        std::shared_ptr<TARNPlane> plane;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((plane = clickableAircraft(allowed)), kPollTimeout); }();
        if (!plane || !clickMarker(*overlay(), *mapView(), plane))
            return nullptr;
        waitForRest(state);
        return plane;
    }

    // Aircraft in the air whose flight numbers name them alone, with registrations to show;
    // fewer than `count` while the polls have not brought as many.
    std::vector<std::shared_ptr<TARNPlane>> flyingFlights(size_t count) const
    {
        TARNQuadTreeManager& tree = TARNQuadTreeManager::sharedInstance();
        const TARNMarkerCollection collection = tree.fetchAllObjects();
        std::vector<std::shared_ptr<TARNPlane>> candidates;
        tree.performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                auto plane = std::static_pointer_cast<TARNPlane>(marker);
                if (plane->altitude() > 20000 && !plane->fltno().isEmpty() && !plane->reg().isEmpty())
                    candidates.push_back(plane);
            }
        });
        std::vector<std::shared_ptr<TARNPlane>> found;
        for (const auto& plane : candidates)
            if (found.size() < count && tree.fetchPlaneAnnotationWithFltNo(plane->fltno()) == plane)
                found.push_back(plane);
        return found;
    }
    std::shared_ptr<TARNPlane> aFlyingFlight() const
    {
        const std::vector<std::shared_ptr<TARNPlane>> found = flyingFlights(1);
        return found.empty() ? nullptr : found.front();
    }

    // The aircraft detail the pane shows, if any.
    PlaneDetailViewController* shownDetail() const
    {
        return pane() ? dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController()) : nullptr;
    }

    // The first row of `section` in the detail of a flight in the air, opened in the pane (on a
    // phone all of it) and brought to the middle of the list, once the list and the window are
    // at rest; null if that does not come in time.
    template <typename Cell> Cell* aFlyingFlightsRow(DetailSections section)
    {
        std::shared_ptr<TARNPlane> plane;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((plane = aFlyingFlight()), kPollTimeout); }();
        if (!plane)
            return nullptr;
        overlay()->selectAnnotation(plane);
        waitForRest(phone ? PaneState::Preview : PaneState::Open);
        if (phone && pane()) {
            clickWidget(pane()->tabBarView()->collapseButton());
            waitForRest(PaneState::Open);
        }
        const bool loaded = QTest::qWaitFor(
            [&] { return shownDetail() && !shownDetail()->loading() && shownDetail()->indexOfSection(section); },
            waitfor::kTimeout);
        Cell* row = loaded ? showDetailRow<Cell>(*shownDetail(), section) : nullptr;
        return row && waitfor::listAtRest(shownDetail()->detailCollectionView()) && waitfor::windowAtRest(window())
            ? row
            : nullptr;
    }

    // At the end of the test, whatever it found, the pane that it opened is closed.
    [[nodiscard]] auto paneClosedAtTheEnd()
    {
        return qScopeGuard([this] {
            QPointer<DetailPresentationViewController> shown = pane();
            overlay()->selectAnnotation(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
        });
    }

    // A web link to an airport or a flight, as a second `skyvane` hands it over.
    sv::OutsideRequest webLink(const QString& path) const
    {
        sv::UserActivity link;
        link.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
        link.webpageURL = QUrl(sv::ServiceConfiguration::shared().websiteURL() + path);
        return sv::OutsideRequest::userActivity(link);
    }

    // The nearby aircraft as the map screen shows them, once they are listed.
    AircraftListViewController* nearbyList() const
    {
        auto* stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
        auto* list = stack ? qobject_cast<AircraftListViewController*>(stack->topViewController()) : nullptr;
        return list && list->isViewLoaded() && list->view()->isVisible() && !list->loading() ? list : nullptr;
    }

    // The flight path of a selected aircraft and then its position, once the path has come.
    QList<sv::Coordinate2D> routeOf(const TARNPlane& plane) const
    {
        QList<sv::Coordinate2D> route;
        TARNPlaneDataManager::sharedInstance().flightPathQueue().sync([&] {
            if (const FlightPath* path = plane.flightPath())
                for (const FlightPathPoint& point : path->points)
                    route.append(point.coordinate);
        });
        if (route.size() < 2)
            return {};
        sv::MapPoint position;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { position = plane.mapPoint(); });
        route.append(sv::coordinateForMapPoint(position));
        return route;
    }

    // Aircraft in flight within 30 degrees of longitude and 25 of latitude of `centre`.
    static std::vector<std::shared_ptr<TARNPlane>> aircraftInFlightAround(const sv::Coordinate2D& centre)
    {
        const sv::MapPoint northWest
            = sv::mapPointForCoordinate({ centre.latitude + 25, sv::wrappedLongitude(centre.longitude - 30) });
        const sv::MapPoint south = sv::mapPointForCoordinate({ centre.latitude - 25, centre.longitude });
        const sv::MapRect area
            = sv::mapRectMake(northWest.x, northWest.y, sv::kMapWorldWidth / 6, south.y - northWest.y);
        std::vector<std::shared_ptr<TARNPlane>> found;
        for (const TARNAnnotationPtr& marker : TARNQuadTreeManager::sharedInstance().fetchObjectsWithLatLngBounds(area))
            if (marker->isPlane() && static_cast<const TARNPlane&>(*marker).altitude() > 10000)
                found.push_back(std::static_pointer_cast<TARNPlane>(marker));
        return found;
    }

    // Selects, as the aircraft list does, aircraft in flight around `centre` one after another
    // until one has a route across the 180th meridian, or clear of it, as asked; its pane then
    // rests.
    std::shared_ptr<TARNPlane> selectAircraftWithRoute(const sv::Coordinate2D& centre, bool acrossTheMeridian)
    {
        // Those nearest the meridian first: their routes are the likeliest to cross it.
        std::vector<std::shared_ptr<TARNPlane>> candidates = aircraftInFlightAround(centre);
        const auto fromTheMeridian
            = [](const std::shared_ptr<TARNPlane>& plane) { return 180 - std::abs(plane->position().longitude); };
        std::sort(candidates.begin(), candidates.end(),
            [&](const auto& a, const auto& b) { return fromTheMeridian(a) < fromTheMeridian(b); });
        for (const auto& plane : candidates) {
            overlay()->selectAnnotation(plane);
            QList<sv::Coordinate2D> route;
            if (!QTest::qWaitFor([&] { return !(route = routeOf(*plane)).isEmpty(); }, 10000))
                continue;
            bool crosses = false;
            for (qsizetype i = 1; i < route.size(); ++i)
                crosses = crosses || std::abs(route[i].longitude - route[i - 1].longitude) > 180;
            if (crosses != acrossTheMeridian)
                continue;
            const PaneState state = phone ? PaneState::Preview : PaneState::Open;
            if (QTest::qWaitFor([&] { return pane() && pane()->currentState() == state && !pane()->paneIsMoving(); },
                    kSettleTimeout))
                return plane;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        phone = qEnvironmentVariable("SKYVANE_TEST_IDIOM") == QLatin1String("phone");
        sv::Window::setForcedIdiom(phone ? sv::UserInterfaceIdiom::Phone : sv::UserInterfaceIdiom::Pad);
        serviceURL = service.start();
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(serviceURL);
        // The user is at Glasgow and lets the application know it.
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(55.87, -4.43));
        sv::DeviceAuthorization::setAnswer(sv::ProtectedResource::Location, true);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Markers stand still between polls, so that a click finds the one it aimed at.
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        // A phone's window shows the whole world's fleet packed too close for a click to find
        // one aircraft alone: it looks at the middle of the United States instead.
        if (phone)
            app->delegate->mapVC()->mapView()->setCenterCoordinateAndZoom({ 41.0, -93.0 }, 7.0);
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->visibleAnnotations().size() > 10, kPollTimeout);
    }

    void cleanupTestCase()
    {
        app.reset();
        sv::Window::setForcedIdiom(std::nullopt);
    }

    void phonePaneRisesWithTheAircraftAndIsDraggedOpenAndShut()
    {
        if (!phone)
            QSKIP("the phone's pane runs with SKYVANE_TEST_IDIOM=phone");
        const int height = mapView()->height();
        const int width = mapView()->width();
        const QRect strip(0, height - 170 + 50, width, 70);
        const double whiteBefore = whiteShare(window()->grab().toImage(), strip);

        const auto plane = clickAnAircraft(QRect(40, 140, width - 80, height - 340), PaneState::Preview);
        QVERIFY(plane);
        WAITFOR_VERIFY2(paneTitle().contains(plane->reg()), qPrintable(paneTitle()));
        QVERIFY(std::abs(pane()->paneView()->frame().top() - (height - 170)) < 1.0);
        // The strip is the pane's white card where the map was.
        const QImage preview = window()->grab().toImage();
        QVERIFY2(whiteShare(preview, strip) > 0.6 && whiteBefore < 0.6,
            qPrintable(QStringLiteral("%1 -> %2").arg(whiteBefore).arg(whiteShare(preview, strip))));
        QVERIFY(preview.save(screenshotPath(QStringLiteral("skyvane-pane-phone-preview.png"))));
        QVERIFY(!overlay()->renderingPaused());

        // Flicked up from the strip's top, the pane opens over the whole map, which stops drawing.
        const QPoint grip(width / 2, height - 170 + 20);
        drag(grip, -300, 10, 10);
        waitForRest(PaneState::Open);
        QVERIFY(std::abs(pane()->paneView()->frame().top()) < 1.0);
        QVERIFY(overlay()->renderingPaused());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-pane-phone-open.png"))));

        // Let go slowly halfway down, it falls back to its strip and the map draws again.
        drag(QPoint(width / 2, 20), 250, 10, 150);
        waitForRest(PaneState::Preview);
        QVERIFY(std::abs(pane()->paneView()->frame().top() - (height - 170)) < 1.0);
        QVERIFY(!overlay()->renderingPaused());

        // The collapse chevron opens it and brings it back.
        clickWidget(pane()->tabBarView()->collapseButton());
        waitForRest(PaneState::Open);
        clickWidget(pane()->tabBarView()->collapseButton());
        waitForRest(PaneState::Preview);

        // Flung down, it drops out of sight, goes and clears the selection.
        QPointer<DetailPresentationViewController> shown = pane();
        drag(grip, 120, 6, 10);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
        QVERIFY(!overlay()->selectedAnnotation());
        QVERIFY(!container()->detailPresentationVC());
    }

    void phonePaneClosesOnAClickOnEmptyMap()
    {
        if (!phone)
            QSKIP("the phone's pane runs with SKYVANE_TEST_IDIOM=phone");
        const int height = mapView()->height();
        const int width = mapView()->width();
        const auto plane = clickAnAircraft(QRect(40, 140, width - 80, height - 340), PaneState::Preview);
        QVERIFY(plane);
        QPointer<DetailPresentationViewController> shown = pane();
        // Clear of every marker, above the strip.
        QVERIFY(clickEmptyMap(*mapView(), QRect(30, 140, width - 60, height - 340), overlay()));
        QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
        QVERIFY(!overlay()->selectedAnnotation());
    }

    void tabletPaneSlidesInAwayFromTheAircraftAndItsCloseButtonClosesIt()
    {
        if (phone)
            QSKIP("the tablet's pane runs without SKYVANE_TEST_IDIOM=phone");
        const int height = mapView()->height();
        const int width = mapView()->width();
        // An aircraft in the left part of the map puts the pane on the right, clear of it.
        const auto plane = clickAnAircraft(QRect(40, 100, width / 2 - 80, height - 200), PaneState::Open);
        QVERIFY(plane);
        QCOMPARE(pane()->edge(), PaneEdge::Right);
        const QRectF frame = pane()->paneView()->frame();
        QCOMPARE(frame.right(), double(pane()->view()->width()));
        QCOMPARE(frame.width(), 375.0);
        WAITFOR_VERIFY2(paneTitle().contains(plane->reg()), qPrintable(paneTitle()));
        const QImage open = window()->grab().toImage();
        const QPoint paneTopLeft = pane()->paneView()->mapTo(window(), QPoint(0, 0));
        // The pane's white rows below the aircraft detail's photo header.
        QVERIFY(whiteShare(open, QRect(paneTopLeft + QPoint(20, 400), QSize(335, 80))) > 0.6);
        QVERIFY(open.save(screenshotPath(QStringLiteral("skyvane-pane-tablet.png"))));
        // The map keeps drawing beside the tablet's pane.
        QVERIFY(!overlay()->renderingPaused());

        QPointer<DetailPresentationViewController> shown = pane();
        auto* navigation = qobject_cast<DetailNavigationController*>(shown->paneView()->viewController());
        QVERIFY(navigation);
        // The aircraft detail keeps its close button on the left, its share button on the right.
        sv::ViewController* top = navigation->topViewController();
        const bool aircraftDetail = qstrcmp(top->metaObject()->className(), "PlaneDetailViewController") == 0;
        sv::BarButtonItem* close
            = aircraftDetail ? top->navigationItem()->leftBarButtonItem() : top->navigationItem()->rightBarButtonItem();
        QVERIFY(close && close->widget()->isVisible());
        clickWidget(close->widget());
        QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
        QVERIFY(!overlay()->selectedAnnotation());
    }

    // The focus button fits the aircraft's route into the part of the map the pane leaves
    // uncovered, by the pane's insets: beside the tablet's pane, above the phone's strip; closing
    // the pane brings the map back to what it showed. A route across the 180th meridian was fitted
    // the long way round the world on the offline map: the whole world in the window, the aircraft
    // at its edge and the route under the pane. The vector map came back from a view wider than
    // half the world on the part of the world it had not shown.
    void focusModeFitsTheRouteWhereThePaneLeavesTheMapUncovered_data()
    {
        QTest::addColumn<bool>("acrossTheMeridian");
        QTest::addColumn<MapProvider>("provider");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::newRow("a route across the 180th meridian") << true << MapProvider::platform << -15.0 << 180.0 << 3.0;
        QTest::newRow("a route across the 180th meridian, on the vector map")
            << true << MapProvider::vectorKit << -15.0 << 180.0 << 3.0;
        QTest::newRow("a route clear of it") << false << MapProvider::platform << 40.0 << -95.0 << 5.0;
    }

    void focusModeFitsTheRouteWhereThePaneLeavesTheMapUncovered()
    {
        QFETCH(bool, acrossTheMeridian);
        QFETCH(MapProvider, provider);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        const sv::MapCamera::Position before = app->delegate->mapVC()->mapView()->camera().position();
        // The next test finds the map as it was, without a pane, whatever becomes of this one.
        const auto restore = qScopeGuard([&] {
            overlay()->selectAnnotation(nullptr);
            if (!QTest::qWaitFor([&] { return !pane(); }, kSettleTimeout))
                return;
            if (container()->mapProvider() != MapProvider::platform)
                container()->loadMapWithProvider(MapProvider::platform);
            app->delegate->mapVC()->mapView()->setCameraPosition(before);
        });
        if (provider != container()->mapProvider()) {
            container()->loadMapWithProvider(provider);
            WAITFOR_VERIFY(overlay()->isRendering());
        }
        sv::MapView* map = app->delegate->mapVC()->mapView();
        map->setCenterCoordinateAndZoom({ latitude, longitude }, zoom);
        QTRY_VERIFY_WITH_TIMEOUT(aircraftInFlightAround({ latitude, longitude }).size() > 10, kPollTimeout);
        const auto plane = selectAircraftWithRoute({ latitude, longitude }, acrossTheMeridian);
        QVERIFY2(plane, "no aircraft in view with such a route");
        auto* detail = dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController());
        QVERIFY(detail);
        WAITFOR_VERIFY(detail->focusModeButton() && detail->focusModeButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!map->isMoving(), kSettleTimeout);
        const sv::MapRect shown = map->visibleMapRect();
        clickWidget(detail->focusModeButton());
        WAITFOR_VERIFY(overlay()->inFocusMode());
        QTRY_VERIFY_WITH_TIMEOUT(!map->isMoving(), kSettleTimeout);

        const QRectF uncovered = QRectF(map->rect()).marginsRemoved(pane()->edgeInsets());
        QRectF fitted;
        for (const sv::Coordinate2D& coordinate : routeOf(*plane)) {
            const QPointF at = map->pointForCoordinate(coordinate);
            QVERIFY2(uncovered.adjusted(-2, -2, 2, 2).contains(at),
                qPrintable(QStringLiteral("(%1, %2) outside (%3, %4)-(%5, %6)")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(uncovered.left())
                               .arg(uncovered.top())
                               .arg(uncovered.right())
                               .arg(uncovered.bottom())));
            fitted |= QRectF(at, QSizeF(0.01, 0.01));
        }
        // As close as it fits: the route reaches across the uncovered part one way or the other.
        QVERIFY(fitted.width() > uncovered.width() * 0.95 || fitted.height() > uncovered.height() * 0.95);
        // The aircraft as drawn lies there too.
        WAITFOR_VERIFY([&] {
            const std::optional<QPointF> drawn = drawnWhereItIs(*mapView(), *plane);
            return drawn && uncovered.adjusted(-3, -3, 3, 3).contains(*drawn);
        }());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-focus-%1-%2.png")
                                                         .arg(phone ? "phone" : "tablet")
                                                         .arg(acrossTheMeridian ? "meridian" : "route"))));

        // Closing the pane ends focus mode and brings back what the map showed before.
        QPointer<DetailPresentationViewController> focused = pane();
        overlay()->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!focused, kSettleTimeout);
        QVERIFY(!overlay()->inFocusMode());
        QTRY_VERIFY_WITH_TIMEOUT(!map->isMoving(), kSettleTimeout);
        const QString difference = mappixels::viewDifference(shown, map->visibleMapRect());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // While past traffic is replayed, the bars and with them the playback strip make way for the
    // pane (the map screen hides them while a marker is selected): the pane itself says that it
    // shows a replay, at its top in every state, and does not call the replayed values live.
    void aReplayedAircraftsPaneSaysItIsAReplay()
    {
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        // An hour back, as a past flight's "Playback" starts it.
        container()->showPlaybackControlsWithDate(planes.currentServerTime().addSecs(-3600));
        // Off Wi-Fi, playback warns of its data first; the user reads it and goes on.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (auto* warning = qobject_cast<sv::AlertController*>(container()->frontmostPresentedViewController()))
                    warning->triggerAction(0);
                return planes.playbackActive() && planes.playbackCurrentTS() > planes.playbackStartTS();
            }(),
            kPollTimeout);
        const int height = mapView()->height();
        const int width = mapView()->width();
        const auto plane = phone ? clickAnAircraft(QRect(40, 140, width - 80, height - 340), PaneState::Preview)
                                 : clickAnAircraft(QRect(40, 100, width / 2 - 80, height - 200), PaneState::Open);
        QVERIFY(plane);
        QVERIFY(!container()->toolbarsVisible());
        WAITFOR_VERIFY2(paneTitle().startsWith(QStringLiteral("Replay")) && paneTitle().contains(plane->reg()),
            qPrintable(paneTitle()));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("skyvane-pane-replay-%1.png").arg(phone ? "phone" : "tablet"))));

        // Opened, it offers the data of the replay without calling it live.
        if (phone) {
            clickWidget(pane()->tabBarView()->collapseButton());
            waitForRest(PaneState::Open);
        }
        const auto shownTexts = [this] {
            QStringList texts;
            for (QLabel* label : pane()->view()->findChildren<QLabel*>())
                if (label->isVisible() && !label->visibleRegion().isEmpty())
                    texts.append(label->text());
            return texts;
        };
        WAITFOR_VERIFY2(shownTexts().contains(QStringLiteral("Tap for additional data")),
            qPrintable(shownTexts().join(QLatin1Char('|'))));
        QVERIFY(!shownTexts().join(QLatin1Char('|')).contains(QLatin1String("live data")));
        QVERIFY(paneTitle().startsWith(QStringLiteral("Replay")));

        QPointer<DetailPresentationViewController> shown = pane();
        overlay()->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
        planes.stopPlayback();
        WAITFOR_VERIFY(!container()->playbackVC());
    }

    // A link handed to the window while a screen stands in front of the map (the nearby
    // aircraft, which fill a phone's window) is acted on: the screen gives way and the pane shows
    // what the link names. An alert over that screen (the list's word that there is no position)
    // or straight over the map (the answer to an earlier link) is the user's to read: it stays,
    // and once the user has closed it the screen gives way too and the pane comes. Closed, the
    // same link shows it again.
    void aLinkShowsWhatItNamesOverTheScreenInFrontAndAgain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("airport web link") << "airport";
        QTest::newRow("flight app link") << "flight";
        QTest::newRow("desktop search's choice") << "search";
    }

    void aLinkShowsWhatItNamesOverTheScreenInFrontAndAgain()
    {
        QFETCH(QString, kind);
        backToTheBareMap();
        const QString website = sv::ServiceConfiguration::shared().websiteURL();
        std::shared_ptr<TARNPlane> plane;
        if (kind != QLatin1String("airport"))
            QTRY_VERIFY_WITH_TIMEOUT((plane = aFlyingFlight()), kPollTimeout);
        const QString flight = plane ? plane->fltno() : QString();
        sv::OutsideRequest request;
        if (kind == QLatin1String("airport")) {
            request = webLink(QStringLiteral("/airport/GLA"));
        } else if (kind == QLatin1String("flight")) {
            const QByteArray data = QJsonDocument(
                QJsonObject { { QStringLiteral("target_url"), website + QStringLiteral("/flight/") + flight } })
                                        .toJson(QJsonDocument::Compact);
            request = sv::OutsideRequest::openURL(QUrl(QStringLiteral("svskyvane://open?al_applink_data=")
                + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(data)))));
        } else {
            sv::UserActivity choice;
            choice.activityType = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
            choice.userInfo.insert(QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier),
                website + QStringLiteral("/flight/") + flight);
            request = sv::OutsideRequest::userActivity(choice);
        }
        const auto named = [&] {
            const TARNAnnotationPtr selected = overlay()->selectedAnnotation();
            if (!selected)
                return false;
            if (!plane)
                return selected->uniqueID() == QLatin1String("EGPF");
            return selected->isPlane() && std::static_pointer_cast<TARNPlane>(selected)->fltno() == flight;
        };

        enum class InFront { ListAndItsAlert, AlertOverTheMap, List, Nothing };
        for (const InFront inFront :
            { InFront::ListAndItsAlert, InFront::AlertOverTheMap, InFront::List, InFront::Nothing }) {
            QPointer<sv::AlertController> alert;
            if (inFront == InFront::ListAndItsAlert) {
                // No position to be had: the list says so in front of itself once it has loaded.
                sv::DeviceAuthorization::setAvailabilityCheck(sv::ProtectedResource::Location, [] { return false; });
                const auto positionAgain = qScopeGuard(
                    [] { sv::DeviceAuthorization::setAvailabilityCheck(sv::ProtectedResource::Location, {}); });
                container()->showNearbyPlanes(nullptr);
                QTRY_VERIFY_WITH_TIMEOUT(nearbyList()
                        && (alert = qobject_cast<sv::AlertController*>(nearbyList()->presentedViewController())),
                    kPollTimeout);
                QCOMPARE(alert->alertTitle(), QStringLiteral("Unable to determine location"));
            } else if (inFront == InFront::AlertOverTheMap) {
                // The answer to an earlier link, straight over the map.
                alert = new sv::AlertController(
                    QStringLiteral("Not currently tracked"), QStringLiteral("BA1"), sv::AlertController::Style::Alert);
                alert->addAction({ QStringLiteral("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
                container()->presentViewController(alert, true);
                WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
            } else if (inFront == InFront::List) {
                container()->showNearbyPlanes(nullptr);
                // The aircraft about the user's position fill it.
                QTRY_VERIFY_WITH_TIMEOUT(nearbyList() && !nearbyList()->nearbyAircraft().empty(), kPollTimeout);
                QVERIFY(!nearbyList()->presentedViewController());
            }
            app->application->handleOutsideRequest(request);
            QTRY_VERIFY_WITH_TIMEOUT(named(), kPollTimeout);
            if (inFront == InFront::ListAndItsAlert || inFront == InFront::AlertOverTheMap) {
                // Selected on the map, the pane waits: the alert and what stands under it stay.
                QVERIFY(waitfor::mainQueueDrained());
                QVERIFY2(alert && !alert->isBeingDismissed(), "the link closed the alert");
                if (inFront == InFront::ListAndItsAlert) {
                    auto* stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
                    QVERIFY2(stack && qobject_cast<AircraftListViewController*>(stack->topViewController()),
                        "the list gave way");
                } else {
                    QCOMPARE(container()->presentedViewController(), alert.data());
                }
                QVERIFY(waitfor::windowAtRest(window()));
                clickTheButtonTitled(alert->view(), QStringLiteral("Continue"));
            }
            waitForRest(phone ? PaneState::Preview : PaneState::Open);
            QCOMPARE(container()->presentedViewController(), pane());
            WAITFOR_VERIFY2(
                paneTitle().contains(plane ? plane->reg() : QStringLiteral("Glasgow")), qPrintable(paneTitle()));
            const char* stage = inFront == InFront::ListAndItsAlert ? "over-alert"
                : inFront == InFront::AlertOverTheMap               ? "over-map-alert"
                : inFront == InFront::List                          ? "over-list"
                                                                    : "again";
            QVERIFY(window()->grab().save(screenshotPath(
                QStringLiteral("skyvane-pane-link-%1-%2-%3.png").arg(kind, stage, phone ? "phone" : "tablet"))));
            // Closed as a click on the empty map closes it.
            QPointer<DetailPresentationViewController> shown = pane();
            overlay()->selectAnnotation(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
            QVERIFY(!container()->presentedViewController());
        }
    }

    // The clouds rolling along the foot of the aircraft's picture in the open pane: a frame of
    // theirs reaches the display without the window, and the map's picture in it, being composed
    // again, and the display shows them as the window draws them.
    void theCloudsUnderTheTypePictureRollWithoutComposingTheWindow()
    {
        backToTheBareMap();
        const auto close = paneClosedAtTheEnd();
        auto* row = aFlyingFlightsRow<PlaneDetailAircraftImageCell>(DetailSections::aircraft);
        QVERIFY(row);
        DynamicCloudView* clouds = row->clouds();
        WAITFOR_VERIFY(clouds->stripSurface() && clouds->stripSurface()->isInUse());
        const QRect strip(clouds->mapTo(window(), clouds->strip().topLeft()), clouds->strip().size());

        // Frames driven here one after another, each with the events it posts: only a change of
        // the pane's values that a poll brought in meanwhile composes the window.
        constexpr int kFrames = 10;
        int compositions = 0;
        QObject counting;
        connect(mapView(), &QOpenGLWidget::aboutToCompose, &counting, [&compositions] { ++compositions; });
        QImage drawn;
        double differsFromDrawn = 1.0;
        double differsFromBefore = 0.0;
        const auto framesReachTheDisplay = [&] {
            if (!onscreen::shownAsDrawn(window(), strip, 0.0))
                return false;
            QCoreApplication::sendPostedEvents();
            compositions = 0;
            const QImage before = onscreen::capture(window(), strip);
            for (int frame = 0; frame < kFrames; ++frame) {
                clouds->redraw();
                QCoreApplication::sendPostedEvents();
            }
            const QImage onDisplay = onscreen::capture(window(), strip);
            drawn = window()->grab(strip).toImage().convertToFormat(QImage::Format_RGB32);
            differsFromDrawn = onscreen::differingShare(onDisplay, drawn);
            differsFromBefore = onscreen::differingShare(before, onDisplay);
            return differsFromDrawn == 0.0 && differsFromBefore > 0.0;
        };
        // The test programs share one display: another's window may come in front of this one
        // while the frames are driven, and what it covered is then not the clouds' frame. Such a
        // try is made again; without its own surface, no try gets the frames to the display
        // without composing the window.
        bool reached = false;
        for (int attempt = 0; attempt < 5 && !reached; ++attempt)
            reached = framesReachTheDisplay();
        QVERIFY2(compositions <= 2,
            qPrintable(QStringLiteral("%1 compositions for %2 frames").arg(compositions).arg(kFrames)));
        QVERIFY2(reached,
            qPrintable(QStringLiteral("the display differs from the drawn frame in %1 and from the one before in %2")
                           .arg(differsFromDrawn)
                           .arg(differsFromBefore)));
        // The solid wave fills most of the rows above the foot's separator.
        QVERIFY(whiteShare(drawn, QRect(0, drawn.height() - 9, drawn.width(), 7)) > 0.4);
        QVERIFY(
            drawn.save(screenshotPath(QStringLiteral("skyvane-pane-clouds-%1.png").arg(phone ? "phone" : "tablet"))));
    }

    // The distances flown and still to fly under the route, which the pane's refresh rewrites
    // nearly every time: a new distance reaches the display without the window, and the map's
    // picture in it, being composed again, and the display shows the distances as the window
    // draws them, also where the list has moved them.
    void theDistancesUnderTheRouteChangeWithoutComposingTheWindow()
    {
        backToTheBareMap();
        const auto close = paneClosedAtTheEnd();
        auto* route = aFlyingFlightsRow<PlaneDetailExpandedOverviewCell>(DetailSections::overview);
        QVERIFY(route);
        PlaneDetailViewController* detail = shownDetail();
        sv::CollectionView* list = detail->detailCollectionView();
        sv::LiveLabel* flown = route->distanceTravelled();
        sv::LiveLabel* toGo = route->distanceRemaining();
        const auto inWindow
            = [this](const QWidget* view) { return QRect(view->mapTo(window(), QPoint()), view->size()); };
        // The surfaces come back with a new text once the list has come to rest: refreshes are
        // driven here too, as a busy machine may hold the pane's own back. A reply that comes
        // meanwhile may rebuild the rows above and move the route's row out of the list's view,
        // or under the bar it runs under: it is brought back to the middle. (Where the row is in
        // the middle already, that moves nothing: a surface that wrongly sees nothing of its
        // area is not mended by it.)
        const auto surfacesInUse = [&] {
            if ((!inWindow(list).contains(inWindow(flown)) || !flown->surface()->isAreaShown())
                && waitfor::listAtRest(list))
                route = showDetailRow<PlaneDetailExpandedOverviewCell>(*detail, DetailSections::overview);
            if (!route)
                return false;
            flown = route->distanceTravelled();
            toGo = route->distanceRemaining();
            detail->updateDynamicValues();
            QCoreApplication::sendPostedEvents();
            return flown->text().endsWith(QStringLiteral(" miles")) && flown->surface()->isInUse()
                && toGo->surface()->isInUse();
        };
        // What stands in a surface's way, when none comes.
        const auto why = [&] {
            if (!route)
                return QStringLiteral("the route's row is gone");
            const auto* now = list->cellForItemAtIndexPath(
                sv::IndexPath(detail->indexOfSection(DetailSections::overview).value_or(-1), 0));
            QString told;
            QDebug(&told).nospace().noquote()
                << flown->text() << ": shown " << flown->isVisible() << ", surface on " << flown->surface()->isActive()
                << ", its area seen " << flown->surface()->isAreaShown() << ", still the route's row " << (now == route)
                << ", at " << inWindow(flown) << " in the list's " << inWindow(list);
            return told;
        };
        WAITFOR_VERIFY2(surfacesInUse(), qPrintable(why()));
        const auto distances = [&] { return flown->text() + u'|' + toGo->text(); };
        const auto shownArea = [&] {
            return QRect(flown->mapTo(window(), QPoint()), flown->size())
                | QRect(toGo->mapTo(window(), QPoint()), toGo->size());
        };

        // What else a refresh may redraw with the window: the aircraft's glyph moved on by a
        // pixel along the bar, a relative time, the course arrow turning after a poll.
        const auto othersDrawn = [&] {
            QStringList drawn { QString::number(route->circularView()->x()),
                route->departureTime()->attributedText().string(), route->arrivalTime()->attributedText().string() };
            for (PlaneDetailGraphDataCell* live : list->findChildren<PlaneDetailGraphDataCell*>())
                if (live->isVisible())
                    drawn << QString::number(live->columnThreeAccessoryView()->rotation());
            return drawn;
        };

        // Refreshes driven here one after another, each with the events it posts, as often as
        // the aircraft flies on far enough to change a distance; counted are those that changed
        // the distances alone. Only a poll's news taken up meanwhile composes the window.
        constexpr int kChanges = 4;
        int changes = 0;
        int compositions = 0;
        int composedForDistances = 0;
        QObject watching;
        connect(mapView(), &QOpenGLWidget::aboutToCompose, &watching, [&compositions] { ++compositions; });
        const QImage drawnBefore = window()->grab(shownArea()).toImage();
        const auto refreshedToNewDistances = [&] {
            QCoreApplication::sendPostedEvents();
            const QString shown = distances();
            const QStringList others = othersDrawn();
            const int composed = compositions;
            detail->updateDynamicValues();
            QCoreApplication::sendPostedEvents();
            if (distances() != shown && othersDrawn() == others) {
                ++changes;
                composedForDistances += compositions - composed;
            }
            return changes >= kChanges;
        };
        WAITFOR_VERIFY2(refreshedToNewDistances(), qPrintable(distances()));
        QVERIFY2(composedForDistances <= 1,
            qPrintable(QStringLiteral("%1 compositions for %2 new distances").arg(composedForDistances).arg(changes)));
        // The display shows the distances as the window now draws them, the last ones.
        QVERIFY(onscreen::shownAsDrawn(window(), shownArea(), 0.0));
        QVERIFY(window()->grab(shownArea()).toImage() != drawnBefore);

        // The list scrolled: the distances move with their row, and the next ones show there.
        const QPointF offset = list->contentOffset();
        list->setContentOffset(offset + QPointF(0, offset.y() >= 40 ? -40 : 40));
        QVERIFY(waitfor::listAtRest(list));
        changes = 0;
        WAITFOR_VERIFY2(refreshedToNewDistances(), qPrintable(distances()));
        QVERIFY(onscreen::shownAsDrawn(window(), shownArea(), 0.0));
        QVERIFY(
            window()
                ->grab(shownArea())
                .save(screenshotPath(QStringLiteral("skyvane-pane-distances-%1.png").arg(phone ? "phone" : "tablet"))));
    }

    // Links in a row faster than the polls come back (just after the service has come back,
    // its replies failing or slow): the last is what the map selects and the pane shows, also
    // where an airport named before it waited with it.
    void theLastOfLinksInARowIsWhatThePaneShows()
    {
        std::vector<std::shared_ptr<TARNPlane>> flights;
        QTRY_VERIFY_WITH_TIMEOUT((flights = flyingFlights(3)).size() == 3, kPollTimeout);
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        backToTheBareMap();
        // The live polls fail while the links come, each taken up (as a failure) before the next.
        const QString livePolls = QStringLiteral("status,path=/APPAPIv5/planeUpdate.php");
        QVERIFY(setServiceFaults(serviceURL, livePolls));
        const auto healed = qScopeGuard([this] { setServiceFaults(serviceURL, QString()); });
        QVERIFY(waitfor::repliesTakenUp(planes.networkQueue()));
        for (const QString& path : { QStringLiteral("/flight/") + flights[0]->fltno(), QStringLiteral("/airport/AMS"),
                 QStringLiteral("/flight/") + flights[1]->fltno(), QStringLiteral("/airport/LHR"),
                 QStringLiteral("/flight/") + flights[2]->fltno() }) {
            app->application->handleOutsideRequest(webLink(path));
            QVERIFY(waitfor::repliesTakenUp(planes.networkQueue()));
        }
        QVERIFY(!overlay()->selectedAnnotation());

        // The service is back: the next poll brings the aircraft.
        QVERIFY(setServiceFaults(serviceURL, QString()));
        planes.performFullPollInBackground(false);
        QTRY_VERIFY_WITH_TIMEOUT(overlay()->selectedAnnotation(), kPollTimeout);
        QCOMPARE(overlay()->selectedAnnotation()->uniqueID(), flights[2]->uniqueID());
        waitForRest(phone ? PaneState::Preview : PaneState::Open);
        WAITFOR_VERIFY2(paneTitle().contains(flights[2]->reg()), qPrintable(paneTitle()));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("skyvane-pane-last-link-%1.png").arg(phone ? "phone" : "tablet"))));
        QPointer<DetailPresentationViewController> shown = pane();
        overlay()->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, kSettleTimeout);
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication application(argc, argv);
    TestDetailPaneEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_detailpaneendtoend.moc"
