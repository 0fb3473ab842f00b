#include "SearchTestSupport.h"

#include <Platform/Http/ServiceConfiguration.h>
#include <ViewControllers/SearchView/HistoricSearchReply.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace searchtest;

// The historic search's reply: past aircraft and flights, those already live left out, code-
// share flights pointed at the live aircraft, malformed records skipped; and the help page of a
// record that is not tracked, whose values are checked and encoded before they enter an address.
class TestHistoricSearchReply : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    static QVariant payload(const char* json) { return QJsonDocument::fromJson(json).toVariant(); }

    static std::vector<SearchResult> results(const char* json, const QString& term,
        std::vector<SearchAircraftRecord> live = {}, std::vector<SearchAircraftRecord> hidden = {})
    {
        SearchSnapshot taken = snapshot(std::move(live));
        taken.hiddenAircraft = std::make_shared<std::vector<SearchAircraftRecord>>(std::move(hidden));
        const auto list = HistoricSearchReply::resultsFromPayload(payload(json), term, taken);
        if (!list)
            qFatal("no list");
        return *list;
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void payloadThatIsNoObjectGivesNoList()
    {
        QVERIFY(!HistoricSearchReply::resultsFromPayload(payload("[1,2]"), "BA", snapshot({})));
        QVERIFY(!HistoricSearchReply::resultsFromPayload(QVariant(), "BA", snapshot({})));
        QVERIFY(HistoricSearchReply::resultsFromPayload(payload("{}"), "BA", snapshot({}))->empty());
    }

    void pastAircraft()
    {
        const char* reply = R"({"aircraft":[{"adshex":"A1B2C3","reg":"N123AB","type":"B738"}]})";
        auto rows = results(reply, "N123");
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].title, QStringLiteral("N123AB"));
        QCOMPARE(rows[0].description, QStringLiteral("B738 · A1B2C3"));
        QCOMPARE(rows[0].relevancy, qint64(2));
        QCOMPARE(rows[0].historicRecord()->value("adshex"), QStringLiteral("A1B2C3"));

        QVERIFY(
            results(reply, "N123", { aircraftRecord({ "A1B2C3", "X1", QString(), QString(), QString() }) }).empty());
        rows = results(R"({"aircraft":[{"adshex":"A1B2C3","reg":"N123AB","type":""}]})", "N123");
        QCOMPARE(rows[0].description, QStringLiteral("A1B2C3"));
    }

    void malformedRecordsAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("aircraft without reg") << QByteArray(R"({"aircraft":[{"adshex":"A1","type":"B738"}]})");
        QTest::newRow("number as type") << QByteArray(R"({"aircraft":[{"adshex":"A1","reg":"N1","type":738}]})");
        QTest::newRow("element not an object") << QByteArray(R"({"aircraft":["A1"],"flights":[7]})");
        QTest::newRow("flight without carrier")
            << QByteArray(R"({"flights":[{"flightNo":"XY1","callsign":"XYZ1","depApt":"LHR","arrApt":"JFK"}]})");
        QTest::newRow("lists of another type") << QByteArray(R"({"aircraft":{"adshex":"A1"},"flights":"XY1"})");
    }
    void malformedRecordsAreSkipped()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(results(reply.constData(), "XY").empty());
    }

    void malformedRecordLeavesTheRestOfTheReply()
    {
        const char* reply = R"({"aircraft":[{"adshex":"A1"},{"adshex":"B2","reg":"N2","type":"C172"}],
                               "flights":[{"flightNo":5},{"flightNo":"XY123","callsign":"XYZ12A","carrier":"XYZ","depApt":"LHR","arrApt":"JFK"}]})";
        const auto rows = results(reply, "xy12");
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].title, QStringLiteral("N2"));
        QCOMPARE(rows[1].title, QStringLiteral("XY123"));
    }

    void pastFlightsChooseTheirTitle_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("relevancy");
        QTest::newRow("by flight number") << "xy12"
                                          << "XY123" << 1;
        QTest::newRow("by callsign") << "xyz12"
                                     << "XYZ12A" << 1;
    }
    void pastFlightsChooseTheirTitle()
    {
        QFETCH(QString, term);
        QFETCH(QString, title);
        QFETCH(int, relevancy);
        const auto rows = results(
            R"({"flights":[{"flightNo":"XY123","callsign":"XYZ12A","carrier":"XYZ","depApt":"LHR","arrApt":"JFK"}]})",
            term);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].title, title);
        QCOMPARE(rows[0].relevancy, qint64(relevancy));
        QCOMPARE(rows[0].historicRecord()->value("carrier"), QStringLiteral("XYZ"));
        QVERIFY(!rows[0].historicRecord()->contains("codeShare"));
    }

    void liveFlightsAreLeftOrPointedAtTheAircraft()
    {
        const std::vector<SearchAircraftRecord> live { aircraftRecord(
            { "ABCDEF", "XY123", "XYZ123", QString(), QString() }) };
        QVERIFY(results(
            R"({"flights":[{"flightNo":"XY123","callsign":"XYZ123","carrier":"XYZ","depApt":"LHR","arrApt":"JFK"}]})",
            "XY", live)
                    .empty());
        const auto rows = results(
            R"({"flights":[{"flightNo":"AB9001","callsign":"ABC9001","carrier":"ABC","depApt":"LHR","arrApt":"JFK","codeShare":"XY123"}]})",
            "AB", live);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].title, QStringLiteral("AB9001"));
        QCOMPARE(rows[0].description, QStringLiteral("Operating as XY123"));
        QCOMPARE(rows[0].relevancy, qint64(0));
        QVERIFY(rows[0].aircraft());
        QCOMPARE((*rows[0].aircraft())->adshex, QStringLiteral("ABCDEF"));
    }

    // An aircraft or flight that only the filters keep off the map is tracked: its row stays a
    // historic one (the search finds no live aircraft for it) but knows that it is hidden.
    void rowsOfWhatTheFiltersHideAreMarked_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("hidden"); // hex, flight number, callsign
        QTest::addColumn<bool>("marked");
        const QByteArray flight
            = R"({"flights":[{"flightNo":"XY123","callsign":"XYZ12A","carrier":"XYZ","depApt":"LHR","arrApt":"JFK"}]})";
        const QByteArray partner
            = R"({"flights":[{"flightNo":"AB9001","callsign":"ABC9001","carrier":"ABC","depApt":"LHR","arrApt":"JFK","codeShare":"XY123"}]})";
        const QByteArray aircraft = R"({"aircraft":[{"adshex":"A1B2C3","reg":"N123AB","type":"B738"}]})";
        QTest::newRow("flight by its number") << flight << QStringList { "ABCDEF", "XY123", "" } << true;
        QTest::newRow("flight by its callsign") << flight << QStringList { "ABCDEF", "", "XYZ12A" } << true;
        QTest::newRow("partner's number of a hidden flight")
            << partner << QStringList { "ABCDEF", "XY123", "" } << true;
        QTest::newRow("aircraft by its hex") << aircraft << QStringList { "A1B2C3", "", "" } << true;
        QTest::newRow("another flight hidden") << flight << QStringList { "ABCDEF", "XY124", "XYZ12B" } << false;
        QTest::newRow("another aircraft hidden") << aircraft << QStringList { "A1B2C4", "XY123", "" } << false;
    }
    void rowsOfWhatTheFiltersHideAreMarked()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, hidden);
        QFETCH(bool, marked);
        const auto rows = results(reply.constData(), "XY", {},
            { aircraftRecord({ hidden[0], hidden[1].isEmpty() ? QString() : hidden[1],
                hidden[2].isEmpty() ? QString() : hidden[2], QString(), QString() }) });
        QCOMPARE(rows.size(), std::size_t(1));
        QVERIFY(rows[0].historicRecord());
        QCOMPARE(rows[0].hiddenByFilters, marked);
    }

    // A hex address or flight number of the reply goes into the help page's address only when
    // it has the shape of one, and percent-encoded.
    void notFoundPageChecksAndEncodesTheValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("query");
        QTest::newRow("hex address") << "adshex"
                                     << "A1B2C3"
                                     << "adshex=A1B2C3";
        QTest::newRow("flight number") << "flightNo"
                                       << "XY123"
                                       << "flightno=XY123";
        QTest::newRow("hex with a query") << "adshex"
                                          << "A1&x=1"
                                          << "";
        QTest::newRow("flight number with a path") << "flightNo"
                                                   << "../admin"
                                                   << "";
        QTest::newRow("flight number with a space") << "flightNo"
                                                    << "XY 12"
                                                    << "";
    }
    void notFoundPageChecksAndEncodesTheValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, query);
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        const auto url = HistoricSearchReply::notFoundFAQURL(HistoricRecord { { key, value } });
        QCOMPARE(url.has_value(), !query.isEmpty());
        if (url) {
            QCOMPARE(url->path(), QStringLiteral("/APPAPIv3/playback/notfoundfaq.php"));
            QCOMPARE(url->query(), query);
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoricSearchReply)
#include "tst_historicsearchreply.moc"
