#include "AppHarness.h"
#include "ScreenWalk.h"
#include "WaitForScreens.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSurfaceFormat>

namespace {
constexpr int kPollTimeout = 60000;
constexpr int kSearchTimeout = 20000;
} // namespace

// The desktop's keyboard and pointer habits as they meet the map screen's popovers, sheets, pane
// and alerts, once per idiom (SKYVANE_TEST_IDIOM): the search shortcut opens the search as a
// click into its field does, a click into the field while another popover is open opens the
// search with what is typed, Escape closes what is in front, one layer a press, and a screen
// that goes leaves the keyboard to nobody rather than to the search field.
class TestKeyboardAndPopovers : public QObject {
    Q_OBJECT

    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;
    bool phone = false;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    SearchManager* manager() const { return static_cast<SearchManager*>(container()->searchManager()); }
    sv::Window* window() const { return app->delegate->window(); }
    QLineEdit* field() const { return manager()->searchBar()->searchTextField()->lineEdit(); }
    TARNGLMapView* overlay() const { return container()->mapVC()->glMapView(); }

    // The window takes the keyboard: other tests on the display may hold it, and a click into
    // a field of a window without it gives the field no focus.
    void takeTheKeyboard()
    {
        if (!waitfor::windowActive(window()))
            QApplication::setActiveWindow(window());
    }

    // Escape, as the keyboard delivers it: to the view that has the focus, or to the window.
    void pressEscape()
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(
            focused && focused->window() == window() ? focused : static_cast<QWidget*>(window()), Qt::Key_Escape);
    }

    void backToTheBareMap()
    {
        if (manager()->searchActive())
            manager()->closeSearch({});
        if (container()->presentedViewController())
            container()->dismissViewController(false);
        QTRY_VERIFY(!container()->presentedViewController());
        container()->setToolbarsVisible(true, false);
    }

    // Where the results begin, and where the map screen's bar ends, in the window.
    void verifyTheResultsHangBelowTheBar(const QString& screenshot)
    {
        QTRY_VERIFY(manager()->searchActive());
        QTRY_VERIFY(manager()->searchVC() && manager()->searchVC()->isViewLoaded()
            && manager()->searchVC()->view()->isVisible());
        QTRY_COMPARE(manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        sv::NavigationBar* bar = container()->navigationController()->navigationBar();
        QTRY_VERIFY(bar->isVisible() && bar->y() == 0 && field()->isVisible());
        QVERIFY(window()->grab().save(screenshotPath(screenshot)));
        const int listTop = manager()->searchVC()->view()->mapTo(window(), QPoint(0, 0)).y();
        const int barBottom = bar->mapTo(window(), QPoint(0, bar->height())).y();
        QVERIFY2(listTop >= barBottom,
            qPrintable(QStringLiteral("the results begin at %1, the bar ends at %2").arg(listTop).arg(barBottom)));
    }

    // A flight of the service's timetable that no aircraft flies at the moment.
    QString aScheduledFlightNotInTheAir() const
    {
        QNetworkAccessManager network;
        const QUrl url(sv::ServiceConfiguration::shared().webAPIURL() + QStringLiteral("?r=historicSearch&term=BA"));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonArray flights
            = QJsonDocument::fromJson(reply->readAll()).object().value("payload").toObject().value("flights").toArray();
        for (const QJsonValue& value : flights) {
            const QString number = value.toObject().value("flightNo").toString();
            if (!value.toObject().contains("codeShare")
                && !TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(number))
                return number;
        }
        return {};
    }

    // Clicks the button with that title in `view`, where it is drawn.
    void clickTheButtonTitled(QWidget* view, const QString& title)
    {
        QAbstractButton* found = nullptr;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (button->text() == title && button->isVisible())
                found = button;
        QVERIFY(found);
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, found->mapTo(window(), found->rect().center()));
    }

    // The map screen at rest with no search open and every tool of its bar on show: the menu and
    // the camera view, and where the bar is wide the filters, playback, bookmarks and charts.
    void verifyTheBareMapWithItsTools(const QString& screenshot)
    {
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(screenshot)));
        QVERIFY(!manager()->searchActive());
        QVERIFY(!container()->presentedViewController());
        QVERIFY(QApplication::focusWidget() != field());
        QList<sv::BarButtonItem*> tools { container()->menuBarButtonItem(), container()->arBarButtonItem() };
        if (!phone)
            tools += { container()->filtersBarButtonItem(), container()->playbackBarButtonItem(),
                container()->bookmarksBarButtonItem(), container()->chartsBarButtonItem() };
        for (sv::BarButtonItem* tool : tools) {
            QVERIFY(tool && tool->customView());
            QVERIFY2(tool->customView()->isVisible() && !tool->customView()->visibleRegion().isEmpty(),
                qPrintable(tool->customView()->objectName()));
        }
        QVERIFY(!container()->searchCancelBarButtonItem()->widget()
            || !container()->searchCancelBarButtonItem()->widget()->isVisible());
    }

