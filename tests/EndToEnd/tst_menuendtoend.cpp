// The menu as the user meets it: opened with the map's menu button, its rows drawn, and the
// settings, alerts, help (the service's sections and a page of it), the other applications (and
// what they say when their list cannot be had) and the account screens reached by clicks, each
// checked by what it shows; units chosen in the settings are followed by the aircraft detail, an
// alert made in the editor fires as a desktop notification, and the airports switch shows on the
// map.

#include "AppHarness.h"
#include "LoneMarkers.h"
#include "MapPixels.h"
#include "ScreenWalk.h"
#include "WaitForScreens.h"
#include "WebEngineTestMain.h"

#include <Platform/Device/TestNotificationServer.h>

#include <Application/TARNAlert.h>
#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNAuthCreateAccountView.h>
#include <MenuAndAccount/TARNAuthLoginView.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNCategoryInputView.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TableViewHeaderFooterView.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNSettingsCells.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using Item = TARNMenuViewController::Item;

namespace {

// Grabbing the widget paints it and its children into an image in memory, so a check gets pixels
// without reading the real screen. The image is a still: after a click or a scroll a new one has
// to be taken before drawnOnScreen can say something about the new state.
QImage windowPicture(sv::Window* window)
{
    return window->grab().toImage();
}

// Only the cells the table has on view are searched, and the title must match exactly. A row
// scrolled out of sight therefore gives null just as a missing one does, which is why callers wait
// on the result or scroll first. When two visible rows share a title, the upper one in
// visibleCells() order wins.
sv::TableViewCell* cellShowing(sv::TableView* table, const QString& text)
{
    for (sv::TableViewCell* cell : table->visibleCells())
        if (cell->textLabel()->text() == text)
            return cell;
    return nullptr;
}

// Null when the section has no header view at the moment or has one of another class; qobject_cast
// passes a null view through as null. Callers wait for a non-null label before they read its text.
QLabel* headerShowing(sv::TableView* table, int section)
{
    auto* header = qobject_cast<sv::TableViewHeaderFooterView*>(table->headerViewForSection(section));
    return header ? header->textLabel() : nullptr;
}

// The secret service's copy of a keychain item, asked of it as a user would with secret-tool;
// empty when there is none.
QString secretToolLookup(const QString& service, const QString& account)
{
    // The attribute names server and user have to match the ones the keychain item was stored
    // with, or the lookup finds nothing. The arguments go as a list, not through a shell, so an
    // address with special characters needs no quoting.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account });
    // False both when the tool cannot be started and when it runs past 20 seconds, and either then
    // looks like an absent item. The account test therefore reads an empty answer as "removed"
    // only after the same lookup has returned the password.
    if (!tool.waitForFinished(20000))
        return {};
    // The keychain library keeps the item's bytes base64-encoded.
    return QString::fromUtf8(QByteArray::fromBase64(tool.readAllStandardOutput().trimmed()));
}

// Whether any file under `folder` holds `text`.
bool anyFileHolds(const QString& folder, const QByteArray& text)
{
    // Hidden files have to be asked for, since QDirIterator leaves dot files out by default and an
    // application's data directory may well hold some. Subdirectories makes the search go down the
    // whole tree.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // Each file is read whole and compared as raw bytes, so the caller has to pass the text in
        // the encoding a file would hold it in; the account test passes UTF-8. A file that cannot
        // be opened is passed over.
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// Stands in for the desktop's browser and mail program.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // The addresses in the order they came. The menu test notes the length before a click and
    // takes a longer list afterwards as proof that the click handed something to the desktop.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "open" given to setUrlHandler, so it has to stay a
    // slot that takes one QUrl; a renamed method would still compile, but links would no longer
    // arrive here.
    void open(const QUrl& url) { opened.append(url); }
};

// Widgets that stand for a screen or panel and are shown, for telling whether a click brought
// up something new.
QSet<QWidget*> visibleScreensIn(QWidget* window)
{
    // The result is meant for subtraction: the set after a click minus the set before it leaves
    // the widgets that have come up since. Hidden widgets that become visible count as new as
    // well, because only shown ones are collected.
    QSet<QWidget*> shown;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Both sides must pass 100 pixels, which keeps small controls out: a button of 120 by 30
        // is ignored, a panel of 300 by 400 counts. isVisible() is also false for a child whose
        // parent is hidden.
        if (widget->isVisible() && widget->width() > 100 && widget->height() > 100)
            shown.insert(widget);
    }
    return shown;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase, and all of them share one running application, one reference service and one
// set of settings. A test that changes a setting, a fault or an open screen therefore has to put
// it back or leave it on purpose for the next one, and moving a slot can change what it starts
// from.
class TestMenuEndToEnd : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the application goes before the notification
    // server and the service it talks to. That keeps the order of cleanupTestCase even when a
    // failed check there returns early.
    ReferenceServiceProcess service;
    std::unique_ptr<TestNotificationServer> notifications;
    std::unique_ptr<AppHarness> app;
    // Empty until initTestCase has started the service. Besides being handed to the application it
    // is where faults are set, and the prefix a help page's address must have.
    QString serviceURL;

    // Asked of the delegate each time, because a change of map provider puts another controller in
    // place. A pointer kept from before such a change is the old map's.
    TARNMapViewController* mapVC() const { return app->delegate->mapVC(); }

    // Sets the reference service's fault list; an empty one turns faults off.
    bool setServiceFaults(const QString& list) { return ::setServiceFaults(serviceURL, list); }
    QSet<QWidget*> visibleScreens() const { return visibleScreensIn(window()); }

    // Follows the chain of presented controllers from the root to the topmost one and returns it
    // only if it is an alert whose view is loaded and visible. An alert with something else
    // presented over it gives null, and so does none at all, so a test can wait for an alert to
    // come and, with the negation, for it to go.
    sv::AlertController* shownAlert() const
    {
        sv::ViewController* top = root();
        while (sv::ViewController* presented = presentedWithin(top))
            top = presented;
        auto* alert = qobject_cast<sv::AlertController*>(top);
        return alert && alert->isViewLoaded() && alert->view()->isVisible() ? alert : nullptr;
    }

    void setActive(bool active) { app->setWindowShown(active); }

    TARNSettingsViewController* openSettings() { return ::openSettings(container(), root()); }
    // The leading :: matters. Inside the class the bare name finds this member, which has the same
    // parameters as the free function, so without the qualifier it would call itself without end.
    // The other wrappers here need it for the same lookup rule.
    sv::TableViewCell* clickRow(sv::TableView* table, const sv::IndexPath& path) { return ::clickRow(table, path); }
    TARNAuthMenuView* openAccountMenu() { return ::openAccountMenu(container(), root()); }

