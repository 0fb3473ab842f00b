#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/TARNNavigationController.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

// The bookmark screens over the application's real store and settings, opened from the map as
// the user opens them: the home toggle, jumping to a bookmark, creating, naming and deleting.
class TestBookmarkScreens : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    std::unique_ptr<Window> m_window;
    TARNMapContainerViewController* m_container = nullptr;

    TARNBookmarksViewController* list() const
    {
        auto* navigation = qobject_cast<NavigationController*>(m_container->presentedViewController());
        return navigation ? qobject_cast<TARNBookmarksViewController*>(navigation->viewControllers().first()) : nullptr;
    }

    TARNCheckCellSubtitle* cell(int row) const
    {
        return static_cast<TARNCheckCellSubtitle*>(
            list()->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    }

    void openList()
    {
        m_container->showBookmarks(nullptr);
        QTRY_VERIFY(list() && list()->isViewLoaded() && list()->tableView()->isVisible());
        QTRY_VERIFY(cell(0));
    }

    static TARNSettingsManager& settings() { return TARNSettingsManager::sharedInstance(); }

private slots:
    void initTestCase()
    {
        ApplicationPaths::setRootForTesting(m_data.path());
        QVERIFY(!ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::Bookmarks,
            [](const QVariant&) { return new TARNBookmarksViewController; });
        QVERIFY(TARNCoreDataManager::sharedInstance().managedObjectContext());
    }

    void init()
    {
        m_window = std::make_unique<Window>();
        m_window->resize(1024, 768);
        m_container = new TARNMapContainerViewController;
        m_window->setRootViewController(new TARNRootNavigationController(m_container));
        m_container->loadMapWithProvider(MapProvider::platform);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Two bookmarks and the current location as home.
        TARNBookmarkList bookmarks(TARNCoreDataManager::sharedInstance().managedObjectContext(), settings());
        bookmarks.fetchBookmarks();
        while (!bookmarks.bookmarks().empty())
            QVERIFY(!bookmarks.deleteBookmark(0));
        QVERIFY(!bookmarks.setHome(nullptr));
        QVERIFY(!bookmarks.saveBookmark(nullptr, QStringLiteral("London"), { { 51.5, -0.1 }, { 1.0, 1.5 } }));
        QVERIFY(!bookmarks.saveBookmark(nullptr, QStringLiteral("Alps"), { { 46.5, 9.5 }, { 3.0, 4.0 } }));
    }

    void cleanup() { m_window.reset(); }

    void homeToggleMovesToTheChosenBookmarkAndStoresItsRegion()
    {
        openList();
        QCOMPARE(list()->tableView()->numberOfRowsInSection(0), 3);
        QCOMPARE(cell(0)->titleLabel()->text(), QStringLiteral("Current Location"));
        QVERIFY(cell(0)->toggleButton()->isSelected());
        QCOMPARE(cell(1)->titleLabel()->text(), QStringLiteral("Alps"));
        QCOMPARE(cell(1)->subtitleLabel()->text(), QStringLiteral("46.50, 9.50"));

        QTest::mouseClick(cell(1)->toggleButton(), Qt::LeftButton);
        QTRY_VERIFY(cell(1)->toggleButton()->isSelected());
        QVERIFY(!cell(0)->toggleButton()->isSelected());
        QVERIFY(!cell(2)->toggleButton()->isSelected());
        const auto alps = list()->bookmarkList().bookmarks().front();
        QCOMPARE(settings().bookmarkUUID(), alps->bookmarkuuid());
        const CoordinateRegion home = settings().getRegionForHomeBookmarkLocation();
        QCOMPARE(home.center.latitude, 46.5);
        QCOMPARE(home.span.longitudeDelta, 4.0);

        // Deleting the home bookmark makes the current location home again.
        list()->tableViewCommitEditingStyleForRowAtIndexPath(
            *list()->tableView(), TableViewCell::EditingStyle::Delete, IndexPath::forRow(1, 0));
        QTRY_COMPARE(list()->tableView()->numberOfRowsInSection(0), 2);
        QVERIFY(settings().bookmarkUUID().isEmpty());
        QTRY_VERIFY(cell(0)->toggleButton()->isSelected());
    }

    void choosingABookmarkShowsItsRegionOnTheMap()
    {
        openList();
        QTest::mouseClick(cell(2), Qt::LeftButton, {}, cell(2)->rect().center());
        QTRY_VERIFY(!m_container->presentedViewController());
        const Coordinate2D centre = m_container->mapVC()->centerCoordinate();
        QVERIFY2(std::abs(centre.latitude - 51.5) < 0.5 && std::abs(centre.longitude + 0.1) < 0.5,
            qPrintable(QStringLiteral("%1, %2").arg(centre.latitude).arg(centre.longitude)));
    }

    void savingWithoutANameIsRefusedAndKeepsTheScreen()
    {
        openList();
        QTest::mouseClick(list()->addButton(), Qt::LeftButton);
        auto* navigation = list()->navigationController();
        TARNBookmarksCreateViewController* create = nullptr;
        QTRY_VERIFY((create = qobject_cast<TARNBookmarksCreateViewController*>(navigation->topViewController())));
        create->saveWithName(QStringLiteral("   "));
        auto* alert = qobject_cast<AlertController*>(navigation->presentedViewController());
        QVERIFY(alert);
        QCOMPARE(alert->alertTitle(), QStringLiteral("Unable to save bookmark"));
        QCOMPARE(alert->message(), QStringLiteral("You must enter a name in order to save a bookmark"));
        QCOMPARE(navigation->topViewController(), create);
        QCOMPARE(list()->bookmarkList().bookmarks().size(), size_t(2));
    }

    void newBookmarkKeepsTheMapsRegionAndIsListedOnReturn()
    {
        m_container->mapVC()->setMapRegion({ { 40.0, -3.7 }, { 2.0, 2.0 } });
        openList();
        QTest::mouseClick(list()->addButton(), Qt::LeftButton);
        auto* navigation = list()->navigationController();
        TARNBookmarksCreateViewController* create = nullptr;
        QTRY_VERIFY((create = qobject_cast<TARNBookmarksCreateViewController*>(navigation->topViewController())));
        QTRY_VERIFY(create->isViewLoaded() && create->view()->isVisible());
        create->saveWithName(QStringLiteral("Madrid"));
        QTRY_COMPARE(navigation->topViewController(), list());
        QTRY_COMPARE(list()->tableView()->numberOfRowsInSection(0), 4);
        bool found = false;
        for (const auto& bookmark : list()->bookmarkList().bookmarks()) {
            if (bookmark->bookmarkName() != QStringLiteral("Madrid"))
                continue;
            found = true;
            const CoordinateRegion region = TARNBookmarkList::regionOf(*bookmark);
            QVERIFY(std::abs(region.center.latitude - 40.0) < 0.5);
            QVERIFY(std::abs(region.center.longitude + 3.7) < 0.5);
            QVERIFY(region.span.latitudeDelta > 0 && region.span.longitudeDelta > 0);
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestBookmarkScreens)
#include "tst_bookmarkscreens.moc"