private slots:
    void initTestCase()
    {
        phone = qEnvironmentVariable("SKYVANE_TEST_IDIOM") == QLatin1String("phone");
        sv::Window::setForcedIdiom(phone ? sv::UserInterfaceIdiom::Phone : sv::UserInterfaceIdiom::Pad);
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
    }

    void cleanupTestCase()
    {
        app.reset();
        sv::Window::setForcedIdiom(std::nullopt);
    }

    // A click on the map hides the bars; the shortcut then brings the field back and the
    // results hang below it, instead of lying over the place of the hidden field.
    void theSearchShortcutOpensTheSearchBelowTheBarEvenWithTheBarsHidden()
    {
        backToTheBareMap();
        container()->setToolbarsVisible(false, false);
        QTRY_VERIFY(!field()->isVisible());
        QVERIFY(app->application->handleOutsideRequest(
            sv::OutsideRequest::shortcut(TARNAppDelegate::shortcutType(QStringLiteral("OpenSearch")))));
        verifyTheResultsHangBelowTheBar(QStringLiteral("search-by-shortcut-%1.png").arg(phone ? "phone" : "tablet"));
        QVERIFY(container()->toolbarsVisible());
    }

    void aClickIntoTheSearchFieldWhileTheMenuIsOpenOpensTheSearchWithWhatIsTyped()
    {
        if (phone)
            QSKIP("on a phone the menu covers the window, the search field with it");
        backToTheBareMap();
        takeTheKeyboard();
        QTest::mouseClick(container()->menuBarButtonItem()->customView(), Qt::LeftButton);
        QTRY_VERIFY(container()->presentedViewController());
        QTRY_COMPARE(
            container()->presentedViewController()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QTRY_VERIFY(field()->isVisible());

        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, {}, field()->mapTo(window(), field()->rect().center()));
        QTRY_VERIFY(manager()->searchActive());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field()));
        // Typed at once, while the menu goes and the results come.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BA"));
        QTRY_VERIFY(qobject_cast<SearchContainerViewController*>(container()->presentedViewController()));
        QCOMPARE(manager()->searchBar()->text(), QStringLiteral("BA"));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->searchVC()->results().searchTerm() == QLatin1String("BA")
                && manager()->searchVC()->showingResults(),
            kSearchTimeout);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field()));
        verifyTheResultsHangBelowTheBar(QStringLiteral("search-over-the-menu.png"));
    }

    // A popover, or on a phone the screen it becomes.
    void escapeClosesThePopoverInFront()
    {
        backToTheBareMap();
        QTest::mouseClick(container()->menuBarButtonItem()->customView(), Qt::LeftButton);
        QTRY_VERIFY(container()->presentedViewController());
        QTRY_COMPARE(
            container()->presentedViewController()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        pressEscape();
        QTRY_VERIFY(!container()->presentedViewController());

        // The search too, with the focus away from its field.
        manager()->openSearch();
        QTRY_COMPARE(manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        field()->clearFocus();
        pressEscape();
        QTRY_VERIFY(!manager()->searchActive());
        QTRY_VERIFY(!container()->presentedViewController());
    }

    // The alert over the bookmark screen goes first, as its Cancel; then the bookmarks.
    void escapeClosesTheAlertInFrontThenTheBookmarks()
    {
        backToTheBareMap();
        container()->showBookmarks(nullptr);
        sv::NavigationController* stack = nullptr;
        QTRY_VERIFY((stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController())));
        auto* list = qobject_cast<TARNBookmarksViewController*>(stack->topViewController());
        QVERIFY(list);
        QTRY_VERIFY(
            list->isViewLoaded() && list->addButton() && list->addButton()->isVisible() && !stack->isTransitioning());
        const int before = list->tableView()->numberOfRowsInSection(0);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        TARNBookmarksCreateViewController* screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<TARNBookmarksCreateViewController*>(stack->topViewController()))
            && !stack->isTransitioning());
        screen->navigationItem()->rightBarButtonItem()->trigger();
        sv::AlertController* alert = nullptr;
        QTRY_VERIFY((alert = qobject_cast<sv::AlertController*>(container()->frontmostPresentedViewController())));
        QTRY_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("escape-before-%1.png").arg(phone ? "phone" : "tablet"))));

        pressEscape();
        QTRY_VERIFY(container()->frontmostPresentedViewController() == stack);
        QCOMPARE(stack->topViewController(), screen);
        pressEscape();
        QTRY_VERIFY(!container()->presentedViewController());
        // Nothing was saved on the way.
        container()->showBookmarks(nullptr);
        QTRY_VERIFY((stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController())));
        list = qobject_cast<TARNBookmarksViewController*>(stack->topViewController());
        QVERIFY(list);
        QTRY_VERIFY(list->isViewLoaded() && list->tableView() && list->tableView()->isVisible());
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), before);
        backToTheBareMap();
    }

    // A link to a flight that is not in the air, its "Playback", and the previous flights closed
    // again, then the nearby aircraft opened by their shortcut and closed: each time the bare map
    // with every tool in its bar. The alert's clicked button held the keyboard; as the alert went
    // the keyboard used to go on to the search field, whose search then stayed open without its
    // results (the previous flights were being shown), the bar in its search layout. A map of
    // the other provider comes after the field in the window's order of views, as after a change
    // of provider in the settings: that is where the keyboard went on to the field.
    void closingThePreviousFlightsOfALinkedFlightLeavesTheBareMap()
    {
        backToTheBareMap();
        const MapProvider provider = container()->mapProvider();
        container()->loadMapWithProvider(
            provider == MapProvider::platform ? MapProvider::vectorKit : MapProvider::platform);
        QTRY_VERIFY(container()->mapVC()->view()->isVisible());
        takeTheKeyboard();
        const QString flight = aScheduledFlightNotInTheAir();
        QVERIFY2(!flight.isEmpty(), "the service offered no flight that is not in the air");

        sv::UserActivity link;
        link.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
        link.webpageURL = QUrl(sv::ServiceConfiguration::shared().websiteURL() + QStringLiteral("/flight/") + flight);
        QVERIFY(app->application->handleOutsideRequest(sv::OutsideRequest::userActivity(link)));
        sv::AlertController* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (alert = qobject_cast<sv::AlertController*>(container()->frontmostPresentedViewController())),
            kPollTimeout);
        QCOMPARE(alert->alertTitle(), QStringLiteral("Not currently tracked"));
        QTRY_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        clickTheButtonTitled(alert->view(), QStringLiteral("Playback"));

        TARNPreviousFlightsViewController* previous = nullptr;
        QTRY_VERIFY((previous = shownScreen<TARNPreviousFlightsViewController>(window()->rootViewController())));
        QVERIFY(waitfor::windowAtRest(window()));
        sv::BarButtonItem* close = previous->navigationItem()->leftBarButtonItem();
        QVERIFY(close && close->widget() && close->widget()->isVisible());
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
            close->widget()->mapTo(window(), close->widget()->rect().center()));
        QTRY_VERIFY(!container()->presentedViewController());
        verifyTheBareMapWithItsTools(QStringLiteral("previous-flights-closed-%1.png").arg(phone ? "phone" : "tablet"));

        QVERIFY(app->application->handleOutsideRequest(
            sv::OutsideRequest::shortcut(TARNAppDelegate::shortcutType(QStringLiteral("OpenNearbyPlanes")))));
        QTRY_VERIFY(shownScreen<AircraftListViewController>(window()->rootViewController()));
        QVERIFY(waitfor::windowAtRest(window()));
        pressEscape();
        QTRY_VERIFY(!container()->presentedViewController());
        verifyTheBareMapWithItsTools(QStringLiteral("nearby-closed-%1.png").arg(phone ? "phone" : "tablet"));

        container()->loadMapWithProvider(provider);
    }

    // The detail pane goes as a click on the empty map makes it go: the selection with it.
    void escapeClosesTheDetailPane()
    {
        backToTheBareMap();
        TARNPlanePtr plane;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
                    for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane")))
                        if (!plane)
                            plane = std::static_pointer_cast<TARNPlane>(marker);
                });
                return plane != nullptr;
            }(),
            kPollTimeout);
        overlay()->selectAnnotation(plane);
        QTRY_VERIFY(container()->detailPresentationVC());
        QTRY_COMPARE(
            container()->detailPresentationVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        pressEscape();
        QTRY_VERIFY(!overlay()->selectedAnnotation());
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), 5000);
        QTRY_VERIFY(!container()->presentedViewController());
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication application(argc, argv);
    TestKeyboardAndPopovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardandpopovers.moc"
