#include "Platform/Http/TestServer.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/URLCache.h>
#include <Platform/Http/URLSession.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace sv;

namespace {

// Records what a session tells its delegate, from the session's thread.
class RecordingDelegate : public URLSessionDelegate {
public:
    struct Completion {
        quint64 task;
        std::optional<Error> error;
        std::optional<HTTPURLResponse> response;
        bool onSessionThread;
    };

    void didReceiveData(URLSession&, URLSessionTask&, const QByteArray& data) override
    {
        QMutexLocker lock(&mutex);
        body += data;
    }
    void didFinishDownloadingToURL(URLSession&, URLSessionTask&, const QString& location) override
    {
        QFile file(location);
        QMutexLocker lock(&mutex);
        downloadLocation = location;
        downloaded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    void didCompleteWithError(URLSession& session, URLSessionTask& task, const std::optional<Error>& error) override
    {
        QMutexLocker lock(&mutex);
        completions.push_back({ task.taskIdentifier(), error, task.response(), session.isDelegateQueueCurrent() });
    }

    int completionCount()
    {
        QMutexLocker lock(&mutex);
        return int(completions.size());
    }

    QMutex mutex;
    QByteArray body;
    QByteArray downloaded;
    QString downloadLocation;
    std::vector<Completion> completions;
};

} // namespace

class TestURLSession : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::shared_ptr<URLCache> m_cache;

    std::shared_ptr<URLSession> makeSession(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto configuration = URLSessionConfiguration::defaultSessionConfiguration();
        configuration.urlCache = m_cache;
        return URLSession::sessionWithConfiguration(configuration, delegate);
    }

private slots:
    void initTestCase()
    {
        ApplicationPaths::setRootForTesting(m_root.path());
        m_cache = std::make_shared<URLCache>(
            URLCache::kDefaultMemoryCapacity, URLCache::kDefaultDiskCapacity, m_root.filePath(QStringLiteral("cache")));
    }

    void init() { m_cache->removeAllCachedResponses(); }

    void dataTaskDeliversStatusHeadersAndBodyOnce()
    {
        TestServer server;
        server.on(QStringLiteral("/hello"),
            TestReply { 201, "hello world", { { "Content-Type", "text/plain" }, { "X-Test", "a" } } });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        auto task = session->dataTaskWithURL(QUrl(server.url(QStringLiteral("/hello"))));
        QCOMPARE(task->state(), URLSessionTask::State::Suspended);
        task->resume();
        QTRY_COMPARE(delegate->completionCount(), 1);
        // Nothing to wait for: a second completion must not follow from the session's thread.
        QTest::qWait(50);
        QCOMPARE(delegate->completionCount(), 1);
        const auto& completion = delegate->completions.front();
        QVERIFY(!completion.error);
        QVERIFY(completion.onSessionThread);
        QCOMPARE(completion.task, task->taskIdentifier());
        QVERIFY(completion.response);
        QCOMPARE(completion.response->statusCode(), 201);
        QCOMPARE(completion.response->valueForHTTPHeaderField(QStringLiteral("x-test")), QStringLiteral("a"));
        QCOMPARE(delegate->body, QByteArray("hello world"));
        QCOMPARE(task->state(), URLSessionTask::State::Completed);
    }

    void errorStatusIsAReplyNotAnError()
    {
        TestServer server;
        server.on(QStringLiteral("/missing"), TestReply { 404, "not here" });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        session->dataTaskWithURL(QUrl(server.url(QStringLiteral("/missing"))))->resume();
        QTRY_COMPARE(delegate->completionCount(), 1);
        QVERIFY(!delegate->completions.front().error);
        QCOMPARE(delegate->completions.front().response->statusCode(), 404);
        QCOMPARE(delegate->body, QByteArray("not here"));
    }

