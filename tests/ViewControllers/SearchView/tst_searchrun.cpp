/*
 * SearchRun is driven from performSearch() to its stored lists, with a local TestServer for the
 * historic request and a small gazetteer on disk for the geocoder. Answers come back on the main
 * thread, so a case either lets the event loop run until they are in, or calls the store methods
 * itself to stage an exact order of arrival. Host plays the owner of the run and records the
 * loading flag. The service address and the user defaults are shared by the whole process, which
 * is why init() sets the address again and recentTerms() writes its own starting list. That last
 * case tests RecentSearchTerms alone and needs no run.
 */
#include "Platform/Http/TestServer.h"
#include "SearchTestSupport.h"
#include "WaitFor.h"

#include <Networking/NetworkManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Device/Geocoder.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <ViewControllers/SearchView/RecentSearchTerms.h>
#include <ViewControllers/SearchView/SearchRun.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace searchtest;

namespace {

// The manager's side of a run: its queue while it exists, and the bar's loading flag.
class Host : public SearchRunHost {
public:
    Host()
        : m_dispatch("net.tarnwick.search.queue", sv::DispatchQueue::Kind::Concurrent)
        , m_queue("search", 6)
    {
        m_queue.setUnderlyingQueue(&m_dispatch);
    }
    // A null queue is how the run learns that its manager has gone.
    sv::OperationQueue* searchQueue() override { return managerGone ? nullptr : &m_queue; }
    void setSearchLoading(bool value) override { loading = value; }

    // Every answer of the searches started so far has reached the main thread and been taken
    // up or dropped there: the live lists, the historic replies and the geocoder's answers.
    bool allAnswersDelivered()
    {
        // The stages are emptied in the order an answer passes through them: first the search and
        // network operations, then the global queue, and last the main thread. Draining the main
        // thread earlier could miss an answer that was still being worked on.
        const sv::OperationQueue& network = NetworkManager::sharedManager().defaultQueue();
        // On a timeout the function returns false, so the caller's QVERIFY fails instead of
        // checking a half-finished state.
        if (!QTest::qWaitFor(
                [&] { return m_queue.operationCount() == 0 && network.operationCount() == 0; }, waitfor::kTimeout))
            return false;
        sv::DispatchQueue::global().barrierSync([] {});
        return waitfor::mainQueueDrained();
    }

    bool managerGone = false;
    bool loading = false;

private:
    // The operation queue holds a pointer to this one. Members are destroyed in reverse order, so
    // it must stay declared before m_queue to outlive it.
    sv::DispatchQueue m_dispatch;
    sv::OperationQueue m_queue;
};

std::vector<SearchResult> rows(const QString& matched)
{
    // Title and matched text are the same and the relevancy is 0, so a stored list can be
    // recognised by its one word.
    return { SearchResult(std::monostate(), matched, QString(), matched, {}, 0) };
}

} // namespace

// One search run against a real server and a small gazetteer: the three sources stored on the
// main thread, the loading state until all three have answered, and answers of older terms,
// failures included, kept out of a newer search.
class TestSearchRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QTemporaryDir m_places;
    // Replaced before each test, so hit counts and recorded requests start from zero.
    std::unique_ptr<TestServer> m_server;
    // Loaded once in initTestCase() and shared by the geocoders of the runs; it is const, so no
    // test can change it for the next.
    std::shared_ptr<const sv::Gazetteer> m_gazetteer;

    // The run works with the host by reference, so a test must declare its Host before the run.
    // Locals are destroyed in reverse order, and the host then goes last.
    std::unique_ptr<SearchRun> makeRun(Host& host)
    {
        auto run = std::make_unique<SearchRun>(host);
        run->setSnapshotProvider([] {
            // One aircraft and one airport that both match "Ba", so the live source has a known
            // row of each kind without any loaded data.
            return snapshot({ aircraftRecord({ "4CA1F2", "BA123", "BAW123", "G-ABCD", "LHR-JFK" }) },
                { airportRecord("Barcelona", "BCN", "LEBL", "Barcelona", "Spain") });
        });
        run->setGeocoder(std::make_shared<sv::Geocoder>(m_gazetteer));
        return run;
    }

