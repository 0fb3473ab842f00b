#include "AppHarness.h"
#include "LoneMarkers.h"
#include "WaitForScreens.h"

#include <Application/TARNBookmark.h>
#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/DatePicker.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapFeatures/TARNChartViewController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNHistoryDetailViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackDateSelectorViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace {
constexpr int kPollTimeout = 60000;

// How many pixels of two pictures differ inside `area`.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// The map screen's own features as a user meets them, against the reference service.
class TestMapFeatures : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }
    sv::Window* window() const { return app->delegate->window(); }
    TARNPlaybackViewController* controls() const
    {
        return qobject_cast<TARNPlaybackViewController*>(container()->playbackVC());
    }

    void clickBarButton(sv::BarButtonItem* item)
    {
        QVERIFY(item && item->customView());
        // The bars come back with a tap on the map when something hid them.
        if (!container()->toolbarsVisible())
            container()->setToolbarsVisible(true, false);
        WAITFOR_VERIFY2(item->customView()->isVisible(), qPrintable(item->customView()->objectName()));
        QTest::mouseClick(item->customView(), Qt::LeftButton);
    }

    // The screen presented on top of everything, if any.
    sv::ViewController* topPresented() const
    {
        // Screens opened from the map hang off the map screen; the date selector off the root.
        for (sv::ViewController* start :
            { static_cast<sv::ViewController*>(container()), window()->rootViewController() }) {
            sv::ViewController* top = start;
            while (top->presentedViewController())
                top = top->presentedViewController();
            if (top != start)
                return top;
        }
        return nullptr;
    }

    // On a metered connection playback warns first; the user reads it and goes on.
    void acknowledgeDataWarning()
    {
        if (auto* alert = qobject_cast<sv::AlertController*>(topPresented()))
            alert->triggerAction(0);
    }

    sv::NavigationController* presentedStack() const
    {
        return qobject_cast<sv::NavigationController*>(container()->presentedViewController());
    }

    TARNBookmarksViewController* bookmarks() const
    {
        sv::NavigationController* stack = presentedStack();
        return stack ? qobject_cast<TARNBookmarksViewController*>(stack->viewControllers().first()) : nullptr;
    }

    TARNCheckCellSubtitle* bookmarkRow(int row) const
    {
        return static_cast<TARNCheckCellSubtitle*>(
            bookmarks()->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(row, 0)));
    }

    int rowNamed(const QString& name) const
    {
        for (int row = 1; row < bookmarks()->tableView()->numberOfRowsInSection(0); ++row)
            if (bookmarkRow(row) && bookmarkRow(row)->titleLabel()->text() == name)
                return row;
        return -1;
    }

    void openBookmarks()
    {
        clickBarButton(container()->bookmarksBarButtonItem());
        WAITFOR_VERIFY(bookmarks() && bookmarks()->isViewLoaded() && bookmarks()->tableView()->isVisible());
        WAITFOR_VERIFY(bookmarkRow(0));
    }

    TARNBookmarksCreateViewController* createScreen() const
    {
        return qobject_cast<TARNBookmarksCreateViewController*>(presentedStack()->topViewController());
    }

    // The "Save" of the bookmark screen on top, once it can be clicked; null when it never can.
    QWidget* saveButtonOf(TARNBookmarksCreateViewController* screen)
    {
        sv::BarButtonItem* save = screen->navigationItem()->rightBarButtonItem();
        const bool ready = QTest::qWaitFor(
            [&] { return save && save->widget()->isVisible() && !presentedStack()->isTransitioning(); }, 10000);
        return ready ? save->widget() : nullptr;
    }

    // Names the bookmark on the screen on top in its field and saves it, as the user does: the
    // name is asked for once, so no alert asks for it again.
    void saveBookmarkNamed(const QString& name)
    {
        TARNBookmarksCreateViewController* screen = nullptr;
        WAITFOR_VERIFY((screen = createScreen()));
        WAITFOR_VERIFY(screen->isViewLoaded() && screen->view()->isVisible());
        screen->bookmarkNameField()->setText(name);
        QWidget* save = saveButtonOf(screen);
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!qobject_cast<sv::AlertController*>(topPresented()));
        WAITFOR_VERIFY(presentedStack()->topViewController() == bookmarks());
    }

    int bookmarkRowCount() const { return bookmarks()->tableView()->numberOfRowsInSection(0); }

    // What the service answers to a GET, read as JSON (nothing when it does not answer).
    QJsonDocument serviceReply(const QString& pathAndQuery) const
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(serviceURL + pathAndQuery))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
            return {};
        return QJsonDocument::fromJson(reply->readAll());
    }

    // An aircraft on the map whose latest flight the service can play back (most can; a flight
    // still taxiing out and a few whose recording is lost cannot).
    QString aircraftWithAReplayableLastFlight() const
    {
        int asked = 0;
        for (const TARNAnnotationPtr& marker :
            TARNQuadTreeManager::sharedInstance().fetchObjectsWithLatLngBounds(sv::mapRectWorld())) {
            if (!marker->isPlane() || ++asked > 50)
                continue;
            const QString hex = static_cast<const TARNPlane&>(*marker).adshex();
            const QJsonArray flights
                = serviceReply(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + hex)
                      .object()
                      .value(QStringLiteral("flights"))
                      .toArray();
            if (flights.isEmpty())
                continue;
            const QString flightId = flights.first()[QStringLiteral("primary_key")].toString();
            const double start
                = serviceReply(QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=") + flightId)
                      .object()
                      .value(QStringLiteral("timestamp"))
                      .toDouble();
            if (start > 0)
                return hex;
        }
        return {};
    }

    // Switches the chart of that row of the chart list on or off as the user does, and closes the
    // list, which lays the charts over the map.
    void switchChart(int index, bool on)
    {
        clickBarButton(container()->chartsBarButtonItem());
        TARNChartViewController* charts = nullptr;
        WAITFOR_VERIFY(presentedStack()
            && (charts = qobject_cast<TARNChartViewController*>(presentedStack()->viewControllers().first())));
        // The catalogue is in once the list has its rows.
        WAITFOR_VERIFY(charts->chartTable() && charts->chartTable()->numberOfRowsInSection(0) > index);
        const auto row = [&] {
            return static_cast<TARNCheckCell*>(
                charts->chartTable()->cellForRowAtIndexPath(sv::IndexPath::forRow(index, 0)));
        };
        WAITFOR_VERIFY(row() && row()->isVisible());
        QVERIFY(waitfor::windowAtRest(window()));
        if (row()->toggleButton()->isSelected() != on)
            QTest::mouseClick(row()->toggleButton(), Qt::LeftButton);
        WAITFOR_COMPARE(row()->toggleButton()->isSelected(), on);
        container()->dismissViewController(false);
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    // The lines the map label shows, top first, while it is on show.
    QStringList mapLabelLines() const
    {
        MapLabelView* label = container()->mapLabelView();
        return label->isVisible() ? label->text().split(QLatin1Char('\n')) : QStringList();
    }

    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
    }

private slots:
    void initTestCase()
    {
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        serviceURL = url;
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        // Over south-east England, where the traffic is dense enough to see it move.
        container()->mapVC()->setCenterCoordinate({ 51.5, -0.5 }, 8.0f, false);
    }

    void cleanupTestCase() { app.reset(); }

    void playbackFromAnHourBackAdvancesAndReturnsToLive()
    {
        clickBarButton(container()->playbackBarButtonItem());
        QVERIFY(controls());
        WAITFOR_VERIFY(topPresented());
        acknowledgeDataWarning();
        TARNPlaybackDateSelectorViewController* selector = nullptr;
        WAITFOR_VERIFY((selector = qobject_cast<TARNPlaybackDateSelectorViewController*>(topPresented())));
        WAITFOR_VERIFY(selector->isViewLoaded() && selector->setDateButton()->isVisible());
        QVERIFY(controls()->dateLabel()->text().contains(QStringLiteral("Select a date to begin playback")));

        // An hour before the latest moment the selector offers.
        const QDateTime start = selector->datePicker()->maximumDate().addSecs(-3600);
        selector->datePicker()->setDate(start);
        QTest::mouseClick(selector->setDateButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!topPresented());
        QVERIFY(planes().playbackActive());
        QCOMPARE(planes().playbackStartTS(), double(start.toSecsSinceEpoch()));

        // 10x: the knob's label says so while it is held.
        TARNPlaybackSlider* slider = controls()->speedSlider();
        QCOMPARE(slider->knobLayer()->labelText(), QStringLiteral("10x"));
        QCOMPARE(planes().playbackSpeed(), 10);

        // The first chunk arrives, the clock runs and the label follows it.
        QTRY_VERIFY_WITH_TIMEOUT(planes().playbackCurrentTS() > planes().playbackStartTS() + 5, kPollTimeout);
        WAITFOR_VERIFY(controls()->dateLabel()->text().contains(QStringLiteral("Showing historic flights")));
        const QString firstLabel = controls()->dateLabel()->text();
        const double firstClock = planes().playbackCurrentTS();
        QTRY_VERIFY_WITH_TIMEOUT(container()->mapVC()->glMapView()->drawnFrameCount() > 0, kPollTimeout);
        const QImage before = window()->grab().toImage();
        // Ten times as fast: twenty seconds of traffic pass in about two.
        QTRY_VERIFY_WITH_TIMEOUT(planes().playbackCurrentTS() > firstClock + 20, 20000);
        WAITFOR_VERIFY(controls()->dateLabel()->text() != firstLabel);
        const QImage after = window()->grab().toImage();
        QVERIFY(after.save(screenshotPath(QStringLiteral("skyvane-playback.png"))));

        // The aircraft moved: the map between the bar and the strip is not what it was.
        const QWidget* strip = controls()->view();
        const QRect map(0, 80, window()->width(), strip->mapTo(window(), QPoint(0, 0)).y() - 80);
        const int moved = differingPixels(before, after, map);
        QVERIFY2(moved > 20, qPrintable(QStringLiteral("%1 pixels changed").arg(moved)));
        // The label shows the playback clock's date.
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(qint64(planes().playbackCurrentTS()));
        QVERIFY2(controls()->dateLabel()->text().contains(shown.toLocalTime().date().toString(QStringLiteral("yy"))),
            qPrintable(controls()->dateLabel()->text()));

        // Stop: the strip goes and live traffic comes back.
        QTest::mouseClick(controls()->stopButton(), Qt::LeftButton);
        QVERIFY(!planes().playbackActive());
        WAITFOR_VERIFY(!container()->playbackVC());
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }

    void bookmarksAreCreatedRenamedMadeHomeVisitedAndDeleted()
    {
        // Two regions kept from the map as it stands.
        container()->mapVC()->setMapRegion({ { 51.47, -0.45 }, { 0.6, 0.9 } });
        openBookmarks();
        QCOMPARE(bookmarkRow(0)->titleLabel()->text(), QStringLiteral("Current Location"));
        const int before = bookmarks()->tableView()->numberOfRowsInSection(0);
        QTest::mouseClick(bookmarks()->addButton(), Qt::LeftButton);
        saveBookmarkNamed(QStringLiteral("Heathrow"));
        QTest::mouseClick(bookmarks()->addButton(), Qt::LeftButton);
        saveBookmarkNamed(QStringLiteral("Somewhere"));
        WAITFOR_COMPARE(bookmarks()->tableView()->numberOfRowsInSection(0), before + 2);

        // Rename: while editing, a row opens its bookmark.
        bookmarks()->setEditing(true, false);
        int row = rowNamed(QStringLiteral("Heathrow"));
        QVERIFY(row > 0);
        QTest::mouseClick(bookmarkRow(row), Qt::LeftButton, {}, bookmarkRow(row)->rect().center());
        WAITFOR_VERIFY(qobject_cast<TARNBookmarksCreateViewController*>(presentedStack()->topViewController()));
        saveBookmarkNamed(QStringLiteral("London Heathrow"));
        WAITFOR_VERIFY((row = rowNamed(QStringLiteral("London Heathrow"))) > 0);

        // Home: its toggle.
        QTest::mouseClick(bookmarkRow(row)->toggleButton(), Qt::LeftButton);
        WAITFOR_VERIFY(bookmarkRow(row)->toggleButton()->isSelected());
        QVERIFY(!bookmarkRow(0)->toggleButton()->isSelected());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-bookmarks.png"))));

        // Delete the other one; the home stays.
        const int other = rowNamed(QStringLiteral("Somewhere"));
        QVERIFY(other > 0);
        bookmarks()->tableViewCommitEditingStyleForRowAtIndexPath(
            *bookmarks()->tableView(), sv::TableViewCell::EditingStyle::Delete, sv::IndexPath::forRow(other, 0));
        WAITFOR_COMPARE(rowNamed(QStringLiteral("Somewhere")), -1);
        bookmarks()->setEditing(false, false);

        // Jump: somewhere else first, then the bookmark brings the map back.
        container()->mapVC()->setCenterCoordinate({ 10.0, 10.0 }, false);
        row = rowNamed(QStringLiteral("London Heathrow"));
        QTest::mouseClick(bookmarkRow(row), Qt::LeftButton, {}, bookmarkRow(row)->rect().center());
        WAITFOR_VERIFY(!container()->presentedViewController());
        // The map moves to the bookmark's region.
        const sv::Coordinate2D centre = container()->mapVC()->centerCoordinate();
        QVERIFY2(std::abs(centre.latitude - 51.47) < 0.3 && std::abs(centre.longitude + 0.45) < 0.3,
            qPrintable(QStringLiteral("%1, %2").arg(centre.latitude).arg(centre.longitude)));

        // What the next start reads: the home bookmark and its region.
        sv::UserDefaults::standard().synchronize();
        sv::UserDefaults stored(sv::UserDefaults::standard().filePath());
        const QString home = TARNSettingsManager::sharedInstance().bookmarkUUID();
        QVERIFY(!home.isEmpty());
        QCOMPARE(stored.objectForKey(QStringLiteral("kBookmarkuuid")).toString(), home);
        QVERIFY(std::abs(stored.objectForKey(QStringLiteral("kBookmarkLat")).toDouble() - 51.47) < 0.3);
        const sv::CoordinateRegion next = TARNSettingsManager::sharedInstance().getRegionForHomeBookmarkLocation();
        QVERIFY(std::abs(next.center.longitude + 0.45) < 0.3);
    }

    // A double-click on "Save" keeps one bookmark, whether the name was typed into the screen's
    // field or into the alert that asks for it when the field is empty.
    void aDoubleClickedSaveKeepsOneBookmark()
    {
        if (!bookmarks()) {
            if (container()->presentedViewController())
                container()->dismissViewController(false);
            WAITFOR_VERIFY(!container()->presentedViewController());
            openBookmarks();
        }
        WAITFOR_VERIFY(presentedStack()->topViewController() == bookmarks() && !presentedStack()->isTransitioning());
        // On screen, not still fading in: a screen pushed then slides in as the user sees it.
        WAITFOR_COMPARE(presentedStack()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        bookmarks()->setEditing(false, false);
        const int before = bookmarkRowCount();

        // Named in the field: the name is not asked for again.
        QTest::mouseClick(bookmarks()->addButton(), Qt::LeftButton);
        TARNBookmarksCreateViewController* screen = nullptr;
        WAITFOR_VERIFY((screen = createScreen()) && screen->view()->isVisible());
        QTest::keyClicks(screen->bookmarkNameField(), QStringLiteral("Gatwick"));
        QWidget* save = saveButtonOf(screen);
        QVERIFY(save);
        const QPoint at = save->mapTo(window(), save->rect().center());
        QTest::mouseDClick(window()->windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(!qobject_cast<sv::AlertController*>(topPresented()));
        WAITFOR_VERIFY(presentedStack()->topViewController() == bookmarks() && !presentedStack()->isTransitioning());
        // The second click did not land on the list's own button either.
        QVERIFY(!bookmarks()->isEditing());
        WAITFOR_COMPARE(bookmarkRowCount(), before + 1);

        // Named in the alert: the alert's "Save" double-clicked.
        QTest::mouseClick(bookmarks()->addButton(), Qt::LeftButton);
        WAITFOR_VERIFY((screen = createScreen()) && screen->view()->isVisible());
        save = saveButtonOf(screen);
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        sv::AlertController* alert = nullptr;
        WAITFOR_VERIFY((alert = qobject_cast<sv::AlertController*>(topPresented())) && alert->view()->isVisible());
        QCOMPARE(alert->alertTitle(), QStringLiteral("Name your bookmark"));
        QTest::keyClicks(alert->textFields().first()->lineEdit(), QStringLiteral("Stansted"));
        QPushButton* keep = alert->view()->findChild<QPushButton*>(QStringLiteral("alertAction:Save"));
        QVERIFY(keep);
        WAITFOR_VERIFY(keep->isVisible());
        QTest::mouseDClick(window()->windowHandle(), Qt::LeftButton, {}, keep->mapTo(window(), keep->rect().center()));
        WAITFOR_VERIFY(presentedStack()->topViewController() == bookmarks() && !presentedStack()->isTransitioning());
        WAITFOR_VERIFY(!qobject_cast<sv::AlertController*>(topPresented()));
        WAITFOR_COMPARE(bookmarkRowCount(), before + 2);
        // Nothing more comes of the second clicks once all has settled.
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(bookmarkRowCount(), before + 2);
        int named = 0;
        for (const auto& bookmark : bookmarks()->bookmarkList().bookmarks())
            named += bookmark->bookmarkName() == QLatin1String("Stansted")
                || bookmark->bookmarkName() == QLatin1String("Gatwick");
        QCOMPARE(named, 2);
    }

    void aircraftHistoryShowsAPastFlightsTrackAndPlaysItBack()
    {
        // An aircraft on the map now, whose last flight can be played back.
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        const QString hex = aircraftWithAReplayableLastFlight();
        QVERIFY(!hex.isEmpty());
        if (container()->presentedViewController())
            container()->presentedViewController()->dismissViewController(false);
        WAITFOR_VERIFY(!container()->presentedViewController());
        container()->showPlaneHistoryForADSHEX(hex);
        TARNHistoryViewController* history = nullptr;
        WAITFOR_VERIFY(presentedStack()
            && (history = qobject_cast<TARNHistoryViewController*>(presentedStack()->viewControllers().first())));
        QTRY_VERIFY_WITH_TIMEOUT(history->hasLoaded(), kPollTimeout);
        QVERIFY2(!history->flights().isEmpty(), qPrintable(hex));
        WAITFOR_VERIFY(history->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(0, 0)));
        sv::TableViewCell* first = history->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(0, 0));
        QVERIFY(first->textLabel()->text().contains(QStringLiteral(" at ")));
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());

        TARNHistoryDetailViewController* detail = nullptr;
        WAITFOR_VERIFY(
            (detail = qobject_cast<TARNHistoryDetailViewController*>(presentedStack()->topViewController())));
        QTRY_VERIFY_WITH_TIMEOUT(detail->hasLoaded(), kPollTimeout);
        QVERIFY(detail->trackLine());
        QVERIFY(detail->trackLine()->coordinates().size() > 2);
        WAITFOR_VERIFY(detail->mapView()->isFullyLoaded());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-history.png"))));
        QVERIFY(detail->playbackButtonItem());
        detail->playbackButtonItem()->trigger();
        WAITFOR_VERIFY(!container()->presentedViewController());
        WAITFOR_VERIFY(planes().playbackActive());
        WAITFOR_VERIFY(controls());
        QTest::mouseClick(controls()->stopButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!container()->playbackVC());
    }

    void chartSwitchedOnInTheChartListIsDrawnOverTheMap()
    {
        auto* map = qobject_cast<TARNMapKitViewController*>(container()->mapVC());
        QVERIFY(map);
        map->setCenterCoordinate({ 51.5, -0.5 }, 8.0f, false);
        // The grid chart draws a blue line along every whole degree; along the meridian of 1° W
        // its pixels are bluer than the map a few pixels to either side.
        const auto gridLineSamples = [&] {
            const QImage picture = window()->grab().toImage();
            int onLine = 0;
            for (int step = 0; step < 20; ++step) {
                const double latitude = 51.1 + step * 0.04;
                const QPoint at
                    = map->mapView()->mapTo(window(), map->mapView()->pointForCoordinate({ latitude, -1.0 })).toPoint();
                const auto blueness = [&](int x) {
                    const QColor c = picture.pixelColor(x, at.y());
                    return c.blue() - c.red();
                };
                const int line = std::max({ blueness(at.x() - 1), blueness(at.x()), blueness(at.x() + 1) });
                const int beside = std::max(blueness(at.x() - 5), blueness(at.x() + 5));
                onLine += line > beside + 25;
            }
            return onLine;
        };
        QVERIFY2(gridLineSamples() < 5, "the map shows a grid line before any chart is on");

        clickBarButton(container()->chartsBarButtonItem());
        TARNChartViewController* charts = nullptr;
        WAITFOR_VERIFY(presentedStack()
            && (charts = qobject_cast<TARNChartViewController*>(presentedStack()->viewControllers().first())));
        WAITFOR_VERIFY(charts->chartTable() && charts->chartTable()->numberOfRowsInSection(0) == 3);
        const auto row = [&](int index) {
            return charts->chartTable() ? static_cast<TARNCheckCell*>(
                       charts->chartTable()->cellForRowAtIndexPath(sv::IndexPath::forRow(index, 0)))
                                        : nullptr;
        };
        WAITFOR_VERIFY(row(2) && row(2)->isVisible());
        QStringList titles;
        for (int index = 0; index < 3; ++index)
            titles << row(index)->titleLabel()->text();
        QCOMPARE(titles,
            (QStringList { "Latitude and longitude grid", "North Atlantic tracks", "Terminal airspace rings" }));
        QTest::mouseClick(row(0)->toggleButton(), Qt::LeftButton);
        WAITFOR_VERIFY(row(0)->toggleButton()->isSelected());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-chartlist.png"))));

        // Closing the list lays the chart over the map, with the warning under it.
        container()->dismissViewController(false);
        WAITFOR_VERIFY(!container()->presentedViewController());
        WAITFOR_VERIFY(container()->mapLabelView()->text().contains(
            QStringLiteral("Chart data is degraded and is not suitable for navigation")));
        QTRY_VERIFY_WITH_TIMEOUT(gridLineSamples() >= 12, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(map->mapView()->isFullyLoaded(), 20000);
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-charts.png"))));

        // Zoomed in far past the grid's finest degree lines, the meridian is still a thin line
        // where it belongs, not a tile from far above magnified into a broad blurred band.
        map->setCenterCoordinate({ 51.5, -0.99 }, 12.5f, false);
        QTRY_VERIFY_WITH_TIMEOUT(map->mapView()->isFullyLoaded(), 20000);
        const auto bandAcrossMeridian = [&] {
            const QImage picture = window()->grab().toImage();
            const QPoint at
                = map->mapView()->mapTo(window(), map->mapView()->pointForCoordinate({ 51.5, -1.0 })).toPoint();
            const auto blueness = [&](int x) {
                const QColor c = picture.pixelColor(x, at.y() + 100);
                return c.blue() - c.red();
            };
            const int beside = std::max(blueness(at.x() - 120), blueness(at.x() + 120));
            int wide = 0;
            for (int x = at.x() - 60; x <= at.x() + 60; ++x)
                wide += blueness(x) > beside + 25 ? 1 : 0;
            return wide;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bandAcrossMeridian() >= 1, 20000);
        QVERIFY2(bandAcrossMeridian() <= 4, qPrintable(QString::number(bandAcrossMeridian())));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-charts-close.png"))));
        map->setCenterCoordinate({ 51.5, -0.5 }, 8.0f, false);

        // Switched off again, the line goes.
        clickBarButton(container()->chartsBarButtonItem());
        WAITFOR_VERIFY(presentedStack()
            && (charts = qobject_cast<TARNChartViewController*>(presentedStack()->viewControllers().first())));
        WAITFOR_VERIFY(row(0) && row(0)->toggleButton()->isSelected());
        QTest::mouseClick(row(0)->toggleButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!row(0)->toggleButton()->isSelected());
        container()->dismissViewController(false);
        WAITFOR_VERIFY(!container()->presentedViewController());
        WAITFOR_VERIFY(gridLineSamples() < 5);
    }

    // Focus mode puts its hint in the place of the chart warning; once it ends, by the pane's
    // focus button or by a click on the map, the warning stands again under the count for as long
    // as the chart is drawn. It used to go with the hint, until the next launch.
    void theChartWarningStandsAgainOnceFocusModeEnds()
    {
        const QString warning = QStringLiteral("Chart data is degraded and is not suitable for navigation");
        const QString hint = QStringLiteral("In focus mode. Tap screen to dismiss.");
        container()->mapVC()->setCenterCoordinate({ 51.5, -0.5 }, 8.0f, false);
        switchChart(0, true);
        if (QTest::currentTestFailed())
            return;
        WAITFOR_VERIFY(mapLabelLines().endsWith(warning));
        TARNGLMapView* overlay = container()->mapVC()->glMapView();
        const auto focusButton = [&] {
            auto* detail = pane() ? dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController()) : nullptr;
            return detail ? detail->focusModeButton() : nullptr;
        };

        for (const bool byTheMap : { false, true }) {
            // An aircraft in the air, with the path that focus mode shows.
            TARNPlanePtr plane;
            for (const TARNAnnotationPtr& marker : TARNQuadTreeManager::sharedInstance().fetchObjectsWithLatLngBounds(
                     container()->mapVC()->visibleMapRect()))
                if (marker->isPlane() && static_cast<TARNPlane&>(*marker).altitude() > 10000)
                    plane = std::static_pointer_cast<TARNPlane>(marker);
            QVERIFY(plane);
            overlay->selectAnnotation(plane);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    bool hasPath = false;
                    planes().flightPathQueue().sync(
                        [&] { hasPath = plane->flightPath() && plane->flightPath()->count() > 0; });
                    return hasPath;
                }(),
                kPollTimeout);
            WAITFOR_VERIFY(pane() && !pane()->paneIsMoving() && focusButton() && focusButton()->isVisible());
            QTest::mouseClick(focusButton(), Qt::LeftButton);
            WAITFOR_VERIFY(overlay->inFocusMode());
            WAITFOR_COMPARE(mapLabelLines(), QStringList { hint });

            if (byTheMap) {
                sv::MapView* map = container()->mapVC()->mapView();
                QVERIFY(clickEmptyMap(*map, map->rect(), overlay));
                QTRY_VERIFY_WITH_TIMEOUT(!pane(), 10000);
            } else {
                QTest::mouseClick(focusButton(), Qt::LeftButton);
            }
            WAITFOR_VERIFY(!overlay->inFocusMode());
            WAITFOR_COMPARE(mapLabelLines().size(), 2);
            QVERIFY2(mapLabelLines().first().endsWith(QLatin1String(" visible")), qPrintable(mapLabelLines().first()));
            QCOMPARE(mapLabelLines().last(), warning);
            QVERIFY(window()->grab().save(screenshotPath(
                QStringLiteral("chart-warning-after-focus-%1.png").arg(byTheMap ? "by-the-map" : "by-the-button"))));
            overlay->selectAnnotation(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!pane(), 10000);
        }

        switchChart(0, false);
        WAITFOR_VERIFY(!mapLabelLines().contains(warning));
    }

    void volcanicAshAreasAppearOnTheMap()
    {
        auto* map = qobject_cast<TARNMapKitViewController*>(container()->mapVC());
        QVERIFY(map);
        QTRY_VERIFY_WITH_TIMEOUT(!map->volcanoOverlays().isEmpty(), kPollTimeout);
        QVERIFY(!map->mapView()->shapes().isEmpty());
    }

    // An ash area lies on the map where the advisory puts it: what the ash greys is the inside of
    // the advisory's ring, as projected here on its own, and nothing outside it.
    void volcanicAshLiesWhereTheAdvisoryPutsIt()
    {
        auto* map = qobject_cast<TARNMapKitViewController*>(container()->mapVC());
        QVERIFY(map);
        QTRY_VERIFY_WITH_TIMEOUT(!map->volcanoOverlays().isEmpty(), kPollTimeout);
        sv::MapView* view = map->mapView();

        // The advisory as the service gives it at this instant: Etna's plume when there is one.
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(serviceURL + QStringLiteral("APPAPIv2/vaa.php"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        const QJsonObject advisory = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        QString area;
        for (auto it = advisory.begin(); it != advisory.end(); ++it)
            if (it.key() != QLatin1String("position") && (area.isEmpty() || it.key().endsWith(QLatin1String("ETNA"))))
                area = it.key();
        QVERIFY(!area.isEmpty());
        QList<sv::Coordinate2D> ring;
        for (const QJsonValue& point : advisory.value(area).toArray())
            ring.append({ point[QStringLiteral("lat")].toDouble(), point[QStringLiteral("lon")].toDouble() });
        QVERIFY(ring.size() >= 3);
        view->fitCoordinates(ring, { 120, 120, 120, 120 });
        QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), 20000);

        // Web Mercator pixels at the map's zoom, about the map's centre.
        const double zoom = view->zoomLevel();
        const auto worldPixel = [&](sv::Coordinate2D c) {
            const double size = 256 * std::exp2(zoom);
            const double sinLat = std::sin(c.latitude * M_PI / 180);
            return QPointF(
                (c.longitude + 180) / 360 * size, (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * M_PI)) * size);
        };
        const QPointF middle = worldPixel(view->centerCoordinate());
        QPolygonF shape;
        for (const sv::Coordinate2D& corner : ring)
            shape << worldPixel(corner) - middle + QPointF(view->width() / 2.0, view->height() / 2.0);
        const auto distanceToEdge = [&](QPointF p) {
            double nearest = 1e9;
            for (qsizetype i = 0; i < shape.size(); ++i) {
                const QPointF a = shape[i], b = shape[(i + 1) % shape.size()];
                const QPointF ab = b - a;
                const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
                const QPointF d = p - (a + ab * t);
                nearest = std::min(nearest, std::hypot(d.x(), d.y()));
            }
            return nearest;
        };

        // The map with its ash, and again without: what the ash changed.
        const QImage withAsh = view->grabFramebuffer();
        for (const auto& polygon : map->volcanoOverlays())
            view->removeShape(polygon);
        QTRY_VERIFY_WITH_TIMEOUT(view->isFullyLoaded(), 20000);
        const QImage bare = view->grabFramebuffer();
        for (const auto& polygon : map->volcanoOverlays())
            view->addShape(polygon);
        QVERIFY(withAsh.save(screenshotPath(QStringLiteral("skyvane-ash.png"))));

        int inside = 0, greyedInside = 0, outside = 0, greyedOutside = 0;
        const QRectF around = shape.boundingRect().adjusted(-40, -40, 40, 40) & QRectF(view->rect());
        for (double y = around.top(); y < around.bottom(); y += 5)
            for (double x = around.left(); x < around.right(); x += 5) {
                const QPointF at(x, y);
                if (distanceToEdge(at) < 3)
                    continue;
                const QColor a = withAsh.pixelColor(at.toPoint()), b = bare.pixelColor(at.toPoint());
                const bool greyed
                    = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
                    > 20;
                if (shape.containsPoint(at, Qt::OddEvenFill)) {
                    ++inside;
                    greyedInside += greyed ? 1 : 0;
                } else {
                    ++outside;
                    greyedOutside += greyed ? 1 : 0;
                }
            }
        QVERIFY2(inside >= 50, qPrintable(QString::number(inside)));
        // Aircraft moving between the two pictures change a few points anywhere.
        QVERIFY2(greyedInside >= inside * 9 / 10 && greyedOutside <= outside / 20,
            qPrintable(QStringLiteral("%1: %2 of %3 inside greyed, %4 of %5 outside")
                           .arg(area)
                           .arg(greyedInside)
                           .arg(inside)
                           .arg(greyedOutside)
                           .arg(outside)));
    }
};

QTEST_MAIN(TestMapFeatures)
#include "tst_mapfeatures.moc"
