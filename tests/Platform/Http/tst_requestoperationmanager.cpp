#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/HTTPRequestOperationManager.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

namespace {

struct Outcome {
    int successes = 0;
    int failures = 0;
    QVariant object;
    std::optional<Error> error;
    bool onMainThread = true;
};

HTTPRequestOperationManager::Success recordSuccess(Outcome& outcome)
{
    return [&outcome](const auto&, const QVariant& object) {
        ++outcome.successes;
        outcome.object = object;
        outcome.onMainThread = outcome.onMainThread && isMainThread();
    };
}

HTTPRequestOperationManager::Failure recordFailure(Outcome& outcome)
{
    return [&outcome](const auto&, const Error& error) {
        ++outcome.failures;
        outcome.error = error;
        outcome.onMainThread = outcome.onMainThread && isMainThread();
    };
}

QByteArray pngBytes()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestRequestOperationManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

private slots:
    void initTestCase() { ApplicationPaths::setRootForTesting(m_root.path()); }

    void getSendsEncodedParametersAndParsesJson()
    {
        TestServer server;
        server.on(QStringLiteral("/data"), TestReply { 200, R"({"a":[1,2],"b":"x"})" });
        HTTPRequestOperationManager manager;
        Outcome outcome;
        manager.GET(server.url(QStringLiteral("/data?fixed=1")),
            { { QStringLiteral("term"), QStringLiteral("a&b=c d+é") }, { QStringLiteral("n"), 12 } },
            recordSuccess(outcome), recordFailure(outcome));
        QTRY_COMPARE(outcome.successes, 1);
        QCOMPARE(outcome.failures, 0);
        QVERIFY(outcome.onMainThread);
        QCOMPARE(outcome.object.toMap().value(QStringLiteral("b")).toString(), QStringLiteral("x"));
        QCOMPARE(outcome.object.toMap().value(QStringLiteral("a")).toList().size(), 2);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].rawQuery, QStringLiteral("fixed=1&n=12&term=a%26b%3Dc%20d%2B%C3%A9"));
        QCOMPARE(
            requests[0].query.queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded), QStringLiteral("a&b=c d+é"));
    }

    void replyIsParsedBySerializer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        const int json = int(ResponseSerializer::Kind::JSON), image = int(ResponseSerializer::Kind::Image),
                  raw = int(ResponseSerializer::Kind::Raw);
        QTest::newRow("json object") << json << 200 << QByteArray("application/json") << QByteArray("{\"k\":1}")
                                     << true;
        QTest::newRow("json empty body") << json << 200 << QByteArray("application/json") << QByteArray() << true;
        QTest::newRow("json broken") << json << 200 << QByteArray("application/json") << QByteArray("{nope") << false;
        QTest::newRow("json as html") << json << 200 << QByteArray("text/html") << QByteArray("<html/>") << false;
        QTest::newRow("json 500") << json << 500 << QByteArray("application/json") << QByteArray("{}") << false;
        QTest::newRow("image png") << image << 200 << QByteArray("image/png") << pngBytes() << true;
        QTest::newRow("image garbage") << image << 200 << QByteArray("image/png") << QByteArray("garbage") << false;
        QTest::newRow("raw anything") << raw << 200 << QByteArray("text/html") << QByteArray("<html/>") << true;
        QTest::newRow("raw 404") << raw << 404 << QByteArray("text/plain") << QByteArray("no") << false;
    }

    void replyIsParsedBySerializer()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        TestServer server;
        server.on(QStringLiteral("/r"), TestReply { status, body, { { "Content-Type", contentType } } });
        HTTPRequestOperationManager manager;
        manager.setResponseSerializer(kind == int(ResponseSerializer::Kind::Image) ? ResponseSerializer::image()
                : kind == int(ResponseSerializer::Kind::Raw)                       ? ResponseSerializer::raw()
                                                                                   : ResponseSerializer::json());
        Outcome outcome;
        manager.GET(server.url(QStringLiteral("/r")), {}, recordSuccess(outcome), recordFailure(outcome));
        QTRY_COMPARE(outcome.successes + outcome.failures, 1);
        QCOMPARE(outcome.successes == 1, succeeds);
        if (succeeds && kind == int(ResponseSerializer::Kind::Image))
            QCOMPARE(outcome.object.value<QImage>().size(), QSize(3, 2));
        if (succeeds && kind == int(ResponseSerializer::Kind::Raw))
            QCOMPARE(outcome.object.toByteArray(), body);
        if (succeeds && kind == int(ResponseSerializer::Kind::JSON) && body.isEmpty())
            QVERIFY(!outcome.object.isValid());
    }

    void formPostSendsAnEncodedBody()
    {
        TestServer server;
        server.on(QStringLiteral("/v1.php"), TestReply { 200, "{}" });
        HTTPRequestOperationManager manager;
        Outcome outcome;
        manager.POST(server.url(QStringLiteral("/v1.php")),
            { { QStringLiteral("action"), QStringLiteral("login") },
                { QStringLiteral("email"), QStringLiteral("a+b@example.com") } },
            recordSuccess(outcome), recordFailure(outcome));
        QTRY_COMPARE(outcome.successes, 1);
        const auto request = server.requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, QByteArray("action=login&email=a%2Bb%40example.com"));
    }

    void multipartPostCarriesParametersAndParts()
    {
        TestServer server;
        server.on(QStringLiteral("/upload"), TestReply { 200, "{}" });
        HTTPRequestOperationManager manager;
        Outcome outcome;
        manager.POST(
            server.url(QStringLiteral("/upload")), { { QStringLiteral("token"), QStringLiteral("abc") } },
            [](MultipartFormData& form) {
                form.appendPartWithFileData("BYTES", QStringLiteral("file"), QStringLiteral("a.bin"),
                    QStringLiteral("application/octet-stream"));
            },
            recordSuccess(outcome), recordFailure(outcome));
        QTRY_COMPARE(outcome.successes, 1);
        const auto request = server.requests().at(0);
        QByteArray contentType;
        for (const auto& [name, value] : request.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                contentType = value;
        }
        QVERIFY(contentType.startsWith("multipart/form-data; boundary="));
        QVERIFY(request.body.contains("name=\"token\"\r\n\r\nabc\r\n"));
        QVERIFY(request.body.contains(
            "name=\"file\"; filename=\"a.bin\"\r\nContent-Type: application/octet-stream\r\n\r\nBYTES\r\n"));
        QVERIFY(request.body.endsWith("--" + contentType.mid(contentType.indexOf('=') + 1) + "--\r\n"));
    }

    void badUrlFailsWithoutAnOperation()
    {
        HTTPRequestOperationManager manager;
        Outcome outcome;
        auto operation
            = manager.GET(QStringLiteral("http://exa mple.com/"), {}, recordSuccess(outcome), recordFailure(outcome));
        QVERIFY(!operation);
        QCOMPARE(outcome.failures, 0); // delivered later, on the completion queue
        QTRY_COMPARE(outcome.failures, 1);
        QCOMPARE(outcome.error->code, qint64(URLErrorCode::BadURL));
    }

    void queueRunsAtMostItsMaximumAtOnce()
    {
        SilentServer server;
        HTTPRequestOperationManager manager;
        manager.operationQueue()->setMaxConcurrentOperationCount(1);
        Outcome outcome;
        auto first = manager.GET(server.url(QStringLiteral("/a")), {}, recordSuccess(outcome), recordFailure(outcome));
        auto second = manager.GET(server.url(QStringLiteral("/b")), {}, recordSuccess(outcome), recordFailure(outcome));
        QTRY_COMPARE(server.connections(), 1);
        // Nothing to wait for: a second connection must not come while the first holds the slot.
        QTest::qWait(100);
        QCOMPARE(server.connections(), 1);
        QVERIFY(first->isExecuting());
        QVERIFY(second->isReady());
        manager.cancelAllOperations();
        QTRY_COMPARE(outcome.failures, 2);
        QCOMPARE(outcome.successes, 0);
        QVERIFY(outcome.error->isCancellation());
    }

    void operationCancelledBeforeItStartsFinishesWithOneFailure()
    {
        TestServer server;
        server.on(QStringLiteral("/x"), TestReply { 200, "{}" });
        HTTPRequestOperationManager manager;
        auto queue = std::make_shared<OperationQueue>(std::string("test"), 1);
        manager.setOperationQueue(queue);
        Outcome outcome;
        auto operation = manager.HTTPRequestOperationWithRequest(
            URLRequest(QUrl(server.url(QStringLiteral("/x")))), recordSuccess(outcome), recordFailure(outcome));
        operation->cancel();
        queue->addOperation(operation);
        QTRY_VERIFY(operation->isFinished());
        QTRY_COMPARE(queue->operationCount(), 0);
        QTRY_COMPARE(outcome.failures, 1);
        // The operation has finished: any second outcome would be on the completion queue by now.
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(outcome.failures + outcome.successes, 1);
        QVERIFY(outcome.error->isCancellation());
        QCOMPARE(server.hits(QStringLiteral("/x")), 0);
    }

    void completionQueueCanBeChosen()
    {
        TestServer server;
        server.on(QStringLiteral("/x"), TestReply { 200, "{}" });
        HTTPRequestOperationManager manager;
        DispatchQueue queue("test.completion");
        manager.setCompletionQueue(&queue);
        std::atomic<bool> onQueue { false };
        std::atomic<bool> done { false };
        manager.GET(
            server.url(QStringLiteral("/x")), {},
            [&](const auto&, const QVariant&) {
                onQueue = queue.isCurrent();
                done = true;
            },
            nullptr);
        QTRY_VERIFY(done.load());
        QVERIFY(onQueue.load());
    }
};

QTEST_GUILESS_MAIN(TestRequestOperationManager)
#include "tst_requestoperationmanager.moc"
