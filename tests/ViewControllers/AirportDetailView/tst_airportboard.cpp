#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <ViewControllers/AirportDetailView/AirportBoardReply.h>
#include <ViewControllers/AirportDetailView/AirportBoardRows.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 10:00:00 UTC on a fixed day.
constexpr double kTen = 1700042400;

QVariant payload(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).toVariant();
}

QByteArray departure(const QByteArray& number, double scheduled, const QByteArray& extra = {})
{
    return R"({"flightNumber":")" + number + R"(","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":)"
        + QByteArray::number(qint64(scheduled)) + R"(,"offset":0,"cancelled":false)" + extra + "}";
}

} // namespace

// The board model: a flight's status by the 900 s rule, the reply read into two ordered boards
// with their shares and the airport's zone (malformed items skipped, the rest kept), and the
// texts of a board row.
class TestAirportBoard : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void statusByTheNineHundredSecondRule_data()
    {
        QTest::addColumn<std::optional<double>>("estimated");
        QTest::addColumn<std::optional<double>>("actual");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("date");
        QTest::newRow("scheduled only") << std::optional<double>() << std::optional<double>() << false << 1 << kTen;
        QTest::newRow("900 s late") << std::optional<double>(kTen + 900) << std::optional<double>() << false << 1
                                    << kTen + 900;
        QTest::newRow("901 s late") << std::optional<double>(kTen + 901) << std::optional<double>() << false << 2
                                    << kTen + 901;
        QTest::newRow("901 s early") << std::optional<double>(kTen - 901) << std::optional<double>() << false << 0
                                     << kTen - 901;
        QTest::newRow("actual decides") << std::optional<double>(kTen + 2000) << std::optional<double>(kTen + 60)
                                        << false << 1 << kTen + 60;
        QTest::newRow("cancelled") << std::optional<double>(kTen - 2000) << std::optional<double>() << true << 3
                                   << kTen - 2000;
    }
    void statusByTheNineHundredSecondRule()
    {
        QFETCH(std::optional<double>, estimated);
        QFETCH(std::optional<double>, actual);
        QFETCH(bool, cancelled);
        QFETCH(int, status);
        QFETCH(double, date);
        const AirportBoardItem item(
            "AB1", "LHR", "JFK", kTen, estimated, actual, std::nullopt, std::nullopt, 0, cancelled);
        QCOMPARE(int(item.status), status);
        QCOMPARE(item.date, date);
        QCOMPARE(item.estimatedDate.has_value(), estimated.has_value());
        QVERIFY(!item.activeFlight());
    }

    void replyGivesOrderedBoardsSharesAndZone()
    {
        const QByteArray json = R"({"arrivals":[
            {"flightNumber":"A1","depApt":"JFK","arrApt":"LHR","scheduledArrivalTime":1700046000,"estimatedArrivalTime":1700044000,"offset":3600,"cancelled":false},
            {"flightNumber":"A2","depApt":"JFK","arrApt":"LHR","scheduledArrivalTime":1700040000,"offset":7200,"cancelled":false},
            {"flightNumber":"A3","depApt":"JFK","arrApt":"LHR","scheduledArrivalTime":1700041000,"actualArrivalTime":1700041100,"offset":3600,"cancelled":false},
            {"flightNumber":"A4","depApt":"JFK","arrApt":"LHR","scheduledArrivalTime":1700042000,"offset":3600,"cancelled":true}],
            "departures":[]})";
        const auto reply = parseAirportBoardReply(payload(json));
        QVERIFY(reply);
        QCOMPARE(reply->arrivals.items.size(), std::size_t(4));
        QCOMPARE(reply->arrivals.items.front()->flightNo, QStringLiteral("A2"));
        QCOMPARE(reply->arrivals.items.back()->flightNo, QStringLiteral("A1"));
        QCOMPARE(reply->arrivals.fractions.early, 0.25);
        QCOMPARE(reply->arrivals.fractions.onTime, 0.5);
        QCOMPARE(reply->arrivals.fractions.late, 0.0);
        QCOMPARE(reply->arrivals.fractions.cancelled, 0.25);
        QCOMPARE(reply->departures.fractions.onTime, 0.0);
        QVERIFY(reply->departures.items.empty());
        QVERIFY(reply->timezone);
        QCOMPARE(reply->timezone->offsetFromUtc(QDateTime::currentDateTimeUtc()), 3600);
    }

    void malformedItemsAreSkippedAndTheRestKept_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("no flight number")
            << QByteArray(R"({"depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1,"offset":0,"cancelled":false})");
        QTest::newRow("time as text") << QByteArray(
            R"({"flightNumber":"X","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":"10:00","offset":0,"cancelled":false})");
        QTest::newRow("no offset") << QByteArray(
            R"({"flightNumber":"X","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1,"cancelled":false})");
        QTest::newRow("cancelled as number") << QByteArray(
            R"({"flightNumber":"X","depApt":"LHR","arrApt":"JFK","scheduledDepartureTime":1,"offset":0,"cancelled":1})");
        QTest::newRow("not an object") << QByteArray(R"("X")");
    }
    void malformedItemsAreSkippedAndTheRestKept()
    {
        QFETCH(QByteArray, item);
        const auto reply
            = parseAirportBoardReply(payload(R"({"departures":[)" + item + "," + departure("OK1", kTen) + "]}"));
        QVERIFY(reply);
        QCOMPARE(reply->departures.items.size(), std::size_t(1));
        QCOMPARE(reply->departures.skipped, 1);
        QCOMPARE(reply->departures.fractions.onTime, 1.0);
    }

    void optionalValuesOfAnotherTypeCountAsAbsent()
    {
        const auto reply = parseAirportBoardReply(payload(R"({"departures":[)"
            + departure("D1", kTen, R"(,"estimatedDepartureTime":"soon","departureTerminal":5,"departureGate":null)")
            + "]}"));
        const AirportBoardItem& item = *reply->departures.items.at(0);
        QVERIFY(!item.estimatedTime);
        QVERIFY(!item.terminal);
        QVERIFY(!item.gate);
    }

    // A missing list empties its board; its shares go to zero with it rather than describing
    // flights that are no longer listed.
    void missingListZeroesItsShares()
    {
        const auto reply = parseAirportBoardReply(payload(R"({"arrivals":[]})"));
        QVERIFY(reply->departures.items.empty());
        QCOMPARE(reply->departures.fractions.late, 0.0);
        QVERIFY(!parseAirportBoardReply(payload("[1]")));
    }

    void zoneFromTheFirstUsableOffset()
    {
        const auto reply = parseAirportBoardReply(payload(
            R"({"arrivals":[{"flightNumber":"X","depApt":"A","arrApt":"B","scheduledArrivalTime":1,"offset":90000,"cancelled":false}],
                "departures":[{"flightNumber":"Y","depApt":"B","arrApt":"C","scheduledDepartureTime":1,"offset":-18000,"cancelled":false}]})"));
        QVERIFY(reply->timezone);
        QCOMPARE(reply->timezone->offsetFromUtc(QDateTime::currentDateTimeUtc()), -18000);
    }

    void scheduleTexts_data()
    {
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("scheduledMinute");
        QTest::addColumn<std::optional<int>>("estimatedMinute");
        QTest::addColumn<std::optional<int>>("actualMinute");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        const int dep = int(AirportBoard::departures);
        const int arr = int(AirportBoard::arrivals);
        QTest::newRow("departed late") << dep << 14 * 60 + 5 << std::optional<int>() << std::optional<int>(14 * 60 + 25)
                                       << false << "Departed 20 mins late (14:05)"
                                       << "14:25";
        QTest::newRow("departed on time") << dep << 14 * 60 + 5 << std::optional<int>()
                                          << std::optional<int>(14 * 60 + 17) << false << "Departed on-time"
                                          << "14:17";
        QTest::newRow("arriving early") << arr << 9 * 60 + 30 << std::optional<int>(9 * 60 + 10) << std::optional<int>()
                                        << false << "Arriving 20 mins early (09:30)"
                                        << "09:10";
        QTest::newRow("due on time") << dep << 10 * 60 << std::optional<int>(10 * 60 + 10) << std::optional<int>()
                                     << false << "Due to depart on-time"
                                     << "10:10";
        QTest::newRow("cancelled") << arr << 10 * 60 << std::optional<int>() << std::optional<int>() << true
                                   << "Flight has been cancelled"
                                   << "10:00";
    }
    void scheduleTexts()
    {
        QFETCH(int, board);
        QFETCH(int, scheduledMinute);
        QFETCH(std::optional<int>, estimatedMinute);
        QFETCH(std::optional<int>, actualMinute);
        QFETCH(bool, cancelled);
        QFETCH(QString, text);
        QFETCH(QString, time);
        const double midnight = 1699920000; // 00:00 UTC
        auto at = [&](std::optional<int> minute) {
            return minute ? std::optional<double>(midnight + *minute * 60.0) : std::nullopt;
        };
        const AirportBoardItem flight("AB123", "LHR", "JFK", midnight + scheduledMinute * 60.0, at(estimatedMinute),
            at(actualMinute), QStringLiteral("2"), QStringLiteral("B7"), 0, cancelled);
        const QTimeZone utc = QTimeZone::utc();
        const AirportBoardRowContent row = AirportBoardRows::rowContent(flight, AirportBoard(board), utc);
        QCOMPARE(row.schedule, text);
        QCOMPARE(row.time, time);
        QCOMPARE(row.terminal, QStringLiteral("AB123 · Terminal 2 (Gate B7)"));
        QCOMPARE(row.faded, cancelled);
        QCOMPARE(row.statusColor, AirportBoardRows::statusColor(flight.status));
        // The same flight in a zone an hour east moves the clock times, not the minutes.
        const AirportBoardRowContent east = AirportBoardRows::rowContent(flight, AirportBoard(board), QTimeZone(3600));
        QCOMPARE(east.time, QTime::fromString(time, "HH:mm").addSecs(3600).toString("HH:mm"));
    }

    void gateWithoutTerminalIsNotShown()
    {
        const AirportBoardItem flight(
            "AB123", "LHR", "JFK", kTen, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("B7"), 0, false);
        QCOMPARE(AirportBoardRows::rowContent(flight, AirportBoard::departures, QTimeZone::utc()).terminal,
            QStringLiteral("AB123"));
    }

    // Whether an aircraft's live route may fly a row of Heathrow's board (LHR, EGLL): a leg of it
    // lands there for an arrival, leaves from there for a departure, from or to the row's other
    // airport; what a route leaves unknown rules nothing out.
    void routeThatMayFlyARow_data()
    {
        QTest::addColumn<bool>("arrivals");
        QTest::addColumn<QString>("otherAirport"); // the row's departure or arrival airport
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("mayFly");
        QTest::newRow("arrival on its route") << true << "SNN"
                                              << "SNN-LHR" << true;
        QTest::newRow("arrival, the same number elsewhere") << true << "SNN"
                                                            << "SNN-HZB" << false;
        QTest::newRow("arrival from another airport") << true << "SNN"
                                                      << "DUB-LHR" << false;
        QTest::newRow("arrival in small letters") << true << "SNN"
                                                  << "snn-lhr" << true;
        QTest::newRow("arrival by the airport's ICAO code") << true << "SNN"
                                                            << "SNN>EGLL" << true;
        QTest::newRow("arrival on the first leg of two") << true << "SNN"
                                                         << "SNN-LHR-JFK" << true;
        QTest::newRow("departure on its route") << false << "SNN"
                                                << "LHR-SNN" << true;
        QTest::newRow("departure, the way back") << false << "SNN"
                                                 << "SNN-LHR" << false;
        QTest::newRow("departure on the second leg of two") << false << "SNN"
                                                            << "DUB-LHR-SNN" << true;
        QTest::newRow("no route") << true << "SNN" << QString() << true;
        QTest::newRow("a route of one code") << true << "SNN"
                                             << "LHR" << true;
        QTest::newRow("an unknown origin") << true << "SNN"
                                           << "????-LHR" << true;
        QTest::newRow("the row's other airport unknown") << true << ""
                                                         << "DUB-LHR" << true;
        // The airports file pairs SNN with EINN and DUB with EIDW.
        QTest::newRow("arrival, the row by ICAO code, the route by IATA") << true << "EINN"
                                                                          << "SNN-LHR" << true;
        QTest::newRow("arrival, the row by IATA code, the route by ICAO") << true << "SNN"
                                                                          << "EINN-EGLL" << true;
        QTest::newRow("arrival, by ICAO code from another airport") << true << "EINN"
                                                                    << "DUB-LHR" << false;
        QTest::newRow("departure, the row by ICAO code, the route by IATA") << false << "eidw"
                                                                            << "LHR-DUB" << true;
    }
    void routeThatMayFlyARow()
    {
        QFETCH(bool, arrivals);
        QFETCH(QString, otherAirport);
        QFETCH(QString, route);
        QFETCH(bool, mayFly);
        AirportManager& airports = AirportManager::sharedManager();
        const AirportTable known = airports.airports();
        const auto restore = qScopeGuard([&] { airports.setAirports(known); });
        AirportTable table;
        for (const auto& [iata, icao] : { std::pair("SNN", "EINN"), std::pair("DUB", "EIDW") }) {
            TARNAirport::Record record;
            record.iata = QString::fromLatin1(iata);
            record.icao = QString::fromLatin1(icao);
            table.insert(record.iata, std::make_shared<TARNAirport>(record));
        }
        airports.setAirports(table);
        const AirportBoardItem flight(QStringLiteral("FR1587"), arrivals ? otherAirport : QStringLiteral("LHR"),
            arrivals ? QStringLiteral("LHR") : otherAirport, kTen, {}, {}, {}, {}, 0, false);
        QCOMPARE(routeMayFlyBoardFlight(route, flight, arrivals ? AirportBoard::arrivals : AirportBoard::departures,
                     { QStringLiteral("LHR"), QStringLiteral("EGLL") }),
            mayFly);
    }

    void titlesAndRings()
    {
        QCOMPARE(
            AirportBoardRows::boardTitle("Heathrow", AirportBoard::departures), QStringLiteral("Heathrow Departures"));
        QCOMPARE(AirportBoardRows::boardTitle(QString(), AirportBoard::arrivals), QStringLiteral("Unknown"));
        const auto rings = AirportBoardRows::overviewRings({ 0.25, 0.5, 0, 0.25 });
        QCOMPARE(rings[0].title, QStringLiteral("EARLY"));
        QCOMPARE(rings[3].title, QStringLiteral("CANX"));
        QCOMPARE(rings[1].color, kBoardGoodColor);
        QCOMPARE(rings[2].color, kBoardBadColor);
        QCOMPARE(rings[3].fraction, 0.25);
    }
};

QTEST_GUILESS_MAIN(TestAirportBoard)
#include "tst_airportboard.moc"
