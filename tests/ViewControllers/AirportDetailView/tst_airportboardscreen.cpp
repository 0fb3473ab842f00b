#include "Platform/Http/TestServer.h"

#include <LiveTraffic/TARNAirport.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>

#include <QTemporaryDir>
#include <QtTest>

// The board screen: one request when it opens (not one for the airport and another for the
// view), a visible way to close it when shown whole, rows of the shown board, and the poll
// that refreshes without hiding the board.
class TestAirportBoardScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;

    static std::shared_ptr<TARNAirport> heathrow()
    {
        return std::make_shared<TARNAirport>(QVariantList {"Heathrow", "London", "United Kingdom", "LHR", "EGLL", 51.47, -0.45, true,
                                                           QString(), true});
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
        m_server->on("/api.php", TestReply {200, R"({"success":true,"payload":{"arrivals":[],"departures":[
            {"flightNumber":"BA1","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1700042400,"offset":0,"cancelled":false},
            {"flightNumber":"BA2","depApt":"LHR","arrApt":"CDG","scheduledDepartureTime":1700046000,"offset":0,"cancelled":true}]}})"});
    }

    void opensWithOneRequestAndShowsTheDepartures()
    {
        auto* board = new AirportDetailViewController(heathrow(), true);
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
        QSignalSpy loading(&board->data(), &AirportBoardData::loadingChanged);
        board->fetchData(false);
        QTRY_COMPARE(m_server->hits("/api.php"), 2);
        QTest::qWait(100);
        QCOMPARE(loading.count(), 0);
    }
};

QTEST_MAIN(TestAirportBoardScreen)
#include "tst_airportboardscreen.moc"
