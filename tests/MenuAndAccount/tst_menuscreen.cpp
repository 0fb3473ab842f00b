// The menu over the map screen: the rows it lists as their screens exist, where each leads,
// the support mail and forum, and the reset behind the version.

#include "MenuTestSupport.h"
#include "WaitForScreens.h"

#include <Application/TARNCoreDataManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using Item = TARNMenuViewController::Item;
using Screen = TARNMapContainerViewController::Screen;

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A screen another subsystem would provide.
class StandInScreen : public sv::ViewController {
    Q_OBJECT
public:
    explicit StandInScreen(const QString& name) { setObjectName(name); }
};

class TestMenuScreen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    TARNMapContainerViewController* m_container = nullptr;
    UrlCatcher m_catcher;
    int m_restarts = 0;

    TARNMenuViewController* openMenu()
    {
        m_container->showMenu(nullptr);
        TARNMenuViewController* menu = nullptr;
        QTest::qWaitFor([&] {
            menu = qobject_cast<TARNMenuViewController*>(topScreen(m_container));
            return menu && menu->isViewLoaded() && menu->view()->isVisible();
        });
        return menu;
    }

    QStringList titles(TARNMenuViewController* menu, int section)
    {
        QStringList list;
        for (Item item : menu->itemsInSection(section))
            list.append(TARNMenuViewController::titleForItem(item));
        return list;
    }

    void clickRow(TARNMenuViewController* menu, Item item)
    {
        for (int section = 0; section < 2; ++section) {
            const int row = int(menu->itemsInSection(section).indexOf(item));
            if (row < 0)
                continue;
            const sv::IndexPath path(section, row);
            menu->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
            sv::TableViewCell* cell = nullptr;
            QTest::qWaitFor(
                [&] { return (cell = menu->tableView()->cellForRowAtIndexPath(path)) && cell->isVisible(); });
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, 20));
            return;
        }
        QFAIL("no such row");
    }

    static void registerStandIns()
    {
        for (const auto& [screen, name] :
            std::initializer_list<std::pair<Screen, const char*>> { { Screen::Filters, "filters" },
                { Screen::PlaybackControls, "playback" }, { Screen::NearbyPlanes, "nearby" },
                { Screen::ChartList, "charts" }, { Screen::Bookmarks, "bookmarks" }, { Screen::AR, "camera" } }) {
            const QString objectName = QString::fromLatin1(name);
            TARNMapContainerViewController::setScreenFactory(
                screen, [objectName](const QVariant&) -> sv::ViewController* { return new StandInScreen(objectName); });
        }
    }

    static void unregisterStandIns()
    {
        for (Screen screen : { Screen::Filters, Screen::PlaybackControls, Screen::NearbyPlanes, Screen::ChartList,
                 Screen::Bookmarks, Screen::AR })
            TARNMapContainerViewController::setScreenFactory(screen, {});
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        // The camera view asks for the camera and the position: this machine has both and the
        // user allows them.
        sv::DeviceAuthorization::setAvailabilityCheck(sv::ProtectedResource::Camera, [] { return true; });
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(51.47, -0.45));
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
        TARNMapContainerViewController::setScreenFactory(
            Screen::Menu, [](const QVariant&) -> sv::ViewController* { return new TARNMenuViewController; });
        TARNMapContainerViewController::setScreenFactory(
            Screen::Settings, [](const QVariant&) -> sv::ViewController* { return new TARNSettingsViewController; });
        TARNMenuViewController::setRestartHandler([this] { ++m_restarts; });
    }

    void cleanupTestCase()
    {
        for (const char* scheme : { "mailto", "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init()
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1100, 900);
        m_container = new TARNMapContainerViewController;
        m_window->setRootViewController(new TARNRootNavigationController(m_container));
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_catcher.opened.clear();
        m_restarts = 0;
        TARNPlaneDataManager::sharedInstance().setPlaybackActive(false);
    }

    void cleanup()
    {
        unregisterStandIns();
        m_window.reset();
    }

    void onlyFeaturesWhoseScreensExistAreListed()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Menu"));
        QCOMPARE(titles(menu, 0), QStringList({ "Alerts", "Settings" }));
        QCOMPARE(titles(menu, 1), QStringList({ "Open Help", "Contact Support", "Forums", "More Tarnwick Apps" }));
        menu->close();
        QTRY_VERIFY(!m_container->presentedViewController());

        registerStandIns();
        menu = openMenu();
        QCOMPARE(titles(menu, 0),
            QStringList({ "Filters", "Alerts", "Playback", "Aircraft List View", "Aviation Charts", "Bookmarks",
                "Augmented Reality", "Settings" }));
        QCOMPARE(menu->tableView()->numberOfRowsInSection(0), 8);
        QCOMPARE(menu->tableView()->rectForRowAtIndexPath(sv::IndexPath(0, 0)).height(), 50.0);
        QVERIFY(menu->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 1))->imageView()->image().width() > 0);
        QCOMPARE(menu->versionLabel()->text(), QStringLiteral("Skyvane 0.1.0 (1)"));
    }

    void featureRowsCloseTheMenuAndOpenTheirScreenOnTheMap_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("screen");
        QTest::newRow("aircraft list") << int(Item::AircraftList) << "nearby";
        QTest::newRow("charts") << int(Item::Charts) << "charts";
        QTest::newRow("bookmarks") << int(Item::Bookmarks) << "bookmarks";
        QTest::newRow("camera") << int(Item::AugmentedReality) << "camera";
    }
    void featureRowsCloseTheMenuAndOpenTheirScreenOnTheMap()
    {
        QFETCH(int, item);
        QFETCH(QString, screen);
        registerStandIns();
        TARNMenuViewController* menu = openMenu();
        QPointer<TARNMenuViewController> weakMenu(menu);
        clickRow(menu, Item(item));
        QTRY_VERIFY(!weakMenu);
        QTRY_VERIFY(topScreen(m_container) && topScreen(m_container)->objectName() == screen);
    }

    // The filters come onto the menu's own stack, as the alerts and the settings do: the way
    // back leads to the menu.
    void theFiltersComeOntoTheMenusStack()
    {
        registerStandIns();
        TARNMenuViewController* menu = openMenu();
        clickRow(menu, Item::Filters);
        sv::ViewController* filters = nullptr;
        QTRY_VERIFY((filters = topScreen(m_container)) && filters->objectName() == QStringLiteral("filters"));
        QVERIFY(filters->navigationController());
        const QList<sv::ViewController*> stack = filters->navigationController()->viewControllers();
        QCOMPARE(stack.size(), 2);
        QCOMPARE(stack.first(), menu);
        filters->navigationController()->popViewControllerAnimated(false);
        QTRY_COMPARE(topScreen(m_container), menu);
    }

    void playbackRowShowsTheControlsOnTheMap()
    {
        registerStandIns();
        clickRow(openMenu(), Item::Playback);
        QTRY_VERIFY(m_container->playbackVC());
        QCOMPARE(m_container->playbackVC()->objectName(), QStringLiteral("playback"));
    }

    void theCameraViewIsRefusedDuringPlayback()
    {
        registerStandIns();
        TARNPlaneDataManager::sharedInstance().setPlaybackActive(true);
        TARNMenuViewController* menu = openMenu();
        clickRow(menu, Item::AugmentedReality);
        QTRY_VERIFY(shownAlert(m_container));
        QCOMPARE(shownAlert(m_container)->alertTitle(), QStringLiteral("Unable to access AR"));
        QCOMPARE(shownAlert(m_container)->actions().front().title, QStringLiteral("Cancel"));
        chooseAlertAction(shownAlert(m_container), "Cancel");
        QTRY_VERIFY(topScreen(m_container) == menu);
        TARNPlaneDataManager::sharedInstance().setPlaybackActive(false);
    }

    void supportRowsOpenTheirScreensOrTheDesktopsPrograms()
    {
        TARNMenuViewController* menu = openMenu();
        clickRow(menu, Item::Alerts);
        QTRY_VERIFY(qobject_cast<TARNAlertViewController*>(topScreen(m_container)));
        menu->navigationController()->popViewControllerAnimated(false);
        QTRY_COMPARE(topScreen(m_container), menu);

        // The settings come onto the menu's own stack: the way back leads to the menu.
        clickRow(menu, Item::Settings);
        QTRY_VERIFY(qobject_cast<TARNSettingsViewController*>(topScreen(m_container)));
        QCOMPARE(menu->navigationController()->viewControllers().size(), 2);
        menu->navigationController()->popViewControllerAnimated(false);
        QTRY_COMPARE(topScreen(m_container), menu);

        clickRow(menu, Item::MoreApps);
        QTRY_VERIFY(qobject_cast<TARNAppsViewController*>(topScreen(m_container)));
        menu->navigationController()->popViewControllerAnimated(false);
        QTRY_COMPARE(topScreen(m_container), menu);

        clickRow(menu, Item::Help);
        QTRY_VERIFY(qobject_cast<TARNHelpViewController*>(topScreen(m_container)));
        QCOMPARE(topmostPresented(m_container)->modalPresentationStyle(), sv::ModalPresentationStyle::FormSheet);
        topmostPresented(m_container)->dismissViewController(false);
        QTRY_COMPARE(topScreen(m_container), menu);

        clickRow(menu, Item::Forums);
        QTRY_COMPARE(m_catcher.opened.size(), 1);
        QCOMPARE(m_catcher.opened.first(), QUrl(sv::ServiceConfiguration::shared().forumURL()));

        clickRow(menu, Item::ContactSupport);
        QTRY_COMPARE(m_catcher.opened.size(), 2);
        QCOMPARE(m_catcher.opened.last().scheme(), QStringLiteral("mailto"));
    }

    void tenTapsOnTheVersionOfferAResetThatSavesEmptiesAndRestarts()
    {
        sv::UserDefaults::standard().setBool(true, QStringLiteral("kHasShownIntroView"));
        sv::UserDefaults::standard().setObject(QVariantMap { { "airports", 3 } }, QStringLiteral("metadata-versions"));
        TARNMenuViewController* menu = openMenu();
        QWidget* footer = menu->tableView()->tableFooterView();
        QVERIFY(footer);
        menu->tableView()->scrollToRowAtIndexPath(sv::IndexPath(1, 3), sv::TableView::ScrollPosition::Bottom, false);
        QTRY_VERIFY(footer->isVisible());
        QCOMPARE(sv::gestureRecognizers(footer).size(), 1);
        const waitfor::GestureFailures gaveUp(sv::gestureRecognizers(footer).first());
        for (int tap = 0; tap < 9; ++tap)
            QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
        QTRY_COMPARE(gaveUp.count(), 1);
        QVERIFY(!shownAlert(m_container));
        for (int tap = 0; tap < 10; ++tap)
            QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
        QTRY_VERIFY(shownAlert(m_container));
        chooseAlertAction(shownAlert(m_container), "Cancel");
        // Gone, not only answered: an alert takes one answer, and the next one is a new alert.
        QTRY_VERIFY(!qobject_cast<sv::AlertController*>(topmostPresented(m_container)));
        QCOMPARE(m_restarts, 0);

        menu->respondToTapGesture();
        QTRY_VERIFY(shownAlert(m_container));
        chooseAlertAction(shownAlert(m_container), "Reset");
        QTRY_COMPARE(m_restarts, 1);
        QCOMPARE(sv::UserDefaults::standard().boolForKey(QStringLiteral("kHasShownIntroView")), false);
        QVERIFY(!sv::UserDefaults::standard().objectForKey(QStringLiteral("metadata-versions")).isValid());
        // Written to the file before the restart.
        sv::UserDefaults reread(sv::UserDefaults::standard().filePath());
        QVERIFY(!reread.objectForKey(QStringLiteral("metadata-versions")).isValid());
    }
};

QTEST_MAIN(TestMenuScreen)
#include "tst_menuscreen.moc"