    sv::Window* window() const { return app->delegate->window(); }
    sv::ViewController* root() const { return window()->rootViewController(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }

    void closeEverything() { ::closeEverything(root()); }
    TARNMenuViewController* openMenu() { return ::openMenu(container(), root()); }

    // Null while the container has no detail pane or the pane holds some other content. The tests
    // call this again on each round of a wait, so a panel that is still coming up merely makes the
    // condition false.
    PlaneDetailViewController* detail() const
    {
        auto* pane = qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
        return pane ? dynamic_cast<PlaneDetailViewController*>(pane->contentViewController()) : nullptr;
    }

    // Fetches the cell of one item as the type the caller expects, or null when the item has no
    // cell or one of another type. The detail must be open, since detail() is used here without a
    // check; the callers test it first.
    template <typename Cell> Cell* detailCell(int section, int item) const
    {
        sv::CollectionView* list = detail()->detailCollectionView();
        // A cell can be asked for only once its item is in view, hence the scroll, and without
        // animation so that the list does not travel while it is being read. Each call moves the
        // list, so reading two items in turn scrolls back and forth.
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(section, item), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        // Lets layout and other events queued by the scroll run before the cell is looked up.
        QCoreApplication::processEvents();
        return dynamic_cast<Cell*>(list->cellForItemAtIndexPath(sv::IndexPath(section, item)));
    }

    // An airliner in flight, drawn alone well inside the map.
    TARNPlanePtr clickableAirliner() const
    {
        sv::MapView* map = mapVC()->mapView();
        // The inset keeps the marker away from the map's edges, where bars and panels may lie over
        // it: a map of 1100 by 800 leaves an area of 860 by 480 in the middle.
        const std::vector<TARNPlanePtr> found = loneAircraft(
            *mapVC()->glMapView(), *map, map->rect().adjusted(120, 160, -120, -160), [](const TARNPlane& plane) {
                // A flight number and an altitude of at least 10000 pick an aircraft that is well
                // under way, whose detail can be expected to have values for the tests to read.
                const PlaneDetailAircraft fields = PlaneDetailAircraft::of(plane);
                return !fields.fltno.isEmpty() && fields.altitude >= 10000;
            });
        // Null is an ordinary answer when no aircraft qualifies at this moment. The aircraft move,
        // so the caller keeps asking until one does.
        return found.empty() ? nullptr : found.front();
    }

    // Clicks the aircraft's marker as the user does and waits for its detail to be loaded.
    bool openDetailOf(const TARNPlanePtr& plane)
    {
        // Three steps joined by &&, so the first that fails ends the chain. Comparing the panel's
        // aircraft with the one clicked keeps a panel left from another aircraft from passing for
        // the new one, and only then is it worth waiting for loading to end with the flight's info
        // present.
        return clickMarker(*mapVC()->glMapView(), *mapVC()->mapView(), plane)
            && QTest::qWaitFor([&] { return detail() && detail()->plane() == plane; }, 10000)
            && QTest::qWaitFor([&] { return !detail()->loading() && detail()->data().info(); }, 30000);
    }

    // Clicks the segment of a unit row in the settings, as the user does.
    bool clickUnitSegment(TARNSettingsViewController* settings, int row, int segment)
    {
        // Section 3 holds the unit rows: row 0 is speed, 1 altitude, 2 distance and 3 the airport
        // code style. The segment number counts from 0 at the left.
        sv::TableView* table = settings->tableView();
        table->scrollToRowAtIndexPath(sv::IndexPath(3, row), sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        // The cell is looked up again on each round, as the table may not have it ready right
        // after the scroll. The assignment sits inside the condition so that the cell found last
        // is the one clicked below.
        if (!QTest::qWaitFor(
                [&] { return (cell = table->cellForRowAtIndexPath(sv::IndexPath(3, row))) && cell->isVisible(); }))
            return false;
        return clickSegment(qobject_cast<sv::SegmentedControl*>(cell->accessoryView()), segment);
    }

    // The bare platform map, come up and at rest: where a change of provider starts from, also
    // after a row that failed on the other map or before its new map had come up.
    bool onThePlatformMapAtRest()
    {
        // Screens are closed first so that the map, and not a settings screen over it, is what the
        // following wait looks at.
        closeEverything();
        // The stored setting and the map in the container are compared one after the other,
        // because a row that stopped halfway may have changed one without the other. Writing the
        // setting may already have switched the map, and the second test then finds nothing to do.
        if (TARNSettingsManager::sharedInstance().mapProvider() != MapProvider::platform)
            TARNSettingsManager::sharedInstance().setValueForSetting(0, "kMapProvider");
        if (container()->mapProvider() != MapProvider::platform)
            container()->loadMapWithProvider(MapProvider::platform);
        // The controller is fetched inside the condition because loading puts a new one in place.
        // It counts as at rest when it has appeared, has gone to the user's preferred bounds and
        // has stopped moving; a test that set its own view earlier could have it overwritten by
        // the first showing of those bounds.
        return QTest::qWaitFor(
            [&] {
                TARNMapViewController* map = mapVC();
                return map->appearanceState() == sv::ViewController::AppearanceState::Appeared
                    && map->hasShownUsersPreferredMapBounds() && !map->mapView()->isMoving();
            },
            waitfor::kTimeout);
    }

private slots:
    void initTestCase()
    {
        // Points the system bus at a socket that does not exist, so nothing in this process
        // depends on services of the machine it runs on. It has to come before the first
        // connection is made. The session bus has its own variable and is not touched by this.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        // Few hash rounds keep account requests quick in a sanitizer build.
        serviceURL = service.start({ QStringLiteral("--password-iterations"), QStringLiteral("1000") });
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        // The notification server is up before the application is launched, so it can be found
        // from the application's first moment on.
        notifications = std::make_unique<TestNotificationServer>();
        QVERIFY(notifications->start());
        app = std::make_unique<AppHarness>(serviceURL);
        QVERIFY(app->launch());
        // A window that has not been exposed yet may not be laid out or painted, so clicks and
        // grabs wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // A fixed size keeps the map's area, the number of rows on view and the screenshots alike
        // from run to run.
        window()->resize(1100, 800);
        // The tests reach the menu through this button, so it has to exist, have its widget and be
        // visible before the first of them runs.
        WAITFOR_VERIFY(container()->menuBarButtonItem() && container()->menuBarButtonItem()->widget()
            && container()->menuBarButtonItem()->widget()->isVisible());
    }

    void cleanupTestCase()
    {
        // Every web page and its web engine objects go before the application does.
        closeEverything();
        // Closing a screen does not destroy its web view at once, so the wait runs the event loop
        // until no view is left under the window.
        WAITFOR_VERIFY(window()->findChildren<QWebEngineView*>().isEmpty());
        // Objects given to deleteLater() are deleted here and now. Without this they could outlive
        // app.reset(), which is what the order of this method is there to prevent.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        // Taking the application down can itself schedule deletions, hence the second round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Last, as the application may still be its client until it has gone.
        notifications.reset();
    }

    void theMenuButtonOpensTheMenuWithItsRowsAndVersion()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        WAITFOR_VERIFY(cellShowing(menu->tableView(), QStringLiteral("Settings")));
        // A menu still sliding in would be pictured halfway, so the checks of what is drawn start
        // from a window at rest.
        QVERIFY(waitfor::windowAtRest(window()));
        QImage picture;
        for (const QString& title : { QStringLiteral("Alerts"), QStringLiteral("Settings"), QStringLiteral("Open Help"),
                 QStringLiteral("Contact Support"), QStringLiteral("Forums"), QStringLiteral("More Tarnwick Apps") }) {
            sv::TableViewCell* cell = cellShowing(menu->tableView(), title);
            QVERIFY2(cell, qPrintable(title));
            // The menu scrolls when its rows are taller than the window leaves it: a user scrolls
            // to a row below the fold before reading it.
            const std::optional<sv::IndexPath> row = menu->tableView()->indexPathForCell(cell);
            QVERIFY(row);
            // No animation, so the row does not travel while the pictures are taken.
            menu->tableView()->scrollToRowAtIndexPath(*row, sv::TableView::ScrollPosition::None, false);
            // The cell is looked up again because scrolling can give a row another cell, and the
            // window is pictured anew on each round, so a row painted a little late still passes.
            // The picture kept at the end is the one in which the last title was found.
            WAITFOR_VERIFY2((cell = cellShowing(menu->tableView(), title))
                    && drawnOnScreen(cell->textLabel(), picture = windowPicture(window())),
                qPrintable(title + " is not drawn"));
        }
        // Only the start is compared, so a new version number does not break the test.
        QVERIFY(menu->versionLabel()->text().startsWith(QStringLiteral("Skyvane ")));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-menu.png"))));
    }

    void settingsFromTheMenuChangeAUnitAtOnce()
    {
        // Starts from the first segment, so that the click on the third one below is a real change
        // whatever an earlier test left stored.
        TARNSettingsManager::sharedInstance().setValueForSetting(qint64(0), QStringLiteral("kSpeedUnit"));
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Settings));
        TARNSettingsViewController* settings = nullptr;
        WAITFOR_VERIFY((settings = shownScreen<TARNSettingsViewController>(root())));
        // The settings take the menu's place as the shown screen; both being shown would mean the
        // click had only laid one over the other.
        QVERIFY(!shownScreen<TARNMenuViewController>(root()));
        WAITFOR_VERIFY(headerShowing(settings->tableView(), 0));
        // Grouped tables show their headers in capitals.
        QCOMPARE(headerShowing(settings->tableView(), 0)->text().toLower(), QStringLiteral("general settings"));

