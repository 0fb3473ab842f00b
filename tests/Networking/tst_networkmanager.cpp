#include "Platform/Http/TestServer.h"

#include <Networking/NetworkManager.h>
#include <Networking/NetworkSessionDelegateManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/OperationQueue.h>

#include <QTemporaryDir>
#include <QTest>

// Collects the completions of NetworkManager requests, which arrive on a session's thread.
struct Completions {
    QMutex mutex;
    std::vector<NetworkResponsePtr> responses;
    bool onDefaultDelegateQueue = true;

    NetworkManager::Completion callback()
    {
        return [this](const NetworkResponsePtr& response) {
            QMutexLocker lock(&mutex);
            responses.push_back(response);
            onDefaultDelegateQueue
                = onDefaultDelegateQueue && NetworkManager::sharedManager().defaultSession()->isDelegateQueueCurrent();
        };
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return int(responses.size());
    }
    NetworkResponsePtr first()
    {
        QMutexLocker lock(&mutex);
        return responses.front();
    }
};

class TestNetworkManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }
    void cleanup() { NetworkSessionDelegateManager::sharedManager().setHeadersHandler(nullptr); }

    void queryStringEncodesEverythingOutsideTheUnreservedSet_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("query");
        QTest::newRow("no parameters") << QVariantMap {} << "";
        QTest::newRow("all without value")
            << QVariantMap { { "a", QVariant() }, { "b", QVariant::fromValue(nullptr) } } << "";
        QTest::newRow("without value left out")
            << QVariantMap { { "a", 1 }, { "b", QVariant() }, { "c", "x" } } << "a=1&c=x";
        QTest::newRow("empty text kept") << QVariantMap { { "k", "" } } << "k=";
        QTest::newRow("ampersand and equals") << QVariantMap { { "term", "a&b=c" } } << "term=a%26b%3Dc";
        QTest::newRow("space and plus") << QVariantMap { { "term", "a b+c" } } << "term=a%20b%2Bc";
        QTest::newRow("reserved characters")
            << QVariantMap { { "v", "!$'()*,;:@/?#[]" } } << "v=%21%24%27%28%29%2A%2C%3B%3A%40%2F%3F%23%5B%5D";
        QTest::newRow("unreserved kept") << QVariantMap { { "v", "aZ09-._~" } } << "v=aZ09-._~";
        QTest::newRow("utf-8 bytes") << QVariantMap { { "city", "Zürich" } } << "city=Z%C3%BCrich";
        QTest::newRow("encoded key") << QVariantMap { { "a key&", "v" } } << "a%20key%26=v";
        QTest::newRow("integer") << QVariantMap { { "ts", qint64(1700000000) } } << "ts=1700000000";
        QTest::newRow("booleans") << QVariantMap { { "isPoll", true }, { "isPlayback", false } }
                                  << "isPlayback=0&isPoll=1";
        QTest::newRow("large number's exponent sign") << QVariantMap { { "v", 1e21 } } << "v=1e%2B21";
        QTest::newRow("negative fraction") << QVariantMap { { "lat", -33.5 } } << "lat=-33.5";
    }

    void queryStringEncodesEverythingOutsideTheUnreservedSet()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, query);
        QCOMPARE(NetworkManager::queryString(parameters), query);
    }

    void fetchSendsParametersAndAppendsToAnExistingQuery()
    {
        TestServer server;
        server.on(QStringLiteral("/api.php"), TestReply { 200, "{}" });
        Completions completions;
        NetworkManager::sharedManager().performFetch(server.url(QStringLiteral("/api.php?r=airport")),
            QVariantMap { { "airportCode", "LHR" } }, nullptr, nullptr, completions.callback());
        NetworkManager::sharedManager().performFetch(server.url(QStringLiteral("/api.php")),
            QVariantMap { { "x", QVariant() } }, nullptr, nullptr, completions.callback());
        QTRY_COMPARE(completions.count(), 2);
        QStringList queries;
        for (const auto& request : server.requests())
            queries << request.rawQuery;
        queries.sort();
        QCOMPARE(queries, QStringList({ QString(), QStringLiteral("r=airport&airportCode=LHR") }));
        QVERIFY(completions.onDefaultDelegateQueue);
    }

    void unparsableUrlCompletesAtOnceWithAnEmptyRecord()
    {
        int calls = 0;
        NetworkResponsePtr record;
        auto operation = NetworkManager::sharedManager().performFetch(QStringLiteral("http://127.0.0.1/a b"),
            std::nullopt, nullptr, nullptr, [&](const NetworkResponsePtr& response) {
                ++calls;
                record = response;
            });
        QVERIFY(!operation);
        QCOMPARE(calls, 1);
        QVERIFY(!record->error && !record->httpResponse && !record->data && !record->completionCallback);
    }

    void errorStatusCompletesWithBodyAndNoError()
    {
        TestServer server;
        server.on(QStringLiteral("/gone"), TestReply { 404, "missing" });
        Completions completions;
        NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/gone")), std::nullopt, nullptr, nullptr, completions.callback());
        QTRY_COMPARE(completions.count(), 1);
        const auto response = completions.first();
        QVERIFY(!response->error);
        QCOMPARE(response->httpResponse->statusCode(), 404);
        QCOMPARE(*response->data, QByteArray("missing"));
    }

    void headersReachTheHandlerBeforeTheCompletion()
    {
        TestServer server;
        server.on(QStringLiteral("/h"),
            TestReply { 500, "", { { "Content-Type", "text/plain" }, { "X-SV-S-TIME", "1700000000" } } });
        QMutex mutex;
        QStringList events;
        NetworkSessionDelegateManager::sharedManager().setHeadersHandler([&](const QVariantMap& headers) {
            QMutexLocker lock(&mutex);
            events << QStringLiteral("headers ") + headers.value(QStringLiteral("X-SV-S-TIME")).toString();
        });
        NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/h")), std::nullopt, nullptr, nullptr, [&](const NetworkResponsePtr&) {
                QMutexLocker lock(&mutex);
                events << QStringLiteral("completion");
            });
        auto recorded = [&] {
            QMutexLocker lock(&mutex);
            return events;
        };
        QTRY_COMPARE(recorded().size(), 2);
        QCOMPARE(recorded(), QStringList({ QStringLiteral("headers 1700000000"), QStringLiteral("completion") }));
    }

    void cancellingAHeldOperationDeliversTheCancellation()
    {
        SilentServer server;
        Completions completions;
        auto operation = NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/slow")), std::nullopt, nullptr, nullptr, completions.callback());
        QTRY_COMPARE(server.connections(), 1);
        QTRY_VERIFY(operation->isExecuting());
        operation->cancel();
        QVERIFY(operation->isFinished());
        QTRY_COMPARE(completions.count(), 1);
        QVERIFY(completions.first()->error->isCancellation());
        // Nothing to wait for: the session's own report of the cancellation, from its thread,
        // must not call back a second time.
        QTest::qWait(50);
        QCOMPARE(completions.count(), 1);
    }

    // Nobody but the queue holds the operation, and the queue lets go of it before the
    // session reports the cancellation: the caller still hears of it, once.
    void cancelAllOperationsDrainsTheQueueAndCompletesEachOperationOnce()
    {
        SilentServer server;
        sv::OperationQueue queue;
        Completions completions;
        NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/slow")), std::nullopt, nullptr, &queue, completions.callback());
        QTRY_COMPARE(server.connections(), 1);
        queue.cancelAllOperations();
        QTRY_COMPARE(queue.operationCount(), 0);
        QTRY_COMPARE(completions.count(), 1);
        QVERIFY(completions.first()->error->isCancellation());
        // Nothing to wait for: the session's own report of the cancellation, from its thread,
        // must not call back a second time.
        QTest::qWait(100);
        QCOMPARE(completions.count(), 1);
    }

    void operationCancelledBeforeItStartsStillLeavesItsQueue()
    {
        SilentServer server;
        sv::OperationQueue queue(std::string("one at a time"), 1);
        Completions first;
        Completions second;
        auto running = NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/a")), std::nullopt, nullptr, &queue, first.callback());
        auto waiting = NetworkManager::sharedManager().performFetch(
            server.url(QStringLiteral("/b")), std::nullopt, nullptr, &queue, second.callback());
        QTRY_COMPARE(server.connections(), 1);
        waiting->cancel();
        running->cancel();
        QTRY_COMPARE(queue.operationCount(), 0);
        QVERIFY(waiting->isFinished());
        QTRY_COMPARE(second.count(), 1);
        QVERIFY(second.first()->error->isCancellation());
        QTRY_COMPARE(first.count(), 1);
        // Nothing to wait for: the operation cancelled while waiting must neither call back
        // again nor connect once the queue's slot is free.
        QTest::qWait(100);
        QCOMPARE(second.count(), 1);
        QCOMPARE(server.connections(), 1);
    }

    void backgroundDownloadDeliversTheFileWithoutPassingHeadersOn()
    {
        TestServer server;
        server.on(QStringLiteral("/api.php"),
            TestReply { 200, "{\"success\":true,\"payload\":[]}",
                { { "Content-Type", "application/json" }, { "X-SV-AIRPORTS-METADATA-VERSION", "3" } } });
        std::atomic<int> headerCalls { 0 };
        NetworkSessionDelegateManager::sharedManager().setHeadersHandler([&](const QVariantMap&) { ++headerCalls; });
        Completions completions;
        NetworkManager::sharedManager().performBackgroundDownload(
            server.url(QStringLiteral("/api.php")), { { "r", "spotlight" } }, completions.callback());
        QTRY_COMPARE(completions.count(), 1);
        const auto response = completions.first();
        QVERIFY(!response->error);
        QCOMPARE(response->httpResponse->statusCode(), 200);
        QCOMPARE(*response->data, QByteArray("{\"success\":true,\"payload\":[]}"));
        QCOMPARE(headerCalls.load(), 0);
        QCOMPARE(server.requests().at(0).rawQuery, QStringLiteral("r=spotlight"));
    }

    void secondOperationForATaskTakesOverItsRecord()
    {
        TestServer server;
        server.on(QStringLiteral("/x"), TestReply { 200, "x" });
        auto task
            = NetworkManager::sharedManager().defaultSession()->dataTaskWithURL(QUrl(server.url(QStringLiteral("/x"))));
        std::atomic<int> firstCalls { 0 };
        std::atomic<int> secondCalls { 0 };
        auto first = NetworkOperation::create(task, [&](const NetworkResponsePtr&) { ++firstCalls; });
        auto second = NetworkOperation::create(task, [&](const NetworkResponsePtr&) { ++secondCalls; });
        NetworkManager::sharedManager().defaultQueue().addOperation(second);
        QTRY_COMPARE(secondCalls.load(), 1);
        QCOMPARE(firstCalls.load(), 0);
        QVERIFY(!NetworkSessionDelegateManager::sharedManager().responseForTask(*task));
    }
};

QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
