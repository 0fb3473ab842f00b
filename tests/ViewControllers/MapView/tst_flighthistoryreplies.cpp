#include <ViewControllers/MapView/Data/TARNHistoricFlight.h>

#include <QJsonDocument>
#include <QTest>

namespace {

QVariant json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).toVariant();
}

QVariant jsonValue(const char* text)
{
    // A bare value: wrapped in an array so that the JSON reader takes it.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").toVariant().toList().value(0);
}

QString dayOf(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList designatorsOf(const QList<TARNHistoryDay>& days)
{
    QStringList names;
    for (const TARNHistoryDay& day : days)
        for (const TARNHistoricFlight& flight : day.second)
            names << flight.designator();
    return names;
}

const QTimeZone kZone = QTimeZone::utc();

} // namespace

// The flight-history replies as the history screens read them, and the history URLs with
// every value percent-encoded.
class TestFlightHistoryReplies : public QObject {
    Q_OBJECT

private slots:
    void previousFlightsListsOnlyNonEmptyArrays_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::newRow("empty array") << QByteArray("[]") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
        QTest::newRow("object") << QByteArray("{\"flights\":[]}") << -1;
        QTest::newRow("two flights") << QByteArray(
            "[{\"timestamp\":1700000000,\"flightno\":\"BA1\",\"flightid\":\"77\",\"bestStart\":null,"
            "\"reg\":\"G-AAAA\",\"type\":\"A320\",\"alertType\":null},"
            "{\"timestamp\":1700003600,\"flightno\":\"BA1\",\"flightid\":78,\"bestStart\":1700003000,"
            "\"alertType\":1,\"eventColour\":\"#FF0000\",\"eventText\":\"Diverted\"}]")
                                     << 2;
        QTest::newRow("duplicate flight numbers are all kept") << QByteArray(
            "[{\"timestamp\":1,\"flightno\":\"X1\"},{\"timestamp\":2,\"flightno\":\"X1\"},"
            "{\"timestamp\":3,\"flightno\":\"X1\"}]") << 3;
        QTest::newRow("items that are no objects") << QByteArray("[1, \"a\", null]") << -1;
    }
    void previousFlightsListsOnlyNonEmptyArrays()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        const QVariant value = reply == "null" ? jsonValue("null") : json(reply.constData());
        const auto flights = TARNFlightHistory::parsePreviousFlights(value);
        QCOMPARE(flights ? int(flights->size()) : -1, count);
    }

    void previousFlightKeepsTheReplysValues()
    {
        const auto flights = TARNFlightHistory::parsePreviousFlights(json(
            "[{\"timestamp\":1700000000,\"flightno\":\"BA1\",\"flightid\":78,\"bestStart\":null,\"reg\":\"G-AAAA\","
            "\"type\":\"A320\",\"alertType\":2,\"eventColour\":\"#FF0000\",\"eventText\":\"Diverted\"}]"));
        QVERIFY(flights);
        const TARNHistoricFlight& flight = flights->first();
        QCOMPARE(flight.date, QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
        QCOMPARE(flight.flightID.toInt(), 78);
        QVERIFY(!TARNHistoricFlight::isPresent(flight.bestStartTS));
        QVERIFY(flight.hasAlert());
        QCOMPARE(flight.alertText.toString(), QStringLiteral("Diverted"));
        QCOMPARE(flight.designator(), QStringLiteral("BA1"));
    }

    void singleFlightGivesAStartOnlyWhenThereIsOne_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("start");
        QTest::newRow("a start") << QByteArray("[1700000000]") << qint64(1700000000);
        QTest::newRow("a start as text") << QByteArray("[\"1700000000\"]") << qint64(1700000000);
        QTest::newRow("zero") << QByteArray("[0]") << qint64(-1);
        QTest::newRow("empty") << QByteArray("[]") << qint64(-1);
        QTest::newRow("null element") << QByteArray("[null]") << qint64(-1);
        QTest::newRow("object") << QByteArray("{}") << qint64(-1);
    }
    void singleFlightGivesAStartOnlyWhenThereIsOne()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, start);
        const auto parsed = TARNFlightHistory::parseSingleFlight(json(reply.constData()));
        QCOMPARE(parsed ? *parsed : qint64(-1), start);
        QVERIFY(!TARNFlightHistory::parseSingleFlight(jsonValue("null")));
    }

    void planeHistorySkipsTheSameFlightFiledAgain_data()
    {
        QTest::addColumn<QByteArray>("flights");
        QTest::addColumn<QStringList>("kept");
        // A flight seen again under the number of the one before it is the same flight.
        QTest::newRow("second and third under the first's number")
            << QByteArray("[{\"flightno\":\"X1\",\"flightno_new\":\"X1\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                          "{\"flightno\":\"X1\",\"flightno_new\":\"\",\"timestamp\":\"2026-12-1 09:00:00\"},"
                          "{\"flightno\":\"X1\",\"flightno_new\":\"Y2\",\"timestamp\":\"2026-12-1 08:00:00\"}]")
            << QStringList { "X1" };
        QTest::newRow("a first flight under another number lets the next one in")
            << QByteArray("[{\"flightno\":\"X1\",\"flightno_new\":\"Z9\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                          "{\"flightno\":\"X1\",\"flightno_new\":\"\",\"timestamp\":\"2026-12-1 09:00:00\"}]")
            << QStringList { "Z9", "X1" };
        // An aircraft that sends no call sign has its flights filed under none: none of them is
        // the one before filed again, not even after a flight that has no number.
        QTest::newRow("an empty call sign is never a second filing")
            << QByteArray("[{\"flightno\":\"\",\"flightno_new\":\"Q1\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                          "{\"flightno\":\"C2\",\"flightno_new\":\"Q2\",\"timestamp\":\"2026-12-1 09:00:00\"},"
                          "{\"flightno\":\"C3\",\"flightno_new\":\"\",\"timestamp\":\"2026-12-1 08:00:00\"},"
                          "{\"flightno\":\"\",\"flightno_new\":\"\",\"timestamp\":\"2026-12-1 07:00:00\"}]")
            << QStringList { "Q1", "Q2", "C3", "" };
        QTest::newRow("a null call sign equals nothing, not even an empty text")
            << QByteArray("[{\"flightno\":null,\"flightno_new\":\"Q1\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                          "{\"flightno\":\"C2\",\"flightno_new\":null,\"timestamp\":\"2026-12-1 09:00:00\"},"
                          "{\"flightno\":null,\"flightno_new\":\"Q3\",\"timestamp\":\"2026-12-1 08:00:00\"}]")
            << QStringList { "Q1", "C2", "Q3" };
        QTest::newRow("bad times are skipped and leave the comparison alone")
            << QByteArray("[{\"flightno\":\"A1\",\"flightno_new\":\"A1\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                          "{\"flightno\":\"B1\",\"flightno_new\":\"B1\",\"timestamp\":\"yesterday\"},"
                          "{\"flightno\":\"C1\",\"flightno_new\":\"C1\",\"timestamp\":\"2026-13-1 10:00:00\"},"
                          "{\"flightno\":\"D1\",\"flightno_new\":\"D1\",\"timestamp\":null},"
                          "{\"flightno\":\"A1\",\"flightno_new\":\"\",\"timestamp\":\"2026-12-1 07:00:00\"},"
                          "{\"flightno\":\"E1\",\"flightno_new\":\"E1\",\"timestamp\":\"2026-12-1 06:00:00\"}]")
            << QStringList { "A1", "E1" };
        QTest::newRow("no flights") << QByteArray("[]") << QStringList {};
    }
    void planeHistorySkipsTheSameFlightFiledAgain()
    {
        QFETCH(QByteArray, flights);
        QFETCH(QStringList, kept);
        const QVariant reply = json("{\"flights\":" + flights + "}");
        QCOMPARE(designatorsOf(TARNFlightHistory::parsePlaneHistory(reply, kZone, dayOf)), kept);
    }

    void planeHistoryGroupsDaysWhereTheyFirstAppear()
    {
        const QVariant reply = json("{\"flights\":["
                                    "{\"flightno\":\"A\",\"flightno_new\":\"A\",\"timestamp\":\"2026-12-2 10:00:00\"},"
                                    "{\"flightno\":\"B\",\"flightno_new\":\"B\",\"timestamp\":\"2026-12-1 10:00:00\"},"
                                    "{\"flightno\":\"C\",\"flightno_new\":\"C\",\"timestamp\":\"2026-12-2 08:00:00\","
                                    "\"alertType\":null,\"route\":\"LHR-JFK\",\"primary_key\":5}]}");
        const QList<TARNHistoryDay> days = TARNFlightHistory::parsePlaneHistory(reply, kZone, dayOf);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].first, QStringLiteral("2026-12-02"));
        QCOMPARE(days[0].second.size(), 2);
        QCOMPARE(days[0].second[1].designator(), QStringLiteral("C"));
        QVERIFY(!days[0].second[1].hasAlert());
        QCOMPARE(days[0].second[1].flightID.toInt(), 5);
        QCOMPARE(days[1].first, QStringLiteral("2026-12-01"));
        for (const QByteArray& bad : { QByteArray("null"), QByteArray("[]"), QByteArray("{\"flights\":null}") })
            QVERIFY(TARNFlightHistory::parsePlaneHistory(json(bad.constData()), kZone, dayOf).isEmpty());
    }

    void serverTimesReadInTheGivenZone()
    {
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime date = TARNFlightHistory::parseServerTimestamp(QStringLiteral("2026-7-5 10:07:30"), berlin);
        QCOMPARE(date.toUTC(), QDateTime(QDate(2026, 7, 5), QTime(8, 7, 30), QTimeZone::utc()));
        QCOMPARE(TARNFlightHistory::parseServerTimestamp(QStringLiteral("2026-07-15 23:59:59"), kZone).date(),
            QDate(2026, 7, 15));
        QVERIFY(!TARNFlightHistory::parseServerTimestamp(QStringLiteral("2026-07-15T23:59:59"), kZone).isValid());
        QVERIFY(!TARNFlightHistory::parseServerTimestamp(1700000000, kZone).isValid());
    }

    void historyURLsEncodeEveryValue_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("expected");
        TARNHistoricFlight flight;
        flight.flightID = QStringLiteral("12&bestStart=1");
        flight.fltno = QStringLiteral("BA 1/../x");
        const QString base = QStringLiteral("http://127.0.0.1:9/");
        QTest::newRow("previous flights")
            << TARNFlightHistory::previousFlightsURL(base, QStringLiteral("BA1#&a=b"))
            << QStringLiteral("http://127.0.0.1:9/APPAPIv3/playback/previousFlights.php?flightno=BA1%23%26a%3Db");
        QTest::newRow("single flight")
            << TARNFlightHistory::singleFlightURL(base, flight)
            << QStringLiteral("http://127.0.0.1:9/APPAPIv3/playback/singleFlight.php?flightid=12%26bestStart%3D1"
                              "&flightno=BA%201%2F..%2Fx");
        QTest::newRow("aircraft history")
            << TARNFlightHistory::planeHistoryURL(base, QStringLiteral("4CA1F2&x"))
            << QStringLiteral("http://127.0.0.1:9/APPAPIv3/playback/getPlaneHistory.php?adshex=4CA1F2%26x");
        QTest::newRow("track without a best start")
            << TARNFlightHistory::historicFlightDataURL(base, flight)
            << QStringLiteral(
                   "http://127.0.0.1:9/APPAPIv3/playback/getHistoricFlightData.php?flightid=12%26bestStart%3D1");
        flight.bestStartTS = QStringLiteral("1700000000 &");
        QTest::newRow("track with a best start")
            << TARNFlightHistory::historicFlightDataURL(base, flight)
            << QStringLiteral(
                   "http://127.0.0.1:9/APPAPIv3/playback/getHistoricFlightData.php?flightid=12%26bestStart%3D1"
                   "&bestStart=1700000000%20%26");
        QTest::newRow("thumbnail") << TARNFlightHistory::singlePhotoURL(
            QStringLiteral("http://127.0.0.1:9/api.php"), QStringLiteral("G-AB&C"))
                                   << QStringLiteral("http://127.0.0.1:9/api.php?r=singlePhoto&size=50&reg=G-AB%26C");
    }
    void historyURLsEncodeEveryValue()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, expected);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    }

    void trackLeavesOutPointsAtZero()
    {
        const TARNFlightHistory::Track track = TARNFlightHistory::parseHistoricFlightData(
            json("{\"timestamp\":1700000000,\"locations\":{\"location\":["
                 "{\"lat\":0,\"lon\":0},{\"lat\":51.5,\"lon\":-0.4},{\"lat\":0,\"lon\":12},{\"lat\":52.1,\"lon\":0.0},"
                 "{\"lat\":53.0,\"lon\":1.5}]}}"));
        QCOMPARE(track.points.size(), 2);
        QCOMPARE(track.points[0], (sv::Coordinate2D { 51.5, -0.4 }));
        QCOMPARE(track.points[1], (sv::Coordinate2D { 53.0, 1.5 }));
        // The first point is a placeholder, so only the last one marks an end.
        QCOMPARE(track.ends.size(), 1);
        QCOMPARE(track.bestStart.toLongLong(), 1700000000);
        QVERIFY(TARNFlightHistory::parseHistoricFlightData(json("{\"timestamp\":0}")).points.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFlightHistoryReplies)
#include "tst_flighthistoryreplies.moc"