        settings->tableView()->scrollToRowAtIndexPath(
            sv::IndexPath(3, 0), sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* speed = nullptr;
        WAITFOR_VERIFY((speed = cellShowing(settings->tableView(), QStringLiteral("Speed"))) && speed->isVisible());
        auto* units = qobject_cast<sv::SegmentedControl*>(speed->accessoryView());
        QVERIFY(units);
        QCOMPARE(units->numberOfSegments(), 3);
        QCOMPARE(units->selectedSegmentIndex(), 0);
        // A click is aimed at a position, so the control must have stopped moving. Five sixths of
        // the width is the middle of the last of three equal segments: in a control 240 wide, x is
        // 200, between 160 and 240.
        QVERIFY(waitfor::windowAtRest(window()));
        // "KM/H", the third segment.
        QTest::mouseClick(units, Qt::LeftButton, {}, QPoint(units->width() * 5 / 6, units->height() / 2));
        // The stored setting is waited for first; once it has changed, the control's own selection
        // is expected to agree at once.
        WAITFOR_COMPARE(TARNSettingsManager::sharedInstance().speedUnit(), SpeedUnit::kilometresPerHour);
        QCOMPARE(units->selectedSegmentIndex(), 2);
        const QImage picture = windowPicture(window());
        QVERIFY(drawnOnScreen(speed->textLabel(), picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-settings.png"))));
    }

    // The settings read as one screen: the unit rows' titles in the rows' own type and whole,
    // every segment's title whole, the map provider named for what this application draws, and
    // a back button to the menu they came from.
    void theSettingsReadWholeAndLeadBackToTheMenu()
    {
        TARNSettingsViewController* settings = openSettings();
        QVERIFY(settings);
        sv::NavigationController* navigation = settings->navigationController();
        WAITFOR_VERIFY(
            navigation->navigationBar()->backButton() && navigation->navigationBar()->backButton()->isVisible());
        auto* back = qobject_cast<QAbstractButton*>(navigation->navigationBar()->backButton());
        QVERIFY(back);
        QVERIFY2(back->text().contains(QStringLiteral("Menu")), qPrintable(back->text()));
        // The screen must have finished appearing before widths are measured, as the layout may
        // still change until then.
        WAITFOR_COMPARE(settings->appearanceState(), sv::ViewController::AppearanceState::Appeared);

        sv::TableView* table = settings->tableView();
        // Brings a row into view and returns its cell. The outcome of the wait is not looked at,
        // since the callers check the pointer they get. A cell should be used before the next
        // call, because scrolling on may take it out of view.
        const auto rowAt = [table](int section, int row) {
            const sv::IndexPath path(section, row);
            table->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
            sv::TableViewCell* cell = nullptr;
            QTest::qWaitFor([&] { return (cell = table->cellForRowAtIndexPath(path)) && cell->isVisible(); });
            return cell;
        };
        // Segments show their whole titles: each is at least as wide as its title asks.
        const auto segmentsWhole = [](sv::SegmentedControl* control) {
            for (int i = 0; i < control->numberOfSegments(); ++i) {
                // The title's advance in the control's own font plus 8 pixels of margin: a title
                // 50 wide needs a segment of at least 58, and one of 57 fails.
                const double needed
                    = QFontMetricsF(control->font()).horizontalAdvance(control->titleForSegmentAtIndex(i)) + 8;
                if (control->rectForSegmentAtIndex(i).width() < needed)
                    return false;
            }
            return true;
        };
        auto* animate = qobject_cast<TARNSettingsSwitchCell*>(rowAt(2, 0));
        QVERIFY(animate);
        // QFontInfo tells the size of the font really used. QFont's own pixelSize() is -1 for a
        // font set in points, so two labels of the same look could differ by that measure. The
        // title of an ordinary switch row is the yardstick for the unit rows.
        const int rowsType = QFontInfo(animate->titleLabel()->font()).pixelSize();
        // The first four rows of the section are plain cells with the control as accessory view.
        // The fifth is a segmented cell of its own class and is checked separately after the loop.
        for (int row = 0; row < 4; ++row) {
            sv::TableViewCell* unit = rowAt(3, row);
            QVERIFY(unit);
            QLabel* title = unit->textLabel();
            QCOMPARE(QFontInfo(title->font()).pixelSize(), rowsType);
            // A label narrower than its text would cut or elide it, so the width is compared with
            // the full advance and the title is named on failure.
            QVERIFY2(
                title->width() >= title->fontMetrics().horizontalAdvance(title->text()), qPrintable(title->text()));
            QVERIFY(drawnOnScreen(title, windowPicture(window())));
            auto* control = qobject_cast<sv::SegmentedControl*>(unit->accessoryView());
            QVERIFY(control && segmentsWhole(control));
        }
        auto* times = qobject_cast<TARNSettingsSegmentedCell*>(rowAt(3, 4));
        QVERIFY(times && times->cellSegmentedControl());
        QCOMPARE(times->cellSegmentedControl()->titleForSegmentAtIndex(0), QStringLiteral("Use airport timezone"));
        QVERIFY(segmentsWhole(times->cellSegmentedControl()));
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-settings-units.png"))));
        auto* provider = qobject_cast<TARNSettingsSegmentedCell*>(rowAt(0, 0));
        QVERIFY(provider && provider->cellSegmentedControl());
        QCOMPARE(provider->cellSegmentedControl()->titleForSegmentAtIndex(0), QStringLiteral("Offline Map"));
        QVERIFY(segmentsWhole(provider->cellSegmentedControl()));

        // The way back is taken with the button itself, so the test proves that it works and not
        // only that it reads "Menu".
        QTest::mouseClick(back, Qt::LeftButton);
        WAITFOR_VERIFY(shownScreen<TARNMenuViewController>(root()));
        closeEverything();
    }

    void unitsChangedInTheSettingsAreFollowedByTheAircraftDetail()
    {
        // The starting units are written straight to the store, since only the change made later
        // has to come from clicks.
        TARNSettingsManager& store = TARNSettingsManager::sharedInstance();
        store.setValueForSetting(qint64(0), QStringLiteral("kSpeedUnit"));
        store.setValueForSetting(qint64(0), QStringLiteral("kAltitudeUnit"));
        store.setValueForSetting(qint64(0), QStringLiteral("kDistanceUnit"));
        // This one counts the other way round from what its key suggests: 1 gives IATA codes and 0
        // ICAO codes, as the checks of the departure code before and after the change show.
        store.setValueForSetting(qint64(1), QStringLiteral("kICAOType"));
        closeEverything();
        // Before the first full poll there may be no aircraft to choose from. The reload after it
        // makes the overlay take up the data before markers are looked for.
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), 60000);
        mapVC()->glMapView()->setNeedsDataReload(true);
        TARNPlanePtr plane;
        QTRY_VERIFY_WITH_TIMEOUT((plane = clickableAirliner()) != nullptr, 60000);

        // This reader and the ones after it fetch their cell on each call and return an empty text
        // when the panel or the cell is absent. They can therefore be polled while the panel is
        // still being built, or rebuilt, without holding a pointer to a cell that has been
        // replaced.
        const auto headerStatus = [&] {
            auto* header = detail() ? detailCell<PlaneDetailHeaderCell>(0, 0) : nullptr;
            return header ? header->statusLabel()->text() : QString();
        };
        // Columns 1 and 2 of this cell are altitude and speed, which the endings "ft" and "kts"
        // checked below confirm.
        const auto liveValue = [&](int column) {
            auto* live = detail() ? detailCell<PlaneDetailGraphDataCell>(2, 1) : nullptr;
            return live ? live->columnValue(column)->text() : QString();
        };
        const auto distanceFlown = [&] {
            auto* overview = detail() ? detailCell<PlaneDetailExpandedOverviewCell>(1, 0) : nullptr;
            return overview ? overview->distanceTravelled()->text() : QString();
        };
        const auto departureCode = [&] {
            auto* header = detail() ? detailCell<PlaneDetailHeaderCell>(0, 0) : nullptr;
            return header ? header->departureAirportCode()->text() : QString();
        };
        // Finds a sample by its exact timestamp; equality of doubles is sound here because the
        // time searched for was read from the same flight's graph. The answer -1 for "not there"
        // cannot pass for a result, as the altitude compared with it lies above 1000 feet.
        const auto graphAltitudeAt = [&](double timestamp) {
            if (!detail())
                return -1.0;
            for (const auto& row : detail()->graphData())
                if (row[0]->timestamp == timestamp)
                    return row[0]->value;
            return -1.0;
        };

        QVERIFY(openDetailOf(plane));
        WAITFOR_VERIFY2(
            headerStatus().contains(QStringLiteral("ft · ")) && headerStatus().contains(QStringLiteral("kts")),
            qPrintable(headerStatus()));
        WAITFOR_VERIFY2(liveValue(1).endsWith(QStringLiteral("ft")), qPrintable(liveValue(1)));
        WAITFOR_VERIFY2(liveValue(2).endsWith(QStringLiteral("kts")), qPrintable(liveValue(2)));
        const std::shared_ptr<TARNAirport> departure = detail()->data().departureAirport();
        // Both codes are needed, one for the check before the change and one for the check after
        // it. If either is missing, the two departure checks are skipped together.
        const bool knownDeparture = departure && !departure->iata().isEmpty() && !departure->icao().isEmpty();
        if (knownDeparture)
            QCOMPARE(departureCode(), departure->iata());
        // Distances along the route, when the aircraft has one.
        const bool hasRoute = !distanceFlown().isEmpty();
        if (hasRoute)
            QVERIFY2(distanceFlown().endsWith(QStringLiteral(" miles")), qPrintable(distanceFlown()));
        // The graph of the flight path, in the units of the moment.
        QTRY_VERIFY_WITH_TIMEOUT(detail()->graphData().size() > 1, 30000);
        // Its highest point, well off the ground, is the one compared.
        const auto highest = std::max_element(detail()->graphData().begin(), detail()->graphData().end(),
            [](const auto& a, const auto& b) { return a[0]->value < b[0]->value; });
        // The time and value are copied out, because the detail is closed and opened again before
        // they are compared and the iterator would not last that long. The time finds the same
        // sample again even when newer ones have been added.
        const double highTime = (*highest)[0]->timestamp;
        const double highFeet = (*highest)[0]->value;
        // A sample near the ground would make feet and metres hard to tell apart, so the highest
        // must be a good way up.
        QVERIFY(highFeet > 1000);
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-units-before.png"))));

        // The map's toolbar, and with it the menu, comes back once the detail is closed; metres,
        // kilometres per hour and ICAO codes are then chosen by clicks in the settings.
        TARNSettingsViewController* settings = openSettings();
        QVERIFY(settings);
        QVERIFY(waitfor::windowAtRest(window()));
        // In turn: altitude to metres, speed to kilometres per hour, distance to kilometres and
        // airport codes to ICAO. The four comparisons below confirm each against the store before
        // the detail is opened again.
        QVERIFY(clickUnitSegment(settings, 1, 1));
        QVERIFY(clickUnitSegment(settings, 0, 2));
        QVERIFY(clickUnitSegment(settings, 2, 1));
        QVERIFY(clickUnitSegment(settings, 3, 0));
        QCOMPARE(store.distanceUnit(), DistanceUnit::kilometres);
        QCOMPARE(store.altitudeUnit(), AltitudeUnit::metres);
        QCOMPARE(store.speedUnit(), SpeedUnit::kilometresPerHour);
        QCOMPARE(store.icaoType(), AirportCodeStyle::icao);
        closeEverything();

        // The same aircraft again.
        QVERIFY(openDetailOf(plane));
        // The header reads from the live aircraft, so only the units are compared; the figures
        // themselves may have moved on since the first look.
        WAITFOR_VERIFY2(
            headerStatus().contains(QStringLiteral("m · ")) && headerStatus().contains(QStringLiteral("km/h")),
            qPrintable(headerStatus()));
        WAITFOR_VERIFY2(liveValue(1).endsWith(QStringLiteral("m")) && !liveValue(1).endsWith(QStringLiteral("ft")),
            qPrintable(liveValue(1)));
        WAITFOR_VERIFY2(liveValue(2).endsWith(QStringLiteral("km/h")), qPrintable(liveValue(2)));
        if (knownDeparture)
            WAITFOR_COMPARE(departureCode(), departure->icao());
        if (hasRoute)
            WAITFOR_VERIFY2(distanceFlown().endsWith(QStringLiteral(" km")), qPrintable(distanceFlown()));
        // The stored sample is the one value that can be compared exactly: 10000 feet has to come
        // back as 3048 metres, within a centimetre. The wait allows for the graph being loaded
        // again, during which the reader returns -1 and the condition stays false.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(graphAltitudeAt(highTime) - highFeet * 0.3048) < 0.01, 30000);
        auto* live = detailCell<PlaneDetailGraphDataCell>(2, 1);
        QVERIFY(live);
        // Rows inserted with animation shift the ones below, so the labels are compared with the
        // picture only after both the list and the window have settled.
        WAITFOR_VERIFY(!detail()->detailCollectionView()->isAnimatingUpdates());
        QVERIFY(waitfor::windowAtRest(window()));
        const QImage after = windowPicture(window());
        QVERIFY(after.save(screenshotPath(QStringLiteral("skyvane-units-after.png"))));
        QVERIFY(drawnOnScreen(live->columnValue(1), after));
        QVERIFY(drawnOnScreen(live->columnValue(2), after));

        closeEverything();
        // Back to the units the test began with, since the settings are shared by the tests that
        // follow.
        store.setValueForSetting(qint64(0), QStringLiteral("kSpeedUnit"));
        store.setValueForSetting(qint64(0), QStringLiteral("kAltitudeUnit"));
        store.setValueForSetting(qint64(0), QStringLiteral("kDistanceUnit"));
        store.setValueForSetting(qint64(1), QStringLiteral("kICAOType"));
    }