    // A stored reply that may not be used without the server's word (it says so, or it is stale)
    // is never handed out in place of the server's error: Qt falls back to the stored copy on a
    // 5xx, now and then with the error's body run into it.
    void aServerErrorIsNotAnsweredWithAReplyThatMustBeRevalidated_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("no-cache, completion handler") << QByteArray("no-cache") << false;
        QTest::newRow("no-cache, streamed to the delegate") << QByteArray("no-cache") << true;
        QTest::newRow("no-store, completion handler") << QByteArray("no-store") << false;
        QTest::newRow("must-revalidate, stale") << QByteArray("max-age=0, must-revalidate") << false;
        QTest::newRow("stale") << QByteArray("max-age=0") << false;
        QTest::newRow("no lifetime") << QByteArray("public") << false;
        QTest::newRow("stale, streamed to the delegate") << QByteArray("max-age=0") << true;
    }

    void aServerErrorIsNotAnsweredWithAReplyThatMustBeRevalidated()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(bool, streamed);
        TestServer server;
        const QString path = QStringLiteral("/catalogue");
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        QByteArray handed;
        int status = 0;
        // Whether the task finished without a transport error, once it has finished.
        const auto fetch = [&]() -> std::optional<bool> {
            handed.clear();
            status = 0;
            delegate->body.clear();
            const int before = delegate->completionCount();
            std::optional<bool> finished;
            if (streamed) {
                session->dataTaskWithURL(QUrl(server.url(path)))->resume();
                if (!QTest::qWaitFor([&] { return delegate->completionCount() == before + 1; }, 10000))
                    return std::nullopt;
                QMutexLocker lock(&delegate->mutex);
                const auto& completion = delegate->completions.back();
                handed = delegate->body;
                status = completion.response ? completion.response->statusCode() : -1;
                return !completion.error;
            }
            auto done = std::make_shared<std::atomic<int>>(0);
            auto outcome = std::make_shared<std::tuple<QByteArray, int, bool>>();
            session
                ->dataTaskWithRequest(URLRequest(QUrl(server.url(path))),
                    [done, outcome](const QByteArray& data, const std::optional<HTTPURLResponse>& response,
                        const std::optional<Error>& error) {
                        *outcome = { data, response ? response->statusCode() : -1, !error };
                        done->store(1);
                    })
                ->resume();
            if (!QTest::qWaitFor([&] { return done->load() == 1; }, 10000))
                return std::nullopt;
            handed = std::get<0>(*outcome);
            status = std::get<1>(*outcome);
            return std::get<2>(*outcome);
        };
        for (int attempt = 0; attempt < 10; ++attempt) {
            server.on(path,
                TestReply { 200, "[\"stored\"]",
                    { { "Content-Type", "application/json" }, { "Cache-Control", cacheControl } } });
            QCOMPARE(fetch(), std::optional<bool>(true));
            QCOMPARE(handed, QByteArray("[\"stored\"]"));
            server.on(path, TestReply { 500, "{\"success\":false}" });
            // An HTTP error status is a reply, not a transport error.
            QCOMPARE(fetch(), std::optional<bool>(true));
            QCOMPARE(status, 500);
            QCOMPARE(handed, QByteArray("{\"success\":false}"));
        }
    }

    // A copy the server confirms (304) is served, and stays stored with the server's own headers.
    void aConfirmedCopyIsServedAndStoredAsTheServerSentIt()
    {
        TestServer server;
        const QString path = QStringLiteral("/confirmed");
        int confirmations = 0;
        server.on(path, [&](const QHttpServerRequest& request) {
            if (request.value("if-none-match") == "\"v1\"") {
                ++confirmations;
                return TestReply { 304, {}, { { "ETag", "\"v1\"" } } };
            }
            return TestReply { 200, "[1]",
                { { "Content-Type", "application/json" }, { "Cache-Control", "no-cache" }, { "ETag", "\"v1\"" } } };
        });
        QByteArray bodies[3];
        for (QByteArray& body : bodies) {
            std::atomic<bool> done { false };
            auto session = makeSession(nullptr);
            session
                ->dataTaskWithRequest(URLRequest(QUrl(server.url(path))),
                    [&](const QByteArray& data, const auto&, const auto&) {
                        body = data;
                        done = true;
                    })
                ->resume();
            QTRY_VERIFY(done.load());
        }
        QCOMPARE(confirmations, 2);
        for (const QByteArray& body : bodies)
            QCOMPARE(body, QByteArray("[1]"));
        QByteArray cacheControl;
        for (const auto& [name, value] : m_cache->metaData(QUrl(server.url(path))).rawHeaders()) {
            if (name.compare("cache-control", Qt::CaseInsensitive) == 0)
                cacheControl += value;
        }
        QCOMPARE(cacheControl, QByteArray("no-cache"));
    }

    void unreachableHostIsATransportError()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        session->dataTaskWithURL(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))->resume();
        QTRY_COMPARE(delegate->completionCount(), 1);
        QVERIFY(delegate->completions.front().error);
        QCOMPARE(delegate->completions.front().error->code, qint64(URLErrorCode::CannotConnectToHost));
        QVERIFY(!delegate->completions.front().response);
    }

    void cancellingARunningTaskReportsCancellationOnce()
    {
        SilentServer server;
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        auto task = session->dataTaskWithURL(QUrl(server.url(QStringLiteral("/slow"))));
        task->resume();
        QTRY_COMPARE(server.connections(), 1);
        task->cancel();
        task->cancel();
        QTRY_COMPARE(delegate->completionCount(), 1);
        // Nothing to wait for: a second completion must not follow from the session's thread.
        QTest::qWait(50);
        QCOMPARE(delegate->completionCount(), 1);
        QVERIFY(delegate->completions.front().error);
        QVERIFY(delegate->completions.front().error->isCancellation());
    }

    void cancellingASuspendedTaskStillCompletesOnce()
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        auto task = session->dataTaskWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/never")));
        task->cancel();
        task->resume();
        QTRY_COMPARE(delegate->completionCount(), 1);
        // Nothing to wait for: a second completion must not follow from the session's thread.
        QTest::qWait(50);
        QCOMPARE(delegate->completionCount(), 1);
        QVERIFY(delegate->completions.front().error->isCancellation());
    }

    void taskIdentifiersAreUniqueAcrossSessions()
    {
        auto first = makeSession(nullptr);
        auto second = makeSession(nullptr);
        QSet<quint64> identifiers;
        for (int i = 0; i < 5; ++i) {
            identifiers.insert(first->dataTaskWithURL(QUrl(QStringLiteral("http://127.0.0.1/a")))->taskIdentifier());
            identifiers.insert(
                second->downloadTaskWithURL(QUrl(QStringLiteral("http://127.0.0.1/b")))->taskIdentifier());
        }
        QCOMPARE(identifiers.size(), 10);
    }

    void downloadTaskHandsOverAFileThatIsRemovedAfterwards()
    {
        TestServer server;
        server.on(QStringLiteral("/file"),
            TestReply { 200, "file contents", { { "Content-Type", "application/octet-stream" } } });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        session->downloadTaskWithURL(QUrl(server.url(QStringLiteral("/file"))))->resume();
        QTRY_COMPARE(delegate->completionCount(), 1);
        QCOMPARE(delegate->downloaded, QByteArray("file contents"));
        QVERIFY(delegate->body.isEmpty());
        QVERIFY(!QFile::exists(delegate->downloadLocation));
    }

    void completionHandlerTaskBypassesTheDelegate()
    {
        TestServer server;
        server.on(QStringLiteral("/x"), TestReply { 200, "abc" });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = makeSession(delegate);
        std::atomic<int> calls { 0 };
        QByteArray received;
        auto task = session->dataTaskWithRequest(URLRequest(QUrl(server.url(QStringLiteral("/x")))),
            [&](const QByteArray& data, const auto& response, const auto& error) {
                received = data;
                QVERIFY(response && !error);
                ++calls;
            });
        task->resume();
        QTRY_COMPARE(calls.load(), 1);
        QCOMPARE(received, QByteArray("abc"));
        QCOMPARE(delegate->completionCount(), 0);
    }

    void cacheServesARepeatedGet()
    {
        TestServer server;
        int served = 0;
        server.on(QStringLiteral("/cached"), [&](const QHttpServerRequest&) {
            ++served;
            return TestReply { 200, QByteArray("reply ") + QByteArray::number(served),
                { { "Content-Type", "text/plain" }, { "Cache-Control", "max-age=300" } } };
        });
        QByteArray bodies[2];
        for (QByteArray& body : bodies) {
            std::atomic<bool> done { false };
            auto session = makeSession(nullptr);
            session
                ->dataTaskWithRequest(URLRequest(QUrl(server.url(QStringLiteral("/cached")))),
                    [&](const QByteArray& data, const auto&, const auto&) {
                        body = data;
                        done = true;
                    })
                ->resume();
            QTRY_VERIFY(done.load());
        }
        QCOMPARE(server.hits(QStringLiteral("/cached")), 1);
        QCOMPARE(bodies[0], QByteArray("reply 1"));
        QCOMPARE(bodies[1], QByteArray("reply 1"));
        QVERIFY(m_cache->currentMemoryUsage() > 0);
    }

    void memoryWarningPurgeEmptiesTheCache()
    {
        TestServer server;
        server.on(QStringLiteral("/cached"),
            TestReply { 200, "x", { { "Content-Type", "text/plain" }, { "Cache-Control", "max-age=300" } } });
        auto fetch = [&] {
            std::atomic<bool> done { false };
            auto session = makeSession(nullptr);
            session
                ->dataTaskWithRequest(URLRequest(QUrl(server.url(QStringLiteral("/cached")))),
                    [&](const QByteArray&, const auto&, const auto&) { done = true; })
                ->resume();
            QTRY_VERIFY(done.load());
        };
        fetch();
        m_cache->removeAllCachedResponses();
        QCOMPARE(m_cache->currentMemoryUsage(), 0);
        fetch();
        QCOMPARE(server.hits(QStringLiteral("/cached")), 2);
    }

    void sharedCacheHasTheLaunchCapacitiesInCaches()
    {
        auto shared = URLCache::sharedURLCache();
        QCOMPARE(shared->memoryCapacity(), qint64(4'194'304));
        QCOMPARE(shared->diskCapacity(), qint64(20'971'520));
        QVERIFY(QDir(ApplicationPaths::caches()).exists(QStringLiteral("URLCache")));
    }

    void sessionReleasedFromItsOwnCallbackDoesNotHang()
    {
        TestServer server;
        server.on(QStringLiteral("/x"), TestReply { 200, "abc" });
        std::atomic<bool> done { false };
        auto session = makeSession(nullptr);
        auto task = session->dataTaskWithRequest(URLRequest(QUrl(server.url(QStringLiteral("/x")))),
            [&, holder = session](const QByteArray&, const auto&, const auto&) mutable { done = true; });
        session.reset();
        task->resume();
        QTRY_VERIFY(done.load());
    }
};

QTEST_GUILESS_MAIN(TestURLSession)
#include "tst_urlsession.moc"
