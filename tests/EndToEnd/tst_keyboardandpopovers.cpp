#include "AppHarness.h"
#include "OnScreen.h"
#include "ScreenWalk.h"
#include "WaitForScreens.h"
#include "WebEngineTestMain.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAuthCreateAccountView.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNCategoryInputView.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>

namespace {
constexpr int kPollTimeout = 60000;
constexpr int kSearchTimeout = 20000;
} // namespace

// The desktop's keyboard and pointer habits as they meet the map screen's popovers, sheets, pane
// and alerts, once per idiom (SKYVANE_TEST_IDIOM): the search shortcut opens the search as a
// click into its field does, a click into the field while another popover is open opens the
// search with what is typed, Escape closes what is in front, one layer a press, the screens
// the menu opens on its own stack lead back to it, and a screen that goes leaves the keyboard
// to nobody rather than to the search field.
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

    // The view of our window that holds the keyboard. A window another test program shows may
    // have taken the keyboard from ours meanwhile: it is taken back first, which gives it again
    // to the view that last held it in our window.
    QWidget* keyboardHolder()
    {
        takeTheKeyboard();
        return QApplication::focusWidget();
    }

    // Escape, as the keyboard delivers it: to the view that has the focus, or to the window.
    void pressEscape()
    {
        QWidget* focused = keyboardHolder();
        QTest::keyClick(
            focused && focused->window() == window() ? focused : static_cast<QWidget*>(window()), Qt::Key_Escape);
    }

    // The menu, opened with the map's menu button, at rest.
    TARNMenuViewController* openTheMenu()
    {
        backToTheBareMap();
        QTest::mouseClick(container()->menuBarButtonItem()->customView(), Qt::LeftButton);
        TARNMenuViewController* menu = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            auto* stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
            menu = stack ? qobject_cast<TARNMenuViewController*>(stack->topViewController()) : nullptr;
            return menu && stack->appearanceState() == sv::ViewController::AppearanceState::Appeared;
        });
        return shown ? menu : nullptr;
    }

    void backToTheBareMap()
    {
        // A click into the field while another program's window had the keyboard left the field
        // the window's focus without beginning a search: with the keyboard back, the search
        // begins and is closed with the rest.
        takeTheKeyboard();
        if (manager()->searchActive())
            manager()->closeSearch({});
        if (container()->presentedViewController())
            container()->dismissViewController(false);
        WAITFOR_VERIFY(!container()->presentedViewController());
        container()->setToolbarsVisible(true, false);
        // The field gave up the keyboard with its search: kept as the window's focus, it would
        // open a search nobody asked for whenever the window came forward.
        QVERIFY2(window()->focusWidget() != field(), "the search field keeps the window's focus");
        QVERIFY(!manager()->searchActive());
    }

    // Where the results begin, and where the map screen's bar ends, in the window.
    void verifyTheResultsHangBelowTheBar(const QString& screenshot)
    {
        WAITFOR_VERIFY(manager()->searchActive());
        WAITFOR_VERIFY(manager()->searchVC() && manager()->searchVC()->isViewLoaded()
            && manager()->searchVC()->view()->isVisible());
        WAITFOR_COMPARE(
            manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        sv::NavigationBar* bar = container()->navigationController()->navigationBar();
        WAITFOR_VERIFY(bar->isVisible() && bar->y() == 0 && field()->isVisible());
        QVERIFY(window()->grab().save(screenshotPath(screenshot)));
        const int listTop = manager()->searchVC()->view()->mapTo(window(), QPoint(0, 0)).y();
        const int barBottom = bar->mapTo(window(), QPoint(0, bar->height())).y();
        QVERIFY2(listTop >= barBottom,
            qPrintable(QStringLiteral("the results begin at %1, the bar ends at %2").arg(listTop).arg(barBottom)));
    }

    // The widget a click at the middle of `part` reaches.
    QWidget* clickedAt(QWidget* part) const { return window()->childAt(part->mapTo(window(), part->rect().center())); }

    // The bar of a screen in front is its own: drawn as it draws itself, with its back button
    // and title taking their clicks, whatever lies under it.
    void verifyTheBarIsOwnedBy(sv::NavigationController* stack, const QString& screenshot)
    {
        QVERIFY(waitfor::windowAtRest(window()));
        sv::NavigationBar* bar = stack->navigationBar();
        WAITFOR_VERIFY(bar->isVisible() && bar->backButton() && bar->backButton()->isVisible());
        const bool shown = onscreen::shownAsDrawn(bar);
        QVERIFY(onscreen::capture(window()).save(screenshotPath(screenshot)));
        QVERIFY2(shown, "the display shows something else over the screen's bar");
        for (QWidget* part : { bar->backButton(), static_cast<QWidget*>(bar->titleLabel()) }) {
            QWidget* hit = clickedAt(part);
            QVERIFY2(hit && (hit == bar || bar->isAncestorOf(hit)),
                qPrintable(QStringLiteral("a click on the bar's %1 reaches %2")
                               .arg(part->objectName(), hit ? hit->objectName() : QStringLiteral("nothing"))));
        }
        // A click where the map's search field lies under the bar opens no search.
        QVERIFY2(!manager()->searchActive(), "the search opened before the click");
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, bar->mapTo(window(), bar->rect().center()));
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(!manager()->searchActive());
        QVERIFY(keyboardHolder() != field());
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

    // Clicks the widget where it is drawn, through the window, as the pointer does.
    void clickThroughTheWindow(QWidget* widget)
    {
        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window(), widget->rect().center()));
    }

    // Types as the keyboard does: to the window, which hands the keys to the view that holds it.
    void typeIntoTheWindow(const QByteArray& text)
    {
        for (const char letter : text) {
            takeTheKeyboard();
            QTest::keyClick(window()->windowHandle(), letter);
        }
    }

    // The bookmarks, in the tablet's popover or the phone's screen, at rest.
    TARNBookmarksViewController* openTheBookmarks()
    {
        backToTheBareMap();
        container()->showBookmarks(nullptr);
        sv::NavigationController* stack = nullptr;
        TARNBookmarksViewController* list = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
            list = stack ? qobject_cast<TARNBookmarksViewController*>(stack->topViewController()) : nullptr;
            return list && list->isViewLoaded() && list->addButton() && list->addButton()->isVisible()
                && !stack->isTransitioning()
                && stack->appearanceState() == sv::ViewController::AppearanceState::Appeared;
        });
        return shown && waitfor::windowAtRest(window()) ? list : nullptr;
    }

    // The map screen at rest with no search open and every tool of its bar on show: the menu and
    // the camera view, and where the bar is wide the filters, playback, bookmarks and charts.
    void verifyTheBareMapWithItsTools(const QString& screenshot)
    {
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(screenshot)));
        QVERIFY(!manager()->searchActive());
        QVERIFY(!container()->presentedViewController());
        QVERIFY(keyboardHolder() != field());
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
        // No position source: neither a configured one nor GeoClue on a system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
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
        // Every web page and its web engine objects go before the application does.
        backToTheBareMap();
        WAITFOR_VERIFY(window()->findChildren<QWebEngineView*>().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sv::Window::setForcedIdiom(std::nullopt);
    }

    // A click on the map hides the bars; the shortcut then brings the field back and the
    // results hang below it, instead of lying over the place of the hidden field.
    void theSearchShortcutOpensTheSearchBelowTheBarEvenWithTheBarsHidden()
    {
        backToTheBareMap();
        container()->setToolbarsVisible(false, false);
        WAITFOR_VERIFY(!field()->isVisible());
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
        WAITFOR_VERIFY(container()->presentedViewController());
        WAITFOR_COMPARE(
            container()->presentedViewController()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        WAITFOR_VERIFY(field()->isVisible());

        takeTheKeyboard();
        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, {}, field()->mapTo(window(), field()->rect().center()));
        WAITFOR_VERIFY(manager()->searchActive());
        WAITFOR_COMPARE(keyboardHolder(), static_cast<QWidget*>(field()));
        // Typed at once, while the menu goes and the results come.
        QTest::keyClicks(field(), QStringLiteral("BA"));
        WAITFOR_VERIFY(qobject_cast<SearchContainerViewController*>(container()->presentedViewController()));
        QCOMPARE(manager()->searchBar()->text(), QStringLiteral("BA"));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->searchVC()->results().searchTerm() == QLatin1String("BA")
                && manager()->searchVC()->showingResults(),
            kSearchTimeout);
        WAITFOR_COMPARE(keyboardHolder(), static_cast<QWidget*>(field()));
        verifyTheResultsHangBelowTheBar(QStringLiteral("search-over-the-menu.png"));
    }

    // The settings that a refusal's "Open Settings" asks for hang from the menu button, below the
    // map screen's bar, and own their bar too.
    void theSettingsOpenedFromOutsideTheBarOwnTheirBar()
    {
        backToTheBareMap();
        takeTheKeyboard();
        app->delegate->applicationOpenSettings();
        sv::NavigationController* stack = nullptr;
        WAITFOR_VERIFY((stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController())));
        TARNSettingsViewController* settings = nullptr;
        WAITFOR_VERIFY((settings = qobject_cast<TARNSettingsViewController*>(stack->topViewController())));
        WAITFOR_COMPARE(stack->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        // They open on the permissions, which the refusal sent the user to give.
        WAITFOR_VERIFY2(settings->tableView()->indexPathsForVisibleRows().contains(
                            sv::IndexPath(TARNSettingsViewController::kPermissionsSection, 0)),
            "the permissions are out of sight");
        sv::NavigationBar* mapBar = container()->navigationController()->navigationBar();
        const int screenTop = stack->view()->mapTo(window(), QPoint(0, 0)).y();
        if (!phone)
            QVERIFY2(screenTop >= mapBar->mapTo(window(), QPoint(0, mapBar->height())).y(),
                qPrintable(QStringLiteral("the settings begin at %1, under the map screen's bar").arg(screenTop)));
        sv::NavigationBar* bar = stack->navigationBar();
        QVERIFY(onscreen::shownAsDrawn(bar));
        QWidget* hit = clickedAt(bar->titleLabel());
        QVERIFY2(hit && (hit == bar || bar->isAncestorOf(hit)), "a click on the settings' title goes elsewhere");
        backToTheBareMap();
    }

    // The field keeps its width while it is edited, empty or not, and is drawn where it is; on a
    // phone the bar offers Cancel in place of the buttons, and Cancel leaves the search.
    void theSearchFieldKeepsItsWidthAndOffersCancel()
    {
        backToTheBareMap();
        takeTheKeyboard();
        SearchBar* searchBar = manager()->searchBar();
        sv::NavigationBar* bar = container()->navigationController()->navigationBar();
        QVERIFY(waitfor::windowAtRest(window()));
        const int restingWidth = searchBar->width();
        takeTheKeyboard();
        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, {}, field()->mapTo(window(), field()->rect().center()));
        WAITFOR_VERIFY(manager()->searchActive());
        WAITFOR_COMPARE(
            manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        const auto verifyTheBar = [&](const QString& screenshot) {
            QVERIFY2(searchBar->width() >= restingWidth - 16,
                qPrintable(
                    QStringLiteral("the field is %1 wide, %2 at rest").arg(searchBar->width()).arg(restingWidth)));
            const bool shown = onscreen::shownAsDrawn(bar);
            QVERIFY(onscreen::capture(window()).save(screenshotPath(screenshot)));
            QVERIFY2(shown, "the display does not show the bar as it draws itself");
            if (!phone)
                return;
            QWidget* cancel = container()->searchCancelBarButtonItem()->widget();
            QVERIFY(cancel->isVisible());
            QVERIFY(cancel->mapTo(window(), QPoint(0, 0)).x()
                >= searchBar->mapTo(window(), QPoint(searchBar->width(), 0)).x());
            QCOMPARE(clickedAt(cancel), cancel);
        };
        verifyTheBar(QStringLiteral("search-editing-empty-%1.png").arg(phone ? "phone" : "tablet"));
        // The results stand on their own ground, not over the map.
        QVERIFY2(onscreen::shownAsDrawn(manager()->searchVC()->view()), "the map shows through the results");
        QTest::keyClicks(field(), QStringLiteral("BA"));
        QTRY_VERIFY_WITH_TIMEOUT(manager()->searchVC() && manager()->searchVC()->showingResults(), kSearchTimeout);
        verifyTheBar(QStringLiteral("search-editing-typed-%1.png").arg(phone ? "phone" : "tablet"));
        if (phone) {
            QWidget* cancel = container()->searchCancelBarButtonItem()->widget();
            QTest::mouseClick(
                window()->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(window(), cancel->rect().center()));
            WAITFOR_VERIFY(!manager()->searchActive());
            WAITFOR_VERIFY(!container()->presentedViewController());
            QVERIFY(container()->menuBarButtonItem()->widget()->isVisible());
        }
        backToTheBareMap();
    }

    // A popover, or on a phone the screen it becomes.
    void escapeClosesThePopoverInFront()
    {
        backToTheBareMap();
        QTest::mouseClick(container()->menuBarButtonItem()->customView(), Qt::LeftButton);
        WAITFOR_VERIFY(container()->presentedViewController());
        WAITFOR_COMPARE(
            container()->presentedViewController()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        pressEscape();
        WAITFOR_VERIFY(!container()->presentedViewController());

        // The search too, with the focus away from its field.
        manager()->openSearch();
        WAITFOR_COMPARE(
            manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        field()->clearFocus();
        pressEscape();
        WAITFOR_VERIFY(!manager()->searchActive());
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    // The alert over the bookmark screen goes first, as its Cancel; then the bookmarks.
    void escapeClosesTheAlertInFrontThenTheBookmarks()
    {
        backToTheBareMap();
        container()->showBookmarks(nullptr);
        sv::NavigationController* stack = nullptr;
        WAITFOR_VERIFY((stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController())));
        auto* list = qobject_cast<TARNBookmarksViewController*>(stack->topViewController());
        QVERIFY(list);
        WAITFOR_VERIFY(
            list->isViewLoaded() && list->addButton() && list->addButton()->isVisible() && !stack->isTransitioning());
        const int before = list->tableView()->numberOfRowsInSection(0);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        TARNBookmarksCreateViewController* screen = nullptr;
        WAITFOR_VERIFY((screen = qobject_cast<TARNBookmarksCreateViewController*>(stack->topViewController()))
            && !stack->isTransitioning());
        screen->navigationItem()->rightBarButtonItem()->trigger();
        sv::AlertController* alert = nullptr;
        WAITFOR_VERIFY((alert = qobject_cast<sv::AlertController*>(container()->frontmostPresentedViewController())));
        WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("escape-before-%1.png").arg(phone ? "phone" : "tablet"))));

        pressEscape();
        WAITFOR_VERIFY(container()->frontmostPresentedViewController() == stack);
        QCOMPARE(stack->topViewController(), screen);
        pressEscape();
        WAITFOR_VERIFY(!container()->presentedViewController());
        // Nothing was saved on the way.
        container()->showBookmarks(nullptr);
        WAITFOR_VERIFY((stack = qobject_cast<sv::NavigationController*>(container()->presentedViewController())));
        list = qobject_cast<TARNBookmarksViewController*>(stack->topViewController());
        QVERIFY(list);
        WAITFOR_VERIFY(list->isViewLoaded() && list->tableView() && list->tableView()->isVisible());
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), before);
        backToTheBareMap();
    }

    // Help is a sheet over the menu: Escape closes the sheet, then the menu; also while one of
    // its pages has been clicked into, whose engine would otherwise keep the key.
    void escapeClosesTheHelpSheetThenTheMenu()
    {
        takeTheKeyboard();
        TARNMenuViewController* menu = openTheMenu();
        QVERIFY(menu);
        sv::ViewController* menuStack = container()->presentedViewController();
        QVERIFY(clickMenuRow(menu, TARNMenuViewController::Item::Help));
        sv::NavigationController* sheet = nullptr;
        WAITFOR_VERIFY((sheet = qobject_cast<sv::NavigationController*>(menu->presentedViewController()))
            && qobject_cast<TARNHelpViewController*>(sheet->topViewController()));
        auto* help = qobject_cast<TARNHelpViewController*>(sheet->topViewController());
        WAITFOR_COMPARE(sheet->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QTRY_VERIFY_WITH_TIMEOUT(help->tableView()->numberOfSections() > 0, kSearchTimeout);
        sv::TableViewCell* first = nullptr;
        WAITFOR_VERIFY((first = help->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0))) && first->isVisible());
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, first->height() / 2));
        TARNWebViewController* page = nullptr;
        WAITFOR_VERIFY(
            (page = qobject_cast<TARNWebViewController*>(sheet->topViewController())) && !sheet->isTransitioning());
        QWebEngineView* web = page->webView();
        QTRY_VERIFY_WITH_TIMEOUT(
            !web->page()->isLoading() && web->url().toString().endsWith(QStringLiteral(".html")), kSearchTimeout);
        // A click into the page gives it the keyboard.
        WAITFOR_VERIFY(web->focusProxy());
        takeTheKeyboard();
        QTest::mouseClick(web->focusProxy(), Qt::LeftButton, {}, QPoint(web->width() - 4, web->height() - 4));
        WAITFOR_VERIFY(keyboardHolder() && web->isAncestorOf(keyboardHolder()));
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("escape-help-%1.png").arg(phone ? "phone" : "tablet"))));

        pressEscape();
        WAITFOR_VERIFY(!menu->presentedViewController());
        QCOMPARE(container()->presentedViewController(), menuStack);
        pressEscape();
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    // The filters, the alerts and the settings come onto the menu's own stack: each has a
    // "‹ Menu" button that leads back to it. On a phone the menu and what it opens fill the window.
    void theMenusScreensLeadBackToTheMenu_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("screenClass");
        QTest::newRow("filters") << int(TARNMenuViewController::Item::Filters)
                                 << QByteArray(FilterViewController::staticMetaObject.className());
        QTest::newRow("alerts") << int(TARNMenuViewController::Item::Alerts)
                                << QByteArray(TARNAlertViewController::staticMetaObject.className());
        QTest::newRow("settings") << int(TARNMenuViewController::Item::Settings)
                                  << QByteArray(TARNSettingsViewController::staticMetaObject.className());
    }
    void theMenusScreensLeadBackToTheMenu()
    {
        QFETCH(int, item);
        QFETCH(QByteArray, screenClass);
        TARNMenuViewController* menu = openTheMenu();
        QVERIFY(menu);
        // A screen that closed the menu to open elsewhere would take the menu's stack with it.
        QPointer<sv::NavigationController> stack = menu->navigationController();
        QVERIFY(clickMenuRow(menu, TARNMenuViewController::Item(item)));
        sv::ViewController* screen = nullptr;
        WAITFOR_VERIFY(stack && (screen = stack->topViewController()) != menu && !stack->isTransitioning()
            && screen->appearanceState() == sv::ViewController::AppearanceState::Appeared);
        QCOMPARE(container()->presentedViewController(), stack);
        QVERIFY2(screen->inherits(screenClass.constData()), screen->metaObject()->className());
        QVERIFY(waitfor::windowAtRest(window()));
        auto* back = qobject_cast<QAbstractButton*>(stack->navigationBar()->backButton());
        QVERIFY(back);
        QCOMPARE(back->text(), QStringLiteral("‹ Menu"));
        QVERIFY(back->isVisible());
        // The screen owns its bar: the map's search field neither shows through it nor takes
        // its clicks, on a phone where the screen covers the window and on a tablet alike.
        verifyTheBarIsOwnedBy(
            stack, QStringLiteral("menu-pushed-%1-%2.png").arg(QTest::currentDataTag(), phone ? "phone" : "tablet"));
        const QImage picture = window()->grab().toImage();
        QVERIFY(picture.save(screenshotPath(
            QStringLiteral("menu-back-%1-%2.png").arg(QTest::currentDataTag(), phone ? "phone" : "tablet"))));
        if (phone) {
            QCOMPARE(QRect(stack->view()->mapTo(window(), QPoint(0, 0)), stack->view()->size()), window()->rect());
        } else {
            // Its title, in the bar's tint, stands out from the bar.
            const QRect area(back->mapTo(window(), QPoint(0, 0)), back->size());
            const int bar = qGray(picture.pixel(area.topLeft()));
            int inked = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    inked += std::abs(qGray(picture.pixel(x, y)) - bar) > 60 ? 1 : 0;
            QVERIFY2(inked >= 20, qPrintable(QString::number(inked)));
        }

        QTest::mouseClick(back, Qt::LeftButton);
        WAITFOR_VERIFY(stack->topViewController() == menu && !stack->isTransitioning());
        WAITFOR_COMPARE(menu->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY2(
            onscreen::shownAsDrawn(stack->navigationBar()), "the display shows something else over the menu's bar");
        backToTheBareMap();
    }

    // The alert editor, opened from the menu's alert list: in the tablet's popover as in the
    // phone's window its value field shows every category's placeholder whole (the popover cut
    // "Enter part or full airline code" short beside the drop-down), and its rows keep to the
    // top of the page rather than spreading over it while the map is hidden.
    void theAlertEditorShowsEveryPlaceholderWholeWithItsRowsAtTheTop()
    {
        backToTheBareMap();
        TARNAlertCreateViewController* editor
            = openNewAlertEditor(container(), window()->rootViewController(), nullptr);
        QVERIFY(editor);
        WAITFOR_COMPARE(editor->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("alert-editor-%1.png").arg(phone ? "phone" : "tablet"))));
        QLineEdit* edit = editor->alertTextField()->lineEdit();
        TARNCategoryInputView* dropDown = editor->categoryInputView();
        for (int index = 0; index < TARNAlertCreateViewController::categories().size(); ++index) {
            // As the drop-down's picker chooses.
            dropDown->setSelectedIndex(index);
            editor->categoryInputViewDidSelectOption(*dropDown, index);
            QVERIFY(waitfor::windowAtRest(window()));
            const QString placeholder = edit->placeholderText();
            QVERIFY(!placeholder.isEmpty());
            // A line edit keeps 2 pixels at either end of its text and elides what is wider.
            const int room = edit->contentsRect().width() - 4;
            QVERIFY2(QFontMetrics(edit->font()).horizontalAdvance(placeholder) <= room,
                qPrintable(QStringLiteral("\"%1\" in %2 pixels").arg(placeholder).arg(room)));
            QVERIFY(editor->view()->rect().contains(
                QRect(dropDown->mapTo(editor->view(), QPoint(0, 0)), dropDown->size())));
        }
        QWidget* segments = editor->mapSegmentedControl();
        const int segmentsBottom = segments->mapTo(editor->view(), QPoint(0, segments->height())).y();
        QVERIFY2(segmentsBottom < editor->view()->height() / 2,
            qPrintable(QStringLiteral("the rows end at %1 of %2").arg(segmentsBottom).arg(editor->view()->height())));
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
        WAITFOR_VERIFY(container()->mapVC()->view()->isVisible());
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
        WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        clickTheButtonTitled(alert->view(), QStringLiteral("Playback"));

        TARNPreviousFlightsViewController* previous = nullptr;
        WAITFOR_VERIFY((previous = shownScreen<TARNPreviousFlightsViewController>(window()->rootViewController())));
        QVERIFY(waitfor::windowAtRest(window()));
        sv::BarButtonItem* close = previous->navigationItem()->leftBarButtonItem();
        QVERIFY(close && close->widget() && close->widget()->isVisible());
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
            close->widget()->mapTo(window(), close->widget()->rect().center()));
        WAITFOR_VERIFY(!container()->presentedViewController());
        verifyTheBareMapWithItsTools(QStringLiteral("previous-flights-closed-%1.png").arg(phone ? "phone" : "tablet"));

        QVERIFY(app->application->handleOutsideRequest(
            sv::OutsideRequest::shortcut(TARNAppDelegate::shortcutType(QStringLiteral("OpenNearbyPlanes")))));
        AircraftListViewController* nearby = nullptr;
        WAITFOR_VERIFY((nearby = shownScreen<AircraftListViewController>(window()->rootViewController())));
        // The list asks for the position once it has the aircraft; there is none here, and the
        // location's alert comes in front of the list as it ends loading. Escape closes that
        // first, then the list.
        sv::AlertController* locationAlert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (locationAlert = qobject_cast<sv::AlertController*>(nearby->presentedViewController())), kPollTimeout);
        QCOMPARE(locationAlert->alertTitle(), QStringLiteral("Unable to determine location"));
        WAITFOR_COMPARE(locationAlert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        pressEscape();
        WAITFOR_VERIFY(!nearby->presentedViewController());
        QVERIFY(container()->presentedViewController() && nearby->view()->isVisible());
        QVERIFY(waitfor::windowAtRest(window()));
        pressEscape();
        WAITFOR_VERIFY(!container()->presentedViewController());
        verifyTheBareMapWithItsTools(QStringLiteral("nearby-closed-%1.png").arg(phone ? "phone" : "tablet"));

        container()->loadMapWithProvider(provider);
    }

    // A prompt for a name takes the keyboard as it shows: what is typed at once, without a click
    // into its field, lands there. The filter's name and the bookmark's, each reached by clicks.
    void aNamePromptTakesWhatIsTypedAtOnce_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("filter") << QStringLiteral("filter");
        QTest::newRow("bookmark") << QStringLiteral("bookmark");
    }
    void aNamePromptTakesWhatIsTypedAtOnce()
    {
        QFETCH(QString, prompt);
        takeTheKeyboard();
        sv::ViewController* editor = nullptr;
        if (prompt == QLatin1String("filter")) {
            TARNMenuViewController* menu = openTheMenu();
            QVERIFY(menu);
            QPointer<sv::NavigationController> stack = menu->navigationController();
            QVERIFY(clickMenuRow(menu, TARNMenuViewController::Item::Filters));
            FilterViewController* filters = nullptr;
            WAITFOR_VERIFY(stack && (filters = qobject_cast<FilterViewController*>(stack->topViewController()))
                && !stack->isTransitioning() && filters->addButton() && filters->addButton()->isVisible());
            QVERIFY(waitfor::windowAtRest(window()));
            clickThroughTheWindow(filters->addButton());
            WAITFOR_VERIFY(stack && (editor = qobject_cast<FilterCreateViewController*>(stack->topViewController()))
                && !stack->isTransitioning());
        } else {
            TARNBookmarksViewController* list = openTheBookmarks();
            QVERIFY(list);
            sv::NavigationController* stack = list->navigationController();
            clickThroughTheWindow(list->addButton());
            WAITFOR_VERIFY((editor = qobject_cast<TARNBookmarksCreateViewController*>(stack->topViewController()))
                && !stack->isTransitioning());
        }
        QVERIFY(waitfor::windowAtRest(window()));
        sv::BarButtonItem* save = editor->navigationItem()->rightBarButtonItem();
        QVERIFY(save && save->widget() && save->widget()->isVisible());
        clickThroughTheWindow(save->widget());
        // The editor, or the stack it is in, presents the prompt.
        const auto shownPrompt = [editor] {
            sv::ViewController* shown = editor->presentedViewController();
            if (!shown && editor->navigationController())
                shown = editor->navigationController()->presentedViewController();
            return qobject_cast<sv::AlertController*>(shown);
        };
        sv::AlertController* alert = nullptr;
        WAITFOR_VERIFY(
            (alert = shownPrompt()) && alert->textFields().size() == 1 && alert->textFields().first()->isVisible());
        // Typed as soon as the prompt is there, while it is still fading in.
        QLineEdit* name = alert->textFields().first()->lineEdit();
        const QString given = name->text();
        typeIntoTheWindow("Gulls");
        QCOMPARE(name->text(), given + QStringLiteral("Gulls"));
        WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("name-prompt-%1-%2.png").arg(prompt, phone ? "phone" : "tablet"))));
        QCOMPARE(keyboardHolder(), static_cast<QWidget*>(name));
        // Nothing is saved: the prompt's Cancel, then the rest.
        pressEscape();
        WAITFOR_VERIFY(!shownPrompt());
        backToTheBareMap();
    }

    // Tab and Shift+Tab move the keyboard round the views of the popover (on a phone, the screen)
    // in front; it used to leave the bookmarks for the map's search field, whose search then took
    // the popover's place.
    void tabMovesWithinTheBookmarks()
    {
        TARNBookmarksViewController* list = openTheBookmarks();
        QVERIFY(list);
        sv::ViewController* bookmarks = container()->presentedViewController();
        QWidget* screen = bookmarks->view();
        for (const Qt::KeyboardModifiers modifiers :
            { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
            QSet<QWidget*> visited;
            for (int press = 0; press < 12; ++press) {
                takeTheKeyboard();
                QTest::keyClick(window()->windowHandle(), Qt::Key_Tab, modifiers);
                QVERIFY(waitfor::mainQueueDrained());
                QWidget* holder = keyboardHolder();
                QVERIFY2(holder && screen->isAncestorOf(holder),
                    qPrintable(QStringLiteral("press %1 gave the keyboard to %2")
                                   .arg(press)
                                   .arg(holder ? holder->objectName() + QLatin1Char(' ')
                                               + QString::fromLatin1(holder->metaObject()->className())
                                               : QStringLiteral("nobody"))));
                visited.insert(holder);
            }
            QVERIFY2(visited.size() > 1, "the keyboard did not move");
            QVERIFY(!manager()->searchActive());
            QCOMPARE(container()->presentedViewController(), bookmarks);
        }
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("bookmarks-tab-%1.png").arg(phone ? "phone" : "tablet"))));
        backToTheBareMap();
    }

    // The pane of an aircraft on the map, come to rest: open beside the map on a tablet, a strip
    // over its foot on a phone.
    DetailPresentationViewController* openThePaneOfAnAircraft()
    {
        backToTheBareMap();
        TARNPlanePtr plane;
        const bool found = QTest::qWaitFor(
            [&] {
                TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
                    for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane")))
                        if (!plane)
                            plane = std::static_pointer_cast<TARNPlane>(marker);
                });
                return plane != nullptr;
            },
            kPollTimeout);
        if (!found)
            return nullptr;
        overlay()->selectAnnotation(plane);
        DetailPresentationViewController* pane = nullptr;
        const PaneState resting = phone ? PaneState::Preview : PaneState::Open;
        // The map screen's bar slides away as the aircraft is chosen: until it has gone, its
        // search field is still within the keyboard's reach.
        const sv::NavigationBar* bar = container()->navigationController()->navigationBar();
        const bool settled = QTest::qWaitFor([&] {
            pane = qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
            return pane && pane->appearanceState() == sv::ViewController::AppearanceState::Appeared
                && pane->currentState() == resting && !pane->paneIsMoving() && !bar->isVisible();
        });
        return settled && waitfor::windowAtRest(window()) ? pane : nullptr;
    }

    // Moves the aircraft's pane by the button on its bar, and waits for it to rest there.
    bool movePaneByItsButton(DetailPresentationViewController* pane, PaneState to)
    {
        QTest::mouseClick(pane->tabBarView()->collapseButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return pane->currentState() == to && !pane->paneIsMoving(); })
            && waitfor::windowAtRest(window());
    }

    // Opens or closes the extended live data in the aircraft's pane as the user does. A phone's
    // pane is opened whole for it by its button and brought back to its preview after.
    bool showExtendedLiveDataInThePane(DetailPresentationViewController* pane, bool shown)
    {
        auto* content = dynamic_cast<PlaneDetailViewController*>(pane->contentViewController());
        if (!content || !QTest::qWaitFor([&] { return !content->loading(); }, kPollTimeout))
            return false;
        if (phone && !movePaneByItsButton(pane, PaneState::Open))
            return false;
        if (!showExtendedLiveData(*content, shown))
            return false;
        return phone ? movePaneByItsButton(pane, PaneState::Preview) : waitfor::windowAtRest(window());
    }

    // Beside the pane the map stays in use, as a click there shows: Tab and Shift+Tab from the
    // pane's first control reach it, and the keyboard then zooms it while the pane stays. Both
    // used to go round the pane's controls alone, the map out of the keyboard's reach until
    // Escape closed the pane. A reply of the detail's poll, which builds the list's rows anew,
    // sent the keyboard back to the pane's first view whenever it held a row: with the extended
    // live data opened (which the pane remembers for every later aircraft), the rows were more
    // than the presses between two replies, and Tab went round the pane's first views alone.
    void tabReachesTheMapBesideTheDetailPane_data()
    {
        QTest::addColumn<bool>("extendedLiveData");
        QTest::newRow("extended live data closed") << false;
        QTest::newRow("extended live data opened") << true;
    }
    void tabReachesTheMapBesideTheDetailPane()
    {
        QFETCH(bool, extendedLiveData);
        DetailPresentationViewController* pane = openThePaneOfAnAircraft();
        QVERIFY(pane);
        auto* content = dynamic_cast<PlaneDetailViewController*>(pane->contentViewController());
        QVERIFY(content);
        if (extendedLiveData)
            QVERIFY(showExtendedLiveDataInThePane(pane, true));
        sv::MapView* map = container()->mapVC()->mapView();
        QVERIFY(map);
        for (const Qt::KeyboardModifiers modifiers :
            { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
            // From nobody, Tab goes into the pane first.
            takeTheKeyboard();
            window()->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
            QWidget* holder = keyboardHolder();
            QVERIFY2(holder && pane->view()->isAncestorOf(holder), "Tab did not go into the pane");
            bool reached = false;
            for (int press = 0; press < 40 && !reached; ++press) {
                takeTheKeyboard();
                QTest::keyClick(window()->windowHandle(), Qt::Key_Tab, modifiers);
                QVERIFY(waitfor::mainQueueDrained());
                // The detail's poll is answered between the presses, as it comes wherever the
                // keyboard is: the list builds its rows anew, and the keyboard stays put.
                QWidget* pressed = keyboardHolder();
                content->performDeltaPoll();
                QVERIFY(waitfor::repliesTakenUp(pane->detailNetworkQueue()));
                holder = keyboardHolder();
                QCOMPARE(holder, pressed);
                QVERIFY2(holder && (pane->view()->isAncestorOf(holder) || container()->view()->isAncestorOf(holder)),
                    qPrintable(QStringLiteral("press %1 gave the keyboard to %2")
                                   .arg(press)
                                   .arg(holder ? holder->objectName() : QStringLiteral("nobody"))));
                reached = holder == map;
            }
            QVERIFY2(
                reached, modifiers == Qt::NoModifier ? "Tab never reached the map" : "Shift+Tab never reached the map");
            QVERIFY(!manager()->searchActive());
            QCOMPARE(container()->presentedViewController(), pane);
        }
        const double zoom = map->zoomLevel();
        takeTheKeyboard();
        QTest::keyClick(window()->windowHandle(), Qt::Key_Plus);
        WAITFOR_VERIFY(map->zoomLevel() > zoom);
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("pane-tab-to-map%1-%2.png")
                               .arg(extendedLiveData ? "-extended" : "", phone ? "phone" : "tablet"))));
        QCOMPARE(container()->presentedViewController(), pane);
        if (extendedLiveData)
            QVERIFY(showExtendedLiveDataInThePane(pane, false));
        pressEscape();
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    // A screen with a field of its own takes what is typed as it comes, while it still slides in,
    // without a click into the field first: the new bookmark's name, the new account's address,
    // the new alert's value. On a phone what was typed went nowhere, also after a wait; the
    // alert's value field took the keyboard only once the screen was in.
    void aScreenWithAFieldTakesWhatIsTypedAsItComes_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("new bookmark") << QStringLiteral("bookmark");
        QTest::newRow("new account") << QStringLiteral("account");
        QTest::newRow("new alert") << QStringLiteral("alert");
    }
    void aScreenWithAFieldTakesWhatIsTypedAsItComes()
    {
        QFETCH(QString, screen);
        backToTheBareMap();
        takeTheKeyboard();
        sv::ViewController* root = window()->rootViewController();
        QLineEdit* field = nullptr;
        if (screen == QLatin1String("bookmark")) {
            TARNBookmarksViewController* list = openTheBookmarks();
            QVERIFY(list);
            sv::NavigationController* stack = list->navigationController();
            clickThroughTheWindow(list->addButton());
            TARNBookmarksCreateViewController* editor = nullptr;
            WAITFOR_VERIFY((editor = qobject_cast<TARNBookmarksCreateViewController*>(stack->topViewController())));
            field = editor->bookmarkNameField();
        } else if (screen == QLatin1String("account")) {
            TARNAuthMenuView* account = openAccountMenu(container(), root);
            QVERIFY(account);
            QVERIFY(waitfor::windowAtRest(window()));
            clickThroughTheWindow(account->createAccountButton());
            TARNAuthCreateAccountView* form = nullptr;
            WAITFOR_VERIFY((form = shownScreen<TARNAuthCreateAccountView>(root)));
            field = form->emailTextField()->lineEdit();
        } else {
            TARNAlertCreateViewController* editor = openNewAlertEditor(container(), root, nullptr);
            QVERIFY(editor);
            field = editor->alertTextField()->lineEdit();
        }
        // Typed at once, as the screen comes.
        typeIntoTheWindow("KLM");
        QCOMPARE(field->text(), QStringLiteral("KLM"));
        QVERIFY(waitfor::windowAtRest(window()));
        QCOMPARE(keyboardHolder(), static_cast<QWidget*>(field));
        QVERIFY(window()->grab().save(
            screenshotPath(QStringLiteral("typed-at-once-%1-%2.png").arg(screen, phone ? "phone" : "tablet"))));
        closeEverything(root);
        backToTheBareMap();
    }

    // Once a kind is chosen in the alert editor's drop-down (the tablet's popover, the phone's
    // sheet of actions), what is typed at once lands in the value field, without a click into it:
    // emptied for another kind, after the value for the same one, and also where Return had put
    // the keyboard away. Cancel, or Escape, gives the keyboard back to where it was. The keys used
    // to go nowhere until the field was clicked. While the drop-down stands, what is typed reaches
    // no field: it used to go on into the value ("RYR" became "RYRZ").
    void aKindChosenInTheDropDownTakesWhatIsTypedNext_data()
    {
        QTest::addColumn<QString>("choice"); // the picker's button clicked, or the keys pressed
        QTest::addColumn<bool>("putAway"); // Return pressed in the field before the drop-down
        QTest::addColumn<QString>("value"); // the field's text after "RYR", the drop-down, "GEZ"
        QTest::newRow("another kind") << QStringLiteral("Registration") << false << QStringLiteral("GEZ");
        QTest::newRow("the same kind") << QStringLiteral("Airline / Flight number") << false
                                       << QStringLiteral("RYRGEZ");
        QTest::newRow("another kind, the keyboard put away")
            << QStringLiteral("Registration") << true << QStringLiteral("GEZ");
        QTest::newRow("Cancel") << QStringLiteral("Cancel") << false << QStringLiteral("RYRGEZ");
        QTest::newRow("Cancel, the keyboard put away") << QStringLiteral("Cancel") << true << QStringLiteral("RYR");
        QTest::newRow("Escape") << QStringLiteral("Escape") << false << QStringLiteral("RYRGEZ");
        // The first of the kinds, the one the editor began with.
        QTest::newRow("Tab and Return") << QStringLiteral("Tab and Return") << false << QStringLiteral("RYRGEZ");
    }
    void aKindChosenInTheDropDownTakesWhatIsTypedNext()
    {
        QFETCH(QString, choice);
        QFETCH(bool, putAway);
        QFETCH(QString, value);
        backToTheBareMap();
        takeTheKeyboard();
        sv::ViewController* root = window()->rootViewController();
        TARNAlertCreateViewController* editor = openNewAlertEditor(container(), root, nullptr);
        QVERIFY(editor);
        WAITFOR_COMPARE(editor->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QVERIFY(waitfor::windowAtRest(window()));
        QLineEdit* field = editor->alertTextField()->lineEdit();
        typeIntoTheWindow("RYR");
        QCOMPARE(field->text(), QStringLiteral("RYR"));
        if (putAway) {
            takeTheKeyboard();
            QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
            QVERIFY(keyboardHolder() != field);
        }

        clickThroughTheWindow(editor->categoryInputView());
        sv::AlertController* picker = nullptr;
        WAITFOR_VERIFY((picker = qobject_cast<sv::AlertController*>(frontScreen(root)))
            && picker->appearanceState() == sv::ViewController::AppearanceState::Appeared);
        QCOMPARE(picker->objectName(), QStringLiteral("categoryPicker"));
        QVERIFY(waitfor::windowAtRest(window()));
        typeIntoTheWindow("Z");
        QCOMPARE(field->text(), QStringLiteral("RYR"));
        QCOMPARE(frontScreen(root), static_cast<sv::ViewController*>(picker));
        if (choice == QLatin1String("Escape")) {
            pressEscape();
        } else if (choice == QLatin1String("Tab and Return")) {
            takeTheKeyboard();
            QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
            auto* chosen = qobject_cast<QAbstractButton*>(keyboardHolder());
            QVERIFY2(chosen && picker->view()->isAncestorOf(chosen), "Tab did not reach the drop-down's kinds");
            QCOMPARE(chosen->text(), QStringLiteral("Airline / Flight number"));
            takeTheKeyboard();
            QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
        } else {
            clickTheButtonTitled(picker->view(), choice);
        }
        WAITFOR_VERIFY(frontScreen(root) == editor);

        // Typed right after the picker has gone.
        typeIntoTheWindow("GEZ");
        QCOMPARE(field->text(), value);
        QWidget* holder = keyboardHolder();
        if (value == QLatin1String("RYR"))
            // Where it was: with nobody, that is with the window.
            QVERIFY2(!holder || holder == window(), qPrintable(holder->objectName()));
        else
            QCOMPARE(holder, static_cast<QWidget*>(field));
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("kind-chosen-typed-%1-%2.png")
                                                         .arg(QString::fromLatin1(QTest::currentDataTag())
                                                                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                  .remove(QLatin1Char(',')),
                                                             phone ? "phone" : "tablet"))));
        QVERIFY(!manager()->searchActive());
        closeEverything(root);
        backToTheBareMap();
    }

    // The detail pane goes as a click on the empty map makes it go: the selection with it.
    void escapeClosesTheDetailPane()
    {
        QVERIFY(openThePaneOfAnAircraft());
        pressEscape();
        WAITFOR_VERIFY(!overlay()->selectedAnnotation());
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), waitfor::kTimeout);
        WAITFOR_VERIFY(!container()->presentedViewController());
    }
};

int main(int argc, char* argv[])
{
    return runWebEngineTest<TestKeyboardAndPopovers>(argc, argv);
}

#include "tst_keyboardandpopovers.moc"
