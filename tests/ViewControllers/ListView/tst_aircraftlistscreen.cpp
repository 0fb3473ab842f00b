#include "WaitFor.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ListView/AircraftListModel.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include "LiveTraffic/ApplyBatch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {
std::shared_ptr<TARNPlane> plane(const char* hex, const char* fltno, double latitude)
{
    TARNPlaneRow row;
    row.fltno = fltno;
    row.reg = "G-TEST";
    row.type = "A320";
    row.latitude = latitude;
    row.longitude = 0;
    row.speed = 300;
    row.mtime = 1700000000;
    return std::make_shared<TARNPlane>(
        TARNPlaneDataManager::sharedInstance().context(), QString::fromLatin1(hex), "A", row);
}
} // namespace

// The aircraft list screen over the shared marker collection: lettered sections for all
// aircraft, the nearby ones by distance from the given fix, and only the latest of overlapping
// loads shown.
class TestAircraftListScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        auto batch = std::make_shared<TARNMarkerBatch>();
        batch->add = { plane("AAAAA1", "BA1", 51.0), plane("AAAAA2", "AF2", 51.05), plane("AAAAA3", "BA3", 60.0) };
        applyBatch(batch);
        TARNMapContainerViewController::setLocationFetcher(
            [](TARNMapContainerViewController::LocationCallback callback) {
                callback(sv::Coordinate2D { 51.0, 0.0 }, QString());
            });
    }
    void cleanupTestCase() { TARNQuadTreeManager::sharedInstance().removeAllObjects(); }

    void allAircraftInLetteredSections()
    {
        auto* list = new AircraftListViewController(AircraftListType::all);
        sv::Window window;
        window.setRootViewController(new sv::NavigationController(list));
        window.makeKeyAndVisible();
        QTRY_VERIFY(!list->loading());
        QCOMPARE(list->sectionIndexTitles(), (QStringList { "A", "B" }));
        QCOMPARE(list->numberOfSectionsInTableView(*list->tableView()), 2);
        QCOMPARE(list->tableViewNumberOfRowsInSection(*list->tableView(), 1), 2);
        QCOMPARE(list->aircraftAtIndexPath(sv::IndexPath(1, 1))->fltno, QStringLiteral("BA3"));
    }

    void nearbyAircraftByDistance()
    {
        auto* list = new AircraftListViewController(AircraftListType::nearby);
        sv::Window window;
        window.setRootViewController(new sv::NavigationController(list));
        window.makeKeyAndVisible();
        QTRY_VERIFY(!list->loading());
        QCOMPARE(list->nearbyAircraft().size(), std::size_t(2));
        QCOMPARE(list->nearbyAircraft()[0].fltno, QStringLiteral("BA1"));
        QCOMPARE(list->tableViewTitleForHeaderInSection(*list->tableView(), 0),
            QStringLiteral("Nearby aircraft sorted by distance"));
    }

    // Without a fix the nearby list stays empty and offers the way to the settings its
    // message names.
    void nearbyWithoutAFixOffersTheSettings()
    {
        TARNMapContainerViewController::setLocationFetcher(
            [](TARNMapContainerViewController::LocationCallback callback) {
                callback(std::nullopt, QStringLiteral("denied"));
            });
        auto* list = new AircraftListViewController(AircraftListType::nearby);
        sv::Window window;
        window.setRootViewController(new sv::NavigationController(list));
        window.makeKeyAndVisible();
        QTRY_VERIFY(qobject_cast<sv::AlertController*>(list->presentedViewController()));
        auto* alert = qobject_cast<sv::AlertController*>(list->presentedViewController());
        QCOMPARE(alert->alertTitle(), QStringLiteral("Unable to determine location"));
        QStringList choices;
        for (const sv::AlertController::Action& action : alert->actions())
            choices << action.title;
        QCOMPARE(choices, (QStringList { "Open Settings", "Continue" }));
        QVERIFY(list->nearbyAircraft().empty());
        TARNMapContainerViewController::setLocationFetcher(
            [](TARNMapContainerViewController::LocationCallback callback) {
                callback(sv::Coordinate2D { 51.0, 0.0 }, QString());
            });
    }

    // The list is a snapshot: an aircraft that left coverage and came back has a new marker on
    // the map by the time its row is clicked, and that marker is the one selected.
    void aClickSelectsTheMarkerTheMapHoldsNow()
    {
        std::vector<AircraftListEntry> entries = AircraftListModel::fetchFilteredAircraft();
        auto row = std::find_if(
            entries.begin(), entries.end(), [](const AircraftListEntry& e) { return e.adshex == "AAAAA2"; });
        QVERIFY(row != entries.end());
        const std::shared_ptr<TARNPlane> listed = row->plane;
        QCOMPARE(AircraftListModel::markerToSelect(*row), listed);

        auto replace = std::make_shared<TARNMarkerBatch>();
        replace->remove = { listed };
        applyBatch(replace);
        // Gone from the map: the row's own marker is all there is.
        QCOMPARE(AircraftListModel::markerToSelect(*row), listed);
        auto back = std::make_shared<TARNMarkerBatch>();
        const std::shared_ptr<TARNPlane> returned = plane("AAAAA2", "AF2", 51.06);
        back->add = { returned };
        applyBatch(back);
        QCOMPARE(AircraftListModel::markerToSelect(*row), returned);
    }

    // Two loads under way: the one asked for last is shown, even when the first ends later.
    void onlyTheLatestLoadIsShown()
    {
        auto* list = new AircraftListViewController(AircraftListType::all);
        sv::Window window;
        window.setRootViewController(new sv::NavigationController(list));
        window.makeKeyAndVisible();
        QTRY_VERIFY(!list->loading());
        QSignalSpy loaded(list, &AircraftListViewController::loaded);
        list->setSortKey(QStringLiteral("fltno"));
        list->reloadData();
        list->setSortDirection(AircraftListSortDirection::descending);
        list->reloadData();
        QTRY_COMPARE(loaded.count(), 1);
        // Both loads have ended and handed over what they found.
        QVERIFY(waitfor::globalQueueDrained());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(list->allAircraft().front().fltno, QStringLiteral("BA3"));
    }

    // The list's type switch is the bar's title only while the list is on top: closing the
    // list takes it along.
    void theTypeSwitchGoesWithTheList()
    {
        sv::Window window;
        auto* navigation = new sv::NavigationController(new sv::ViewController);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        auto* list = new AircraftListViewController(AircraftListType::all);
        const QPointer<sv::SegmentedControl> typeSwitch = list->segmentedControl();
        navigation->pushViewController(list, false);
        QTRY_VERIFY(typeSwitch->isVisible());
        navigation->popViewControllerAnimated(false);
        QTRY_VERIFY(typeSwitch.isNull());
    }
};

QTEST_MAIN(TestAircraftListScreen)
#include "tst_aircraftlistscreen.moc"
