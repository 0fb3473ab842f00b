/*
 * Drives AirportBoardData through the shared NetworkManager against a local HTTP server and checks
 * what each reply does to the board. A test registers its answer for /api.php, sets the airport
 * code, fetches and then waits. Tests that expect nothing to change wait twice, first for the
 * server's hit and then for the client to finish with the reply. One test calls applyBoards
 * directly, which fixes the order of late replies without a network.
 */
#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <Networking/NetworkManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <ViewControllers/AirportDetailView/AirportBoardData.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives a whole successful reply with no arrivals and one departure. The flight number is pasted
// into the JSON unescaped, so it must hold no quotes or backslashes.
QByteArray board(const QByteArray& flight)
{
    return R"({"success":true,"payload":{"arrivals":[],"departures":[{"flightNumber":")" + flight
        + R"(","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1700042400,"offset":0,"cancelled":false}]}})";
}

} // namespace

// The board's requests against a real server: one request per fetch with the airport's code,
// the loading state ended by any usable reply, failures that change nothing, and replies for an
// airport no longer shown, or older than one already taken, dropped.
class TestAirportBoardFetch : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void init()
    {
        // A new server for each test and each data row, so hits and requests count from zero.
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
    }

    void fetchAsksForTheAirportAndEndsLoading()
    {
        m_server->on("/api.php", TestReply { 200, board("BA1") });
        AirportBoardData data;
        data.setAirportCode(QStringLiteral("LHR"));
        // The board is loading as soon as it has a code, before any request. The wait below
        // therefore passes only once a reply has ended that state.
        QVERIFY(data.loading());
        data.fetchData(true);
        QTRY_VERIFY(!data.loading());
        QCOMPARE(data.departures().size(), std::size_t(1));
        QCOMPARE(m_server->requests().size(), std::size_t(1));
        QCOMPARE(m_server->requests()[0].query.queryItemValue("r"), QStringLiteral("airport"));
        QCOMPARE(m_server->requests()[0].query.queryItemValue("airportCode"), QStringLiteral("LHR"));
    }

    void failedRepliesChangeNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The two status rows carry a body that would fill the board under 200, so only the status
        // can be what rejects it. The two rows after them turn this round: status 200 with an
        // unusable body.
        QTest::newRow("203") << 203 << board("X");
        QTest::newRow("199") << 199 << board("X");
        QTest::newRow("no success") << 200 << QByteArray(R"({"success":false,"payload":{}})");
        QTest::newRow("payload not an object") << 200 << QByteArray(R"({"success":true,"payload":[]})");
    }
    void failedRepliesChangeNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->on("/api.php", TestReply { status, body });
        AirportBoardData data;
        data.setAirportCode(QStringLiteral("LHR"));
        data.fetchData(true);
        QTRY_COMPARE(m_server->hits("/api.php"), 1);
        // The hit only shows that the server saw the request. Without this wait the checks below
        // would pass before the client had looked at the reply.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QVERIFY(data.loading());
        QVERIFY(data.departures().empty());
    }

    // The poll asks without the loading state; a board whose first fetch failed still leaves
    // the loading state with the first usable reply, whoever asked for it.
    void pollReplyEndsALoadingThatFailedBefore()
    {
        m_server->on("/api.php", TestReply { 500, "{}" });
        AirportBoardData data;
        data.setAirportCode(QStringLiteral("LHR"));
        data.fetchData(true);
        QTRY_COMPARE(m_server->hits("/api.php"), 1);
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QVERIFY(data.loading());
        // Registered only after the 500 has been taken up, so the first fetch can't receive the
        // good reply.
        m_server->on("/api.php", TestReply { 200, board("BA2") });
        data.fetchData(false);
        QTRY_VERIFY(!data.loading());
        QCOMPARE(data.departures().at(0)->flightNo, QStringLiteral("BA2"));
    }

    void replyForAnAirportNoLongerShownIsDropped()
    {
        AirportBoardData data;
        data.setAirportCode(QStringLiteral("LHR"));
        // Taken while LHR is shown; the change to CDG below makes this value out of date.
        const quint64 first = data.generation();
        AirportBoardReply reply;
        reply.departures.items.push_back(std::make_shared<AirportBoardItem>(
            "OLD", "LHR", "JFK", 1.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, false));
        data.setAirportCode(QStringLiteral("CDG"));
        data.applyBoards(reply, first, 1);
        QVERIFY(data.departures().empty());
        QVERIFY(data.loading());
        // The same reply with the current generation is accepted, which shows that the old
        // generation alone caused the drop above.
        data.applyBoards(reply, data.generation(), 2);
        QCOMPARE(data.departures().size(), std::size_t(1));
        // An older request's reply arriving after a newer one is dropped too.
        AirportBoardReply older;
        // The generation is current here, but request number 1 is below the 2 already applied. The
        // reply is empty, so taking it would bring the count from 1 to 0.
        data.applyBoards(older, data.generation(), 1);
        QCOMPARE(data.departures().size(), std::size_t(1));
    }

    void replyAfterTheBoardIsGoneDoesNothing()
    {
        m_server->on("/api.php", TestReply { 200, board("BA3") });
        auto data = std::make_unique<AirportBoardData>();
        data->setAirportCode(QStringLiteral("LHR"));
        data->fetchData(true);
        // Destroyed before the test waits for the hit, so the reply is handled with no board left
        // to receive it.
        data.reset();
        QTRY_COMPARE(m_server->hits("/api.php"), 1);
        // The reply has been taken up, by nobody.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
    }
};

QTEST_GUILESS_MAIN(TestAirportBoardFetch)
#include "tst_airportboardfetch.moc"