private slots:
    void initTestCase()
    {
        // Files the application keeps under its root go to the temporary directory, away from the
        // user's own settings.
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        QFile places(m_places.filePath("places.tsv"));
        QVERIFY(places.open(QIODevice::WriteOnly));
        places.write("Bath\t\t51.3751\t-2.3618\tGB\tL\t94782\nBari\t\t41.1177\t16.8512\tIT\tL\t316140\n");
        // Closing writes the buffered text to disk. The gazetteer is loaded from the same
        // directory below and would otherwise find the file empty.
        places.close();
        QFile countries(m_places.filePath("countries.tsv"));
        QVERIFY(countries.open(QIODevice::WriteOnly));
        countries.write("GB\tUnited Kingdom\nIT\tItaly\n");
        countries.close();
        m_gazetteer = sv::Gazetteer::load(m_places.path());
    }

    void init()
    {
        m_server = std::make_unique<TestServer>();
        // The call returns something that tests false when the address was accepted.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
        // The default answer holds one flight, BA9. A case that needs another answer registers its
        // own for the same path, as the failure case does.
        m_server->on("/api.php", TestReply { 200, R"({"success":true,"payload":{"flights":[
            {"flightNo":"BA9","callsign":"BAW9","carrier":"BAW","depApt":"LHR","arrApt":"CDG"}]}})" });
    }

    void shortTermsShowTheStartPage_data()
    {
        QTest::addColumn<std::optional<QString>>("term");
        // No term and an empty term are different values of the optional, and both must lead to
        // the start page, as must a single character.
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("one character") << std::optional<QString>(QStringLiteral("B"));
    }
    void shortTermsShowTheStartPage()
    {
        QFETCH(std::optional<QString>, term);
        Host host;
        // Loading and showing start out true, so the checks prove that performSearch() resets them
        // and not merely that they were false from the beginning.
        host.loading = true;
        auto run = makeRun(host);
        run->setShowingResults(true);
        run->performSearch(term);
        QVERIFY(!run->showingResults());
        // Nothing is searched for it, so nothing is loading.
        QVERIFY(!host.loading);
        QVERIFY(!run->currentSearchTerm());
        // A request sent would have been answered by then.
        QVERIFY(host.allAnswersDelivered());
        QCOMPARE(m_server->hits("/api.php"), 0);
    }

    void withoutManagerNothingHappens()
    {
        Host host;
        host.managerGone = true;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("BA"));
        // The term stays unset because the run gives up before recording it when there is no
        // queue.
        QVERIFY(!run->currentSearchTerm());
    }

    void searchFillsAllThreeSourcesThenStopsLoading()
    {
        Host host;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("Ba"));
        QVERIFY(run->showingResults());
        QVERIFY(host.loading);
        QCOMPARE(run->results().searchTerm(), QStringLiteral("Ba"));
        // Nothing can be in yet, since the answers need the event loop, which first runs in the
        // QTRY_VERIFY below.
        QVERIFY(run->results().items().empty());
        QTRY_VERIFY(run->results().isComplete());
        // Checked without waiting, so the flag must already be cleared by the time the set reports
        // itself complete.
        QVERIFY(!host.loading);
        QStringList titles;
        for (const SearchResult& result : run->results().items())
            titles << result.title;
        QVERIFY2(titles.contains("BA123 (BAW123 / G-ABCD)"), qPrintable(titles.join('|')));
        QVERIFY(titles.contains("Barcelona (BCN/LEBL)"));
        QVERIFY(titles.contains("BA9"));
        QVERIFY(titles.contains("Bath (United Kingdom)"));
        QVERIFY(titles.contains("Bari (Italy)"));
        const TestRequest request = m_server->requests().back();
        QCOMPARE(request.query.queryItemValue("r"), QStringLiteral("historicSearch"));
        // The term is sent with the capitals it was typed in, "Ba" and not "BA".
        QCOMPARE(request.query.queryItemValue("term"), QStringLiteral("Ba"));
    }

    void resultsShowOnlyOnceTheLiveListIsIn()
    {
        Host host;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("XYZ"));
        // The spy is made after the search has started, so a reload requested by the start itself
        // is not counted.
        QSignalSpy reloads(run.get(), &SearchRun::reloadRequested);
        // The historic list is kept but not announced while the live list is missing. The live
        // list then brings one reload that shows both rows. The event loop does not run in
        // between, so the run's real answers cannot disturb the count.
        run->storeHistoricResults(QStringLiteral("XYZ"), rows("H"));
        QCOMPARE(reloads.count(), 0);
        QVERIFY(run->results().historicResults());
        run->storeLiveResults(QStringLiteral("XYZ"), rows("L"));
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(run->results().items().size(), std::size_t(2));
    }

    // An older search's answers, its failures included, never reach the newer search: the
    // failure of a cancelled geocoding or historic request must not empty the newer lists.
    void answersOfAnOlderTermAreDropped()
    {
        Host host;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("BA"));
        // The second search starts before the event loop has run, so the answers of the first are
        // still outstanding.
        run->performSearch(QStringLiteral("BAW"));
        run->storeLiveResults(QStringLiteral("BAW"), rows("L"));
        run->storeHistoricResults(QStringLiteral("BAW"), rows("H"));
        run->storeGeocodeResults(QStringLiteral("BAW"), rows("G"));

        run->storeLiveResults(QStringLiteral("BA"), rows("old"));
        // nullopt stands for a failed request. For the current term it would store an empty list
        // and wipe out the row "H"; for the older term it must change nothing.
        run->storeHistoricResults(QStringLiteral("BA"), std::nullopt);
        run->storeGeocodeResults(QStringLiteral("BA"), std::nullopt);
        QCOMPARE(run->results().items().size(), std::size_t(3));
        QCOMPARE(run->results().historicResults()->size(), std::size_t(1));
        QCOMPARE(run->results().geocodeResults()->size(), std::size_t(1));
        QVERIFY(host.allAnswersDelivered());
        // By now the real answers for "BAW" may have replaced the hand-made rows, so the term is
        // checked and the rows are not.
        QCOMPARE(run->results().searchTerm(), QStringLiteral("BAW"));
    }

    // The field emptied while a search was on its way: the answers that come in afterwards
    // for the old text do not bring its results back over the start page.
    void answersOfATextClearedMeanwhileAreDropped()
    {
        Host host;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("BA"));
        QVERIFY(run->showingResults());
        QVERIFY(host.loading);
        // This passes an optional holding an empty string, the value an emptied field gives, and
        // not an absent one.
        run->performSearch(QString());
        QVERIFY(!run->showingResults());
        QVERIFY(!host.loading);
        run->storeLiveResults(QStringLiteral("BA"), rows("L"));
        run->storeHistoricResults(QStringLiteral("BA"), rows("H"));
        run->storeGeocodeResults(QStringLiteral("BA"), rows("G"));
        QVERIFY(!run->showingResults());
        QVERIFY(run->results().items().empty());
        QVERIFY(!host.loading);
        // The real answers of the search that was running find the same.
        QVERIFY(host.allAnswersDelivered());
        // One hit shows that the search for "BA" did reach the server, so there was a late answer
        // to drop.
        QCOMPARE(m_server->hits("/api.php"), 1);
        QVERIFY(!run->showingResults());
        QVERIFY(run->results().items().empty());
    }

    void failureOfTheCurrentTermEndsItsSource()
    {
        Host host;
        m_server->on("/api.php", TestReply { 200, R"({"success":false})" });
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("QQ"));
        QTRY_VERIFY(run->results().isComplete());
        // A failure is stored as an empty list and not left unset. Otherwise the set would never
        // be complete and the bar would go on loading.
        QVERIFY(run->results().historicResults()->empty());
        QVERIFY(run->results().geocodeResults()->empty());
        QVERIFY(!host.loading);
    }

    // The answers of a run that went meanwhile still come, find no run to store into, and
    // leave the bar it was loading in alone.
    void runGoneBeforeAnswersArriveIsLeftAlone()
    {
        Host host;
        auto run = makeRun(host);
        run->performSearch(QStringLiteral("BA"));
        QVERIFY(host.loading);
        // The run is destroyed while its operations are pending. They must not reach back into it
        // when they finish.
        run.reset();
        QVERIFY(host.allAnswersDelivered());
        QCOMPARE(m_server->hits("/api.php"), 1);
        // Still true, because neither the destructor nor a late answer touches the flag.
        QVERIFY(host.loading);
    }

    void recentTerms()
    {
        sv::UserDefaults& defaults = sv::UserDefaults::standard();
        // The comparison is case-sensitive: adding "KLM" moves that entry to the front and leaves
        // "klm" as a term of its own.
        defaults.setObject(QStringList { "klm", "KLM", "BAW" }, QStringLiteral("recentSearchTerms"));
        sv::AnalyticsLog::shared().clearRecordedEvents();
        RecentSearchTerms::addRecentSearch(QStringLiteral("KLM"));
        QCOMPARE(RecentSearchTerms::recentSearchTerms(), (QStringList { "KLM", "klm", "BAW" }));
        QCOMPARE(sv::AnalyticsLog::shared().events().size(), std::size_t(1));
        QCOMPARE(
            sv::AnalyticsLog::shared().events()[0].parameters.value("search_term").toString(), QStringLiteral("KLM"));

        // An empty term is neither stored nor logged, so both counts stay as they were.
        RecentSearchTerms::addRecentSearch(QString());
        QCOMPARE(RecentSearchTerms::recentSearchTerms().size(), 3);
        QCOMPARE(sv::AnalyticsLog::shared().events().size(), std::size_t(1));

        QStringList many;
        for (int i = 0; i < 25; ++i)
            many << QStringLiteral("T%1").arg(i);
        // The list is full at 25 terms, T0 to T24. Adding "NEW" pushes out the last one, T24,
        // while adding T10 again just moves it to the front and the size stays 25.
        defaults.setObject(many, QStringLiteral("recentSearchTerms"));
        RecentSearchTerms::addRecentSearch(QStringLiteral("NEW"));
        QCOMPARE(RecentSearchTerms::recentSearchTerms().size(), 25);
        QCOMPARE(RecentSearchTerms::recentSearchTerms().first(), QStringLiteral("NEW"));
        QVERIFY(!RecentSearchTerms::recentSearchTerms().contains("T24"));
        RecentSearchTerms::addRecentSearch(QStringLiteral("T10"));
        QCOMPARE(RecentSearchTerms::recentSearchTerms().first(), QStringLiteral("T10"));
        QCOMPARE(RecentSearchTerms::recentSearchTerms().size(), 25);

        // A stored value of the wrong type reads as an empty list.
        defaults.setObject(42, QStringLiteral("recentSearchTerms"));
        QVERIFY(RecentSearchTerms::recentSearchTerms().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSearchRun)
#include "tst_searchrun.moc"