    void alertsFromTheMenuShowTheAlertList()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Alerts));
        TARNAlertViewController* alerts = nullptr;
        WAITFOR_VERIFY((alerts = shownScreen<TARNAlertViewController>(root())));
        QCOMPARE(alerts->title(), QStringLiteral("Alerts"));
        QVERIFY(alerts->navigationController());
        // The menu at the bottom of the same navigation stack means the list was pushed on top of
        // it, so the back button can return there.
        QCOMPARE(alerts->navigationController()->viewControllers().first(), menu);
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-alerts.png"))));
    }

    void helpFromTheMenuShowsTheServicesSections()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Help));
        TARNHelpViewController* help = nullptr;
        WAITFOR_VERIFY((help = shownScreen<TARNHelpViewController>(root())));
        // The sections come from the service over the network, hence the longer limit; until the
        // answer is in, the count simply differs from three.
        QTRY_VERIFY_WITH_TIMEOUT(help->tableView()->numberOfSections() == 3, 20000);
        WAITFOR_VERIFY(headerShowing(help->tableView(), 0));
        QCOMPARE(headerShowing(help->tableView(), 0)->text().toLower(), QStringLiteral("getting started"));
        sv::TableViewCell* first = nullptr;
        WAITFOR_VERIFY((first = help->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0))) && first->isVisible());
        const QString pageTitle = first->textLabel()->text();
        QVERIFY(!pageTitle.isEmpty());
        // The help list is left open at the end on purpose: the next test starts from it.
        QVERIFY(waitfor::windowAtRest(window()));
        const QImage picture = windowPicture(window());
        QVERIFY(drawnOnScreen(first->textLabel(), picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-help.png"))));
    }
    void aHelpPageOpensInTheWebPageScreen()
    {
        // Relies on the help list left open by the test before. Run by itself, this test stops at
        // the check below, because nothing here opens the menu.
        TARNHelpViewController* help = shownScreen<TARNHelpViewController>(root());
        QVERIFY(help);
        sv::TableViewCell* first = clickRow(help->tableView(), sv::IndexPath(0, 0));
        QVERIFY(first);
        // Read before the page opens, so that the row's title can be compared with the title of
        // the page it leads to.
        const QString pageTitle = first->textLabel()->text();
        TARNWebViewController* page = nullptr;
        WAITFOR_VERIFY((page = shownScreen<TARNWebViewController>(root())));
        QVERIFY(page->URL().toString().startsWith(serviceURL));
        // Not loading is no proof by itself, as it is also true before the load begins. The page's
        // title must match the row as well, and the address must end in .html, before the page
        // counts as arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!page->webView()->page()->isLoading() && page->webView()->page()->title() == pageTitle
                && page->webView()->url().toString().endsWith(QStringLiteral(".html")),
            20000);
        // toPlainText() answers later, through the callback, so the text stays empty until the
        // page's process has replied, and the event loop has to run for that.
        QString text;
        page->webView()->page()->toPlainText([&text](const QString& plain) { text = plain; });
        WAITFOR_VERIFY(!text.isEmpty());
        QVERIFY2(text.contains(pageTitle) && text.contains(QStringLiteral("Next:")), qPrintable(text));
        // The page is drawn: its text leaves dark pixels in the web view.
        QImage drawn;
        // The macro evaluates an expression on each round, so the lambda is called on the spot to
        // take a new picture every time. It looks at every second pixel in both directions, a
        // quarter of them all, and wants more than 20 with a grey value under 110 of 255. A blank
        // white page gives 0.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                drawn = page->webView()->grab().toImage();
                int dark = 0;
                for (int y = 0; y < drawn.height(); y += 2)
                    for (int x = 0; x < drawn.width(); x += 2)
                        dark += qGray(drawn.pixel(x, y)) < 110 ? 1 : 0;
                return dark > 20;
            }(),
            10000);
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-help-page.png"))));
        QVERIFY(drawn.save(screenshotPath(QStringLiteral("skyvane-help-page-content.png"))));
        closeEverything();
        // The web views have to be gone before the next test, not merely hidden behind the map.
        WAITFOR_VERIFY(window()->findChildren<QWebEngineView*>().isEmpty());
    }

    void moreAppsListsTheOtherApplications()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::MoreApps));
        TARNAppsViewController* apps = nullptr;
        WAITFOR_VERIFY((apps = shownScreen<TARNAppsViewController>(root())));
        QTRY_VERIFY_WITH_TIMEOUT(apps->hasData(), 20000);
        QVERIFY(apps->tableView()->numberOfSections() > 0);
        WAITFOR_VERIFY(!apps->tableView()->visibleCells().isEmpty());
        QVERIFY(waitfor::windowAtRest(window()));
        const QImage picture = windowPicture(window());
        // Each row on view must carry a name, but only one name has to be found drawn, since a row
        // at the edge of the list may be partly cut off.
        int named = 0;
        for (sv::TableViewCell* cell : apps->tableView()->visibleCells()) {
            auto* row = qobject_cast<TARNAppsViewCell*>(cell);
            QVERIFY(row);
            QVERIFY(!row->nameLabel()->text().isEmpty());
            // This application is never offered to itself.
            QVERIFY(row->nameLabel()->text() != QStringLiteral("Skyvane"));
            named += drawnOnScreen(row->nameLabel(), picture) ? 1 : 0;
        }
        QVERIFY(named > 0);
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-apps.png"))));
    }

    void theOtherApplicationsSayWhenTheirListCannotBeHad()
    {
        // The catalogue answers with server errors for a while.
        QVERIFY(setServiceFaults(QStringLiteral("status,path=/APPAPIv2/")));
        // A failed check returns from the method at once, so the faults are turned off by a guard
        // that runs on each way out. Otherwise the tests after this one would meet the server
        // errors too.
        const auto healed = qScopeGuard([this] { setServiceFaults(QString()); });
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::MoreApps));
        TARNAppsViewController* apps = nullptr;
        WAITFOR_VERIFY((apps = shownScreen<TARNAppsViewController>(root())));
        // The label's appearance marks the end of the failed request. Only after it do an absent
        // list and a hidden table mean failure; before, they could just mean still loading.
        QTRY_VERIFY_WITH_TIMEOUT(apps->failureLabel()->isVisible(), 20000);
        QVERIFY(!apps->hasData());
        QVERIFY(!apps->tableView()->isVisible());
        QCOMPARE(apps->failureLabel()->text(),
            QStringLiteral("The list of apps could not be loaded. Please try again later."));
        QVERIFY(waitfor::windowAtRest(window()));
        const QImage picture = windowPicture(window());
        QVERIFY(drawnOnScreen(apps->failureLabel(), picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-apps-failed.png"))));
        closeEverything();
    }

    void anAccountIsCreatedLoggedOutAndLoggedInWithItsPasswordOnlyInTheKeyring()
    {
        const QString email = QStringLiteral("pilot.%1@example.org").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("Correct-Horse-7");
        TARNAuthMenuView* account = openAccountMenu();
        QVERIFY(account);
        // The test needs a logged-out start, as the button for creating an account is clicked
        // next.
        QVERIFY(account->loggedOutView()->isVisible());
        QTest::mouseClick(account->createAccountButton(), Qt::LeftButton);
        TARNAuthCreateAccountView* create = nullptr;
        WAITFOR_VERIFY((create = shownScreen<TARNAuthCreateAccountView>(root())));
        typeInto(create->emailTextField(), email);
        typeInto(create->passwordTextField(), password);
        QCOMPARE(create->passwordTextField()->lineEdit()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(create->createAccountButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            shownAlert() && shownAlert()->alertTitle() == QStringLiteral("Account created"), 20000);
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-account-created.png"))));
        QVERIFY(clickAlertButton(shownAlert(), QStringLiteral("Ok")));
        WAITFOR_VERIFY(!shownAlert());
        // The password is in the desktop's secret service and nowhere in the application's files.
        QCOMPARE(secretToolLookup(QStringLiteral("svID"), email), password);
        // Searches the application's data directory for the password as plain UTF-8 bytes. It runs
        // after the lookup above, when the password is known to have been stored.
        QVERIFY(!anyFileHolds(app->dataDirectory(), password.toUtf8()));

        // The account screen is opened anew after each change of login, and the pointer with it,
        // as the earlier screen has been left.
        account = openAccountMenu();
        QVERIFY(account);
        QVERIFY(account->loggedInView()->isVisible());
        QCOMPARE(account->loggedInAsLabel()->text(), QStringLiteral("Logged in as ") + email);
        QTest::mouseClick(account->logoutButton(), Qt::LeftButton);
        WAITFOR_VERIFY(account->loggedOutView()->isVisible());
        // Logging out must remove the item and not just hide the account. A null and an empty
        // QString compare equal, so the empty answer of the lookup matches.
        QCOMPARE(secretToolLookup(QStringLiteral("svID"), email), QString());

        QTest::mouseClick(account->loginButton(), Qt::LeftButton);
        TARNAuthLoginView* login = nullptr;
        WAITFOR_VERIFY((login = shownScreen<TARNAuthLoginView>(root())));
        typeInto(login->emailTextField(), email);
        typeInto(login->passwordTextField(), password);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        // A login that succeeds closes its own screen, which is the sign waited for here; after a
        // refused one the screen would stay and the wait would run out.
        QTRY_VERIFY_WITH_TIMEOUT(!shownScreen<TARNAuthLoginView>(root()), 20000);
        // An alert after logging in is allowed but not required. If there is one, it is dismissed
        // with its first button, whatever that is called, so that it does not cover the account
        // screen.
        if (shownAlert())
            QVERIFY(clickAlertButton(shownAlert(), shownAlert()->actions().front().title));
        QCOMPARE(secretToolLookup(QStringLiteral("svID"), email), password);
        account = openAccountMenu();
        QVERIFY(account);
        QVERIFY(account->loggedInView()->isVisible());
        QVERIFY(drawnOnScreen(account->loggedInAsLabel(), windowPicture(window())));
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-account.png"))));
        closeEverything();
    }

    void anAlertMadeInTheEditorFiresAsADesktopNotification()
    {
        // An aircraft the simulation is flying (well off the ground, so its flight is under way
        // and the alert fires at once), by its hex code.
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), 60000);
        QString hex;
        for (const auto& marker :
            TARNQuadTreeManager::sharedInstance().fetchAllObjects().value(QStringLiteral("TARNPlane"))) {
            auto plane = std::dynamic_pointer_cast<TARNPlane>(marker);
            const PlaneDetailAircraft fields = plane ? PlaneDetailAircraft::of(*plane) : PlaneDetailAircraft();
            if (fields.altitude > 20000 && !fields.adshex.isEmpty()) {
                // Kept in capitals, the form that is typed into the editor and expected again as
                // the suggested name in the Save dialog.
                hex = fields.adshex.toUpper();
                break;
            }
        }
        QVERIFY(!hex.isEmpty());

        // Filled in by openNewAlertEditor with the list the editor was opened from, so that the
        // test can tell after saving that it is back on that same list and not on a new one.
        TARNAlertViewController* alerts = nullptr;
        TARNAlertCreateViewController* editor = openNewAlertEditor(container(), root(), &alerts);
        QVERIFY(editor);
        // The category is chosen as a user would, from the dialog this click brings up. Choosing
        // "Hex" makes the text typed afterwards count as an aircraft's hex code.
        QTest::mouseClick(editor->categoryInputView(), Qt::LeftButton);
        WAITFOR_VERIFY(shownAlert());
        QVERIFY(clickAlertButton(shownAlert(), QStringLiteral("Hex")));
        WAITFOR_VERIFY(!shownAlert());
        QCOMPARE(editor->categoryInputView()->cachedTitle(), QStringLiteral("Hex"));
        typeInto(editor->alertTextField(), hex);
        QTest::mouseClick(editor->navigationItem()->rightBarButtonItem()->widget(), Qt::LeftButton);
        WAITFOR_VERIFY(shownAlert() && shownAlert()->alertTitle() == QStringLiteral("Save"));
        QCOMPARE(shownAlert()->textFields().first()->text(), hex);
        QVERIFY(clickAlertButton(shownAlert(), QStringLiteral("OK")));
        // Back on the list, which shows the alert under "Hex" and hands it to the alert server.
        WAITFOR_VERIFY(shownScreen<TARNAlertViewController>(root()) == alerts);
        // Section 4 is the one for hex alerts. Exactly one is expected, so an alert of this kind
        // left over by another test would fail here.
        WAITFOR_COMPARE(alerts->alertsInSection(4).size(), std::size_t(1));
        // A valid ID is the sign that the server has taken the alert. The list may show the alert
        // earlier, but the server cannot fire what it does not know yet, so the wait comes before
        // the window goes to the background.
        QTRY_VERIFY_WITH_TIMEOUT(alerts->alertsInSection(4).front()->alertID().isValid(), 20000);
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-alert-saved.png"))));
        closeEverything();

        // The server finds the aircraft under way; the poll brings the notification, which the
        // desktop shows while the window is in the background.
        setActive(false);
        // Counted just before polling, so that notifications shown earlier in the run are not
        // taken for this one.
        const qsizetype before = notifications->shown().size();
        TARNAlertManager& manager = TARNAlertManager::sharedInstance();
        QVERIFY(manager.isPollingForNotifications());
        // Each round asks for due notifications outright instead of waiting for the manager's next
        // poll, then looks whether the desktop has been given one more than before.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                manager.pollDueNotifications();
                return notifications->shown().size() > before;
            }(),
            30000);
        const NotificationService::Shown shown = notifications->shown().last();
        QVERIFY(!shown.body.isEmpty());
        // The desktop-entry hint is how a desktop ties a notification to an installed application;
        // its value is the name of the application's desktop file without the suffix.
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("net.tarnwick.Skyvane"));

        // Deleted from the list, the alert is gone from the server too, and nothing more is
        // asked for it (the aircraft's next flight would otherwise be told in the window).
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Alerts));
        WAITFOR_VERIFY((alerts = shownScreen<TARNAlertViewController>(root())));
        WAITFOR_COMPARE(alerts->alertsInSection(4).size(), std::size_t(1));
        QVERIFY(alerts->deleteAlertAtIndexPath(sv::IndexPath(4, 0)));
        WAITFOR_COMPARE(alerts->alertsInSection(4).size(), std::size_t(0));
        // With the last alert gone there is nothing left to poll for, so polling must stop by
        // itself.
        WAITFOR_VERIFY(!manager.isPollingForNotifications());
        closeEverything();
        // The window comes back for the tests that follow, which click in it and picture it.
        setActive(true);
    }

    void theAirportsSwitchShowsAndHidesTheAirportMarkers()
    {
        // The map and its overlay can be held for the whole test because the provider does not
        // change in it.
        sv::MapView* map = mapVC()->mapView();
        TARNGLMapView* overlay = mapVC()->glMapView();
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        // Night shading would tint the map, and the rings are recognised by colour further down.
        settings.setValueForSetting(false, QStringLiteral("kShowNightDayOverlay"));
        map->setCenterCoordinateAndZoom({ 39.86, -104.67 }, 8); // Denver
        // Pictures the map only after it has stopped moving and its tiles are loaded. The frame
        // count is read before the reload is asked for, so a higher count means a frame drawn
        // since then, with the setting as it now stands; a grab without that wait could still show
        // the old markers.
        const auto picture = [&] {
            QTest::qWaitFor([&] { return !map->isMoving() && map->isFullyLoaded(); }, 30000);
            const quint64 frames = overlay->drawnFrameCount();
            overlay->setNeedsDataReload(true);
            QTest::qWaitFor([&] { return overlay->drawnFrameCount() > frames; });
            return map->grab().toImage();
        };
        const auto airportPoints = [&] {
            QList<QPointF> points;
            // Keeps 15 pixels clear of the edge, so the area looked at around each point, 5
            // pixels, lies wholly inside the picture.
            const QRectF inside = QRectF(map->rect()).adjusted(15, 15, -15, -15);
            TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
                for (const TARNAnnotationPtr& marker : overlay->visibleAnnotations()) {
                    // The order of the two tests matters: what is not a plane is taken to be an
                    // airport, and only for those is the cast valid.
                    if (marker->isPlane() || !static_cast<const TARNAirport&>(*marker).visible())
                        continue;
                    // The marker's map point is turned into a coordinate and then into a position
                    // in the map view, the same system the grabbed picture uses.
                    const QPointF p = map->pointForCoordinate(sv::coordinateForMapPoint(marker->mapPoint()));
                    if (inside.contains(p))
                        points.append(p);
                }
            });
            return points;
        };
        const auto ringsAt = [](const QImage& image, const QList<QPointF>& points) {
            // Counts airports, not pixels: one matching pixel near a point is enough and more add
            // nothing. A colour of red 70 and blue 130 matches, being over 110 and over 70 + 40; a
            // grey of 150 does not, since 150 is less than 150 + 40.
            int rings = 0;
            for (const QPointF& p : points)
                // The ring's slate blue, away from water: plainly bluer than red.
                rings += mappixels::countPixels(
                             image, p, 5, [](QColor c) { return c.blue() > 110 && c.blue() > c.red() + 40; })
                        > 0
                    ? 1
                    : 0;
            return rings;
        };
        QVERIFY(settings.showAirports());
        const QImage shown = picture();
        QVERIFY(shown.save(screenshotPath(QStringLiteral("skyvane-airports.png"))));
        // Airports close to one another are left out, so that a ring found at a point belongs to
        // that airport. These points are used for all three pictures, which the unchanged map view
        // makes possible.
        const QList<QPointF> airports = mappixels::isolated(airportPoints(), 20);
        QVERIFY2(!airports.isEmpty(), "no airport in view");
        const int ringsShown = ringsAt(shown, airports);
        // One ring is enough, as other things on the map may cover some airports. Without any, the
        // later count of 0 would prove nothing.
        QVERIFY2(ringsShown > 0, qPrintable(QStringLiteral("%1 airports, no ring").arg(airports.size())));

        // "Show Airports" switched off by a click in the settings.
        TARNSettingsViewController* screen = openSettings();
        QVERIFY(screen);
        screen->tableView()->scrollToRowAtIndexPath(sv::IndexPath(2, 2), sv::TableView::ScrollPosition::Middle, false);
        TARNSettingsSwitchCell* row = nullptr;
        WAITFOR_VERIFY((row = qobject_cast<TARNSettingsSwitchCell*>(
                            screen->tableView()->cellForRowAtIndexPath(sv::IndexPath(2, 2))))
            && row->isVisible());
        QVERIFY(waitfor::windowAtRest(window()));
        QTest::mouseClick(row->cellSwitch(), Qt::LeftButton);
        WAITFOR_VERIFY(!settings.showAirports());
        closeEverything();
        const QImage hidden = picture();
        QVERIFY(hidden.save(screenshotPath(QStringLiteral("skyvane-airports-hidden.png"))));
        // The same places as before are looked at, so 0 means that rings which were there have
        // gone.
        QCOMPARE(ringsAt(hidden, airports), 0);

        // The switch is clicked a second time to show that the markers return, which also leaves
        // the setting as the test found it.
        screen = openSettings();
        QVERIFY(screen);
        screen->tableView()->scrollToRowAtIndexPath(sv::IndexPath(2, 2), sv::TableView::ScrollPosition::Middle, false);
        WAITFOR_VERIFY((row = qobject_cast<TARNSettingsSwitchCell*>(
                            screen->tableView()->cellForRowAtIndexPath(sv::IndexPath(2, 2))))
            && row->isVisible());
        QVERIFY(waitfor::windowAtRest(window()));
        QTest::mouseClick(row->cellSwitch(), Qt::LeftButton);
        WAITFOR_VERIFY(settings.showAirports());
        closeEverything();
        const QImage again = picture();
        QVERIFY(again.save(screenshotPath(QStringLiteral("skyvane-airports-shown.png"))));
        QVERIFY(ringsAt(again, airports) > 0);
    }

    // A change of map provider in the settings brings the other map up on what the first one
    // showed, as wide as it can show it, and the way back does the same: at the whole world (whose
    // region reaches past the 180th meridian on one side), across the 180th meridian, and at a city
    // with the home bookmark elsewhere, which only the launch goes to. The vector map used to keep
    // its own first view (Western Europe) for a region with a corner past the meridian, and the
    // offline map to show a wide region further north or south than it was.
    void aProviderChangeShowsWhatTheOldMapShowed_data()
    {
        // Qt Test checks each value of a row against its column's type, so the figures below are
        // written as doubles; a plain 20 would be an int and stop the test.
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("homeElsewhere");
        // Asked for less, the map stops where the world is as wide as the view.
        QTest::newRow("the whole world") << 20.0 << 60.0 << 0.0 << false;
        QTest::newRow("the whole world, centred on the meridian") << 0.0 << 180.0 << 0.0 << false;
        QTest::newRow("across the 180th meridian, by Fiji") << -17.7 << 178.4 << 4.0 << false;
        QTest::newRow("a city, with the home bookmark elsewhere") << 40.7 << -74.0 << 8.0 << true;
    }

    void aProviderChangeShowsWhatTheOldMapShowed()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(bool, homeElsewhere);
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        // Each row starts from the platform map of its own, whatever a failed row left.
        QVERIFY(onThePlatformMapAtRest());
        // Runs after each row, passed or failed. The empty value clears the bookmark's identifier,
        // so the next row does not start with Sydney as its home, and the platform map is brought
        // back.
        const auto restore = qScopeGuard([&] {
            settings.setValueForSetting(QVariant(), "kBookmarkuuid");
            onThePlatformMapAtRest();
        });
        // The bookmark is put far from the view under test. A new map that went to it, instead of
        // taking over the old map's view, would show Sydney and fail the comparison.
        if (homeElsewhere) {
            // Sydney.
            settings.setValueForSetting(-33.87, "kBookmarkLat");
            settings.setValueForSetting(151.21, "kBookmarkLon");
            settings.setValueForSetting(0.5, "kBookmarkLatSpan");
            settings.setValueForSetting(0.5, "kBookmarkLonSpan");
            settings.setValueForSetting(QStringLiteral("9F1C2E44-0B7D-4C51-A1E2-6D3B5F8A0C17"), "kBookmarkuuid");
        }
        mapVC()->mapView()->setCenterCoordinateAndZoom({ latitude, longitude }, zoom);
        WAITFOR_VERIFY(!mapVC()->mapView()->isMoving());
        // Read once the map is still, and kept as the reference for both changes. The way back is
        // thus compared with the first view and not with what the vector map made of it, so small
        // shifts cannot add up unnoticed.
        const sv::MapRect shown = mapVC()->visibleMapRect();

        TARNSettingsViewController* screen = openSettings();
        QVERIFY(screen);
        // The settings screen stays open for both changes: there to the vector map, segment 1, and
        // back to the platform map, segment 0.
        for (const MapProvider provider : { MapProvider::vectorKit, MapProvider::platform }) {
            // QPointer becomes null when the old controller is destroyed. With a plain pointer, a
            // new controller placed at the same address would look like the old one and fail the
            // check below.
            QPointer<TARNMapViewController> old = mapVC();
            QVERIFY(clickMapProviderSegment(screen, provider == MapProvider::vectorKit ? 1 : 0));
            WAITFOR_COMPARE(container()->mapProvider(), provider);
            TARNMapViewController* map = mapVC();
            QVERIFY(map != old);
            WAITFOR_COMPARE(map->appearanceState(), sv::ViewController::AppearanceState::Appeared);
            WAITFOR_VERIFY(!map->mapView()->isMoving());
            // An empty text means the two views agree; otherwise it describes how they differ and
            // becomes the failure message.
            const QString difference = mappixels::viewDifference(shown, map->visibleMapRect());
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        QVERIFY(windowPicture(window()).save(screenshotPath(
            QStringLiteral("skyvane-provider-change-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
        closeEverything();
    }

    void everyMenuRowOpensAScreenOrAPage()
    {
        // Links for the desktop's programs (the forum, the support mail) are caught here rather
        // than handed to a browser or a mail program.
        LinkCatcher links;
        // A handler is registered for one scheme at a time, so the web schemes and mailto each
        // need their own call.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &links, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &links, "open");
        // Declared after the catcher, so it runs first on leaving: the handlers are unregistered
        // while the object they point to still exists, also when a check fails in between.
        const auto restore = qScopeGuard([] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        });
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        const QList<Item> items = menu->itemsInSection(0) + menu->itemsInSection(1);
        // Every subsystem has registered its screen: no row is left out in the shipped application.
        QCOMPARE(items.size(), 12);
        for (Item item : items) {
            const QString title = menu->titleForItem(item);
            // A click on a row leaves the menu, so it is opened again for each one.
            menu = openMenu();
            QVERIFY2(menu, qPrintable(title));
            WAITFOR_VERIFY(cellShowing(menu->tableView(), title));
            // The map's own view is remembered because closing the menu may bring it to the front,
            // and that must not count as something the row opened.
            const QWidget* mapScreen = container()->view();
            // Both marks are taken with the menu open and just before the click, so what is new
            // afterwards comes from the row.
            const int linksBefore = int(links.opened.size());
            const QSet<QWidget*> shownBefore = visibleScreens();
            QVERIFY2(clickMenuRow(menu, item), qPrintable(title));
            // Something new comes up for every row: a screen, a panel over the map, or a page
            // handed to the desktop.
            const bool opened = QTest::qWaitFor(
                [&] {
                    if (int(links.opened.size()) > linksBefore)
                        return true;
                    sv::ViewController* front = frontScreen(root());
                    if (front && front != menu && front->isViewLoaded() && front->view()->isVisible()
                        && front->view() != mapScreen && !qobject_cast<TARNMenuViewController*>(front))
                        return true;
                    // Catches panels that do not become the front controller: a large widget must
                    // have appeared and the menu must have gone. Without the second condition, a
                    // change within the menu itself could pass.
                    return !(visibleScreens() - shownBefore).isEmpty() && !shownScreen<TARNMenuViewController>(root());
                },
                15000);
            QVERIFY2(opened, qPrintable(title + QStringLiteral(" opened nothing")));
            QVERIFY(waitfor::windowAtRest(window()));
            QVERIFY(
                windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-menu-row-%1.png").arg(int(item)))));
        }
        // Exactly two rows, the forum and the support mail, go to the desktop; the others have to
        // open inside the application.
        QCOMPARE(links.opened.size(), 2);
        closeEverything();
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the code moc
// generates for them has to be included after them, at the end.
int main(int argc, char* argv[])
{
    return runWebEngineTest<TestMenuEndToEnd>(argc, argv);
}

#include "tst_menuendtoend.moc"
