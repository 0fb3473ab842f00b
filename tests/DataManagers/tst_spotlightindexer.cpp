// The desktop search's index of flights in the air: what one flight's item shows, when the
// list is fetched, and that a broken reply never empties a good index.

#include <DataManagers/AirportManager.h>
#include <DataManagers/CoreSpotlightIndexer.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Http/TestServer.h>

#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

using Result = sv::BackgroundFetchResult;

namespace {
const QString kLastIndexKey = QString::fromLatin1(CoreSpotlightIndexer::kLastIndexKey);

QByteArray envelope(const QByteArray& payload, bool success = true)
{
    return "{\"success\":" + QByteArray(success ? "true" : "false") + ",\"payload\":" + payload + "}";
}

// The callback's one report, from whatever thread it comes.
class Reports {
public:
    CoreSpotlightIndexer::FetchCallback callback()
    {
        return [this](Result result) {
            QMutexLocker lock(&m_mutex);
            m_results.append(result);
        };
    }
    QList<Result> results() const
    {
        QMutexLocker lock(&m_mutex);
        return m_results;
    }

private:
    mutable QMutex m_mutex;
    QList<Result> m_results;
};
} // namespace

class TestSpotlightIndexer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    TestServer server;
    QByteArray reply;
    double clock = 700000000.0;
    std::unique_ptr<sv::SearchableIndex> index;

    sv::UserDefaults& defaults() { return sv::UserDefaults::standard(); }
    int spotlightRequests() const { return server.hits(QStringLiteral("/api.php")); }

    void seedIndexWithOneFlight()
    {
        CoreSpotlightIndexer::indexMetadata(
            QJsonDocument::fromJson("{\"activeFlights\":[{\"flightno\":\"OLD1\",\"callsign\":\"OLD1\"}]}")
                .toVariant()
                .toMap(),
            {});
        QCOMPARE(index->items().size(), 1);
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(server.base() + QLatin1Char('/')));
        server.on(QStringLiteral("/api.php"), [this](const QHttpServerRequest&) { return TestReply { 200, reply }; });
        index = std::make_unique<sv::SearchableIndex>(data.filePath(QStringLiteral("index/items.json")));
        CoreSpotlightIndexer::setIndexForTesting(index.get());
        CoreSpotlightIndexer::setClockForTesting([this] { return clock; });
    }

    void cleanupTestCase()
    {
        CoreSpotlightIndexer::setIndexForTesting(nullptr);
        CoreSpotlightIndexer::setClockForTesting({});
    }

    void init()
    {
        clock += 1000;
        defaults().removeObject(kLastIndexKey);
        index->deleteAllSearchableItems({});
    }

    void itemShowsTheFlightAndOpensItsPage_data()
    {
        QTest::addColumn<QByteArray>("flight");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("flight and callsign")
            << QByteArray("{\"flightno\":\"BA123\",\"callsign\":\"BAW123\"}") << true << "Live Flight - BA123"
            << "/web/flight/BAW123" << QStringList { "BA123", "BAW123" };
        QTest::newRow("a callsign is one encoded path segment")
            << QByteArray("{\"flightno\":\"X1\",\"callsign\":\"BAW 1/2?x#y\"}") << true << "Live Flight - X1"
            << "/web/flight/BAW%201%2F2%3Fx%23y" << QStringList { "X1", "BAW 1/2?x#y" };
        QTest::newRow("without callsign") << QByteArray("{\"flightno\":\"BA123\"}") << false << ""
                                          << "" << QStringList {};
        QTest::newRow("numeric flight number")
            << QByteArray("{\"flightno\":123,\"callsign\":\"BAW123\"}") << false << ""
            << "" << QStringList {};
        QTest::newRow("empty flight") << QByteArray("{}") << false << ""
                                      << "" << QStringList {};
        QTest::newRow("not a flight") << QByteArray("\"BA123\"") << false << ""
                                      << "" << QStringList {};
    }

    void itemShowsTheFlightAndOpensItsPage()
    {
        QFETCH(QByteArray, flight);
        QFETCH(bool, indexed);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QStringList, keywords);
        const QVariant value = QJsonDocument::fromJson("[" + flight + "]").toVariant().toList().first();
        const std::optional<sv::SearchableItem> item = CoreSpotlightIndexer::itemForFlight(value);
        QCOMPARE(item.has_value(), indexed);
        if (!item)
            return;
        QCOMPARE(item->attributeSet.title, title);
        QCOMPARE(item->attributeSet.keywords, keywords);
        QCOMPARE(item->attributeSet.contentURL.toString(QUrl::FullyEncoded), server.base() + path);
        QCOMPARE(item->uniqueIdentifier, server.base() + path);
        QCOMPARE(item->domainIdentifier, CoreSpotlightIndexer::domainIdentifier());
        QCOMPARE(item->attributeSet.contentDescription, keywords.first() + QStringLiteral(" is currently in the air"));
    }

    void aRouteIsAddedToTheDescription()
    {
        const auto item = CoreSpotlightIndexer::itemForFlight(
            QJsonDocument::fromJson("[{\"flightno\":\"BA1\",\"callsign\":\"BAW1\",\"route\":\"LHR-JFK\"}]")
                .toVariant()
                .toList()
                .first());
        QVERIFY(item);
        QCOMPARE(item->attributeSet.contentDescription,
            QStringLiteral("BA1 is currently in the air\n")
                + AirportManager::sharedManager().formatRouteString(QStringLiteral("LHR-JFK"), true));
    }

    void aGoodReplyReplacesTheItemsAndIsRemembered()
    {
        seedIndexWithOneFlight();
        reply = envelope("{\"activeFlights\":[{\"flightno\":\"BA1\",\"callsign\":\"BAW1\"},{\"flightno\":\"LH2\"},"
                         "{\"flightno\":\"AF3\",\"callsign\":\"AFR3\"}]}");
        Reports reports;
        CoreSpotlightIndexer::fetchIndex(false, reports.callback());
        QTRY_COMPARE(reports.results(), QList<Result> { Result::NewData });
        const QList<sv::SearchableItem> items = index->items();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).attributeSet.keywords.first(), QStringLiteral("BA1"));
        QCOMPARE(items.at(1).attributeSet.keywords.first(), QStringLiteral("AF3"));
        QCOMPARE(defaults().doubleForKey(kLastIndexKey), clock);
        QCOMPARE(server.requests().back().rawQuery, QStringLiteral("r=spotlight"));
    }

    void aSecondFetchWithinFiveMinutesSendsNothing()
    {
        reply = envelope("{\"activeFlights\":[]}");
        Reports first;
        CoreSpotlightIndexer::fetchIndex(false, first.callback());
        QTRY_COMPARE(first.results(), QList<Result> { Result::NewData });
        const int requests = spotlightRequests();
        clock += 10;
        Reports second;
        CoreSpotlightIndexer::fetchIndex(false, second.callback());
        // Refused at once, on the calling thread.
        QCOMPARE(second.results(), QList<Result> { Result::Failed });
        QCOMPARE(spotlightRequests(), requests);
        clock += CoreSpotlightIndexer::kMinimumInterval;
        Reports third;
        CoreSpotlightIndexer::fetchIndex(false, third.callback());
        QTRY_COMPARE(third.results(), QList<Result> { Result::NewData });
        QCOMPARE(spotlightRequests(), requests + 1);
    }

    void aStoredTimeThatIsTextDoesNotBlock()
    {
        defaults().setObject(QStringLiteral("yesterday"), kLastIndexKey);
        reply = envelope("{\"activeFlights\":[]}");
        const int requests = spotlightRequests();
        Reports reports;
        CoreSpotlightIndexer::fetchIndex(false, reports.callback());
        QTRY_COMPARE(reports.results(), QList<Result> { Result::NewData });
        QCOMPARE(spotlightRequests(), requests + 1);
    }

    void aFailedEnvelopeChangesNothing()
    {
        seedIndexWithOneFlight();
        defaults().setDouble(clock - 1000, kLastIndexKey);
        reply = envelope("\"busy\"", false);
        Reports reports;
        CoreSpotlightIndexer::fetchIndex(true, reports.callback());
        QTRY_COMPARE(reports.results(), QList<Result> { Result::Failed });
        QCOMPARE(defaults().doubleForKey(kLastIndexKey), clock - 1000);
        QCOMPARE(index->items().size(), 1);
    }

    void aBrokenPayloadKeepsTheIndexAndReportsFailure_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("no list") << QByteArray("{}");
        QTest::newRow("list is text") << QByteArray("{\"activeFlights\":\"BA1\"}");
        QTest::newRow("list holds no flights") << QByteArray("{\"activeFlights\":[1,2]}");
    }

    void aBrokenPayloadKeepsTheIndexAndReportsFailure()
    {
        QFETCH(QByteArray, payload);
        seedIndexWithOneFlight();
        reply = envelope(payload);
        Reports reports;
        CoreSpotlightIndexer::fetchIndex(false, reports.callback());
        QTRY_COMPARE(reports.results(), QList<Result> { Result::Failed });
        QCOMPARE(index->items().size(), 1);
        QCOMPARE(index->items().first().attributeSet.keywords.first(), QStringLiteral("OLD1"));
    }

    void anEmptyListEmptiesTheIndex()
    {
        seedIndexWithOneFlight();
        reply = envelope("{\"activeFlights\":[]}");
        Reports reports;
        CoreSpotlightIndexer::fetchIndex(false, reports.callback());
        QTRY_COMPARE(reports.results(), QList<Result> { Result::NewData });
        QVERIFY(index->items().isEmpty());
    }

    void anIndexThatCannotBeWrittenReportsFailure()
    {
        QFile blocker(data.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        sv::SearchableIndex unwritable(data.filePath(QStringLiteral("blocker/items.json")));
        CoreSpotlightIndexer::setIndexForTesting(&unwritable);
        bool called = false;
        bool indexed = true;
        CoreSpotlightIndexer::indexMetadata(
            QJsonDocument::fromJson("{\"activeFlights\":[{\"flightno\":\"A\",\"callsign\":\"B\"}]}")
                .toVariant()
                .toMap(),
            [&](bool result) {
                called = true;
                indexed = result;
            });
        CoreSpotlightIndexer::setIndexForTesting(index.get());
        QVERIFY(called);
        QVERIFY(!indexed);
    }
};

QTEST_MAIN(TestSpotlightIndexer)
#include "tst_spotlightindexer.moc"
