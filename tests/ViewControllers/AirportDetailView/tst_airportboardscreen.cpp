/*
 * Runs AirportDetailViewController inside real windows, with a local server answering its
 * requests, and checks it both as a whole screen and as the content of the map's detail pane.
 * Showing the window is what starts the first fetch; the tests then wait for loading to end before
 * they look at rows. The pane test follows one board through preview, a switch of board, the open
 * state, a second airport and closing, so each of its steps depends on the state left by the one
 * before.
 */
#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <LiveTraffic/TARNAirport.h>
#include <Networking/NetworkManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The board screen: one request when it opens (not one for the airport and another for the
// view), a visible way to close it when shown whole, rows of the shown board, the poll that
// refreshes without hiding the board, and the board as the detail pane's content.
class TestAirportBoardScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;

    // The values are read by position: the fourth is the code the requests are expected to carry,
    // LHR here and LGW for Gatwick. Each call makes a new object, so tests that pass it twice hand
    // over equal airports, not the same one.
    static std::shared_ptr<TARNAirport> heathrow()
    {
        return std::make_shared<TARNAirport>(QVariantList {
            "Heathrow", "London", "United Kingdom", "LHR", "EGLL", 51.47, -0.45, true, QString(), true });
    }

    static std::shared_ptr<TARNAirport> gatwick()
    {
        return std::make_shared<TARNAirport>(
            QVariantList { "Gatwick", "London", "United Kingdom", "LGW", "EGKK", 51.15, -0.18, true, QString(), true });
    }

    // Waits for the state and for the end of movement together, so that the checks after it don't
    // run while the pane is still sliding. A timeout fails the test but by default returns only
    // from this helper, not from the test that called it.
    static void settle(DetailPresentationViewController* pane, PaneState state)
    {
        QTRY_VERIFY_WITH_TIMEOUT(pane->currentState() == state && !pane->paneIsMoving(), 5000);
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
        // Two departures, one of them cancelled, and no arrivals, so the two boards differ in
        // their row counts: 3 for departures and 1 for arrivals in the tests below.
        m_server->on("/api.php", TestReply { 200, R"({"success":true,"payload":{"arrivals":[],"departures":[
            {"flightNumber":"BA1","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1700042400,"offset":0,"cancelled":false},
            {"flightNumber":"BA2","depApt":"LHR","arrApt":"CDG","scheduledDepartureTime":1700046000,"offset":0,"cancelled":true}]}})" });
    }

    void opensWithOneRequestAndShowsTheDepartures()
    {
        auto* board = new AirportDetailViewController(heathrow(), true);
        // Sets the airport a second time before the view is shown. The count of 1 further down
        // proves that neither this call nor the constructor added a request to the one made on
        // opening.
        board->setAirport(heathrow());
        QCOMPARE(m_server->hits("/api.php"), 0);
        sv::Window window;
        window.resize(800, 600);
        window.setRootViewController(new sv::NavigationController(board));
        window.makeKeyAndVisible();
        QTRY_VERIFY(!board->loading());
        QCOMPARE(m_server->hits("/api.php"), 1);
        QCOMPARE(m_server->requests()[0].query.queryItemValue("airportCode"), QStringLiteral("LHR"));
        QCOMPARE(board->board(), AirportBoard::departures);
        // Two flights give three rows: one row is there whatever the board holds, and the empty
        // arrivals board below still counts 1. Row 0 is 80 high and the row after it 66.
        QCOMPARE(board->tableViewNumberOfRowsInSection(*board->tableView(), 0), 3);
        QCOMPARE(board->tableViewHeightForRowAtIndexPath(*board->tableView(), sv::IndexPath(0, 0)), 80.0);
        QCOMPARE(board->tableViewHeightForRowAtIndexPath(*board->tableView(), sv::IndexPath(0, 1)), 66.0);
        board->showArrivalBoard();
        QCOMPARE(board->tableViewNumberOfRowsInSection(*board->tableView(), 0), 1);
        QVERIFY(board->pollTimerActive());
    }

    // Shown whole the board has a Close button; it used to have none the user could see.
    void fullScreenBoardHasAVisibleClose()
    {
        AirportDetailViewController board(heathrow(), true);
        sv::BarButtonItem* close = board.navigationItem()->leftBarButtonItem();
        QVERIFY(close);
        QCOMPARE(close->title(), QStringLiteral("Close"));
    }

    void pollRefreshesWithoutHidingTheBoard()
    {
        auto* board = new AirportDetailViewController(heathrow(), true);
        sv::Window window;
        window.setRootViewController(new sv::NavigationController(board));
        window.makeKeyAndVisible();
        QTRY_VERIFY(!board->loading());
        // Attached after the first load has ended, so that load's own change isn't counted and any
        // signal must come from the poll.
        QSignalSpy loading(&board->data(), &AirportBoardData::loadingChanged);
        board->fetchData(false);
        QTRY_COMPARE(m_server->hits("/api.php"), 2);
        // The second hit comes before its reply is handled. Checking the spy without this wait
        // could miss a change of loading made by the reply.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(loading.count(), 0);
    }

    // In the pane the boards switch by the pane's own bar, and a switch opens the pane fully;
    // the board scrolls only once the pane is open; another airport reuses the board and fetches
    // its own; the close button closes the pane.
    void boardInThePaneSwitchesByThePaneBarAndTakesAnotherAirport()
    {
        // The content factory and the presenter are static settings, so both must be in place
        // before the container is asked to show an airport.
        DetailPresentationViewController::setContentFactory(
            DetailContentKind::Airport, AirportDetailViewController::paneContentFactory());
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        // The forced idiom is static too; the guard clears it even when a failed check leaves the
        // test early.
        const auto forgetIdiom = qScopeGuard([] { sv::Window::setForcedIdiom(std::nullopt); });
        sv::Window window;
        window.resize(390, 844);
        auto* container = new TARNMapContainerViewController;
        window.setRootViewController(new TARNRootNavigationController(container));
        window.makeKeyAndVisible();
        // The clicks below go to real widgets, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        container->showDetailPaneForAnnotation(heathrow());
        auto* pane = qobject_cast<DetailPresentationViewController*>(container->detailPresentationVC());
        QVERIFY(pane);
        settle(pane, PaneState::Preview);
        auto* board = dynamic_cast<AirportDetailViewController*>(pane->contentViewController());
        QVERIFY(board);
        QCOMPARE(board->presentingVC(), pane);
        QTRY_VERIFY(!board->loading());
        QCOMPARE(m_server->hits("/api.php"), 1);
        QCOMPARE(board->tableViewNumberOfRowsInSection(*board->tableView(), 0), 3);
        QVERIFY(!board->tableView()->isScrollEnabled());
        const auto buttons = pane->tabBarView()->buttons();
        // The pane's bar holds the board's own button objects, so clicking board->arrivalsButton()
        // below is a click in the pane's bar.
        QVERIFY(buttons && buttons->contains(board->departuresButton()) && buttons->contains(board->arrivalsButton()));
        // The label is kept for the rest of the test, which relies on the board changing its text
        // in place and not putting a new title view there.
        auto* title = qobject_cast<QLabel*>(board->navigationItem()->titleView());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Heathrow Departures"));

        QTest::mouseClick(board->arrivalsButton(), Qt::LeftButton);
        // The board switches within the click itself, so this needs no wait, while the pane's
        // opening is a movement that settle waits for.
        QCOMPARE(board->board(), AirportBoard::arrivals);
        QCOMPARE(title->text(), QStringLiteral("Heathrow Arrivals"));
        QCOMPARE(board->tableViewNumberOfRowsInSection(*board->tableView(), 0), 1);
        settle(pane, PaneState::Open);
        QVERIFY(board->interactionEnabled());
        QVERIFY(board->tableView()->isScrollEnabled());

        container->showDetailPaneForAnnotation(gatwick());
        // The same pointer as before: the new airport goes into the existing controller, which
        // keeps its choice of board, so the title becomes Gatwick Arrivals and not Departures.
        QCOMPARE(dynamic_cast<AirportDetailViewController*>(pane->contentViewController()), board);
        QTRY_COMPARE(m_server->hits("/api.php"), 2);
        QCOMPARE(m_server->requests()[1].query.queryItemValue("airportCode"), QStringLiteral("LGW"));
        QTRY_COMPARE(title->text(), QStringLiteral("Gatwick Arrivals"));

        // In the pane the left bar button is a widget of its own, so it can be tested for
        // visibility and clicked.
        QWidget* close = board->navigationItem()->leftBarButtonItem()->customView();
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        // The container lets go of the pane only some time after the click, hence the wait of up
        // to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!container->detailPresentationVC(), 5000);
        // An empty factory takes back the static registration made at the start of this test.
        DetailPresentationViewController::setContentFactory(DetailContentKind::Airport, {});
    }
};

// These tests build widgets, so they need the full application object that QTEST_MAIN creates,
// unlike the guiless main used where only an event loop is required.
QTEST_MAIN(TestAirportBoardScreen)
#include "tst_airportboardscreen.moc"
