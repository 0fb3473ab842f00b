#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <Networking/NetworkManager.h>
#include <Networking/RequestManagerEnvelope.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/HTTPRequestOperationManager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The JSON text of a value, for comparing payloads of any kind.
QByteArray jsonText(const QVariant& value)
{
    return QJsonDocument(QJsonArray { QJsonValue::fromVariant(value) }).toJson(QJsonDocument::Compact);
}

} // namespace

class TestReplyEnvelopes : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // One server for every row, each row on a path of its own.
    TestServer m_server;
    int m_row = 0;

    QString nextPath() { return QStringLiteral("/row%1/api.php").arg(++m_row); }

    static void addEnvelopeRows()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Expected of NetworkResponse.payload: the payload's JSON text in "[…]", or empty for none.
        QTest::addColumn<QByteArray>("payload");
        // Expected of the request manager: "success" with `managerPayload`, or the failure's message
        // ("client" for the HTTP client's own rejection).
        QTest::addColumn<QString>("managerOutcome");
        QTest::addColumn<QByteArray>("managerPayload");

        const QByteArray object = R"({"success":true,"payload":{"a":1}})";
        QTest::newRow("200 object") << 200 << object << QByteArray(R"([{"a":1}])") << "success"
                                    << QByteArray(R"([{"a":1}])");
        QTest::newRow("201 object") << 201 << object << QByteArray(R"([{"a":1}])") << "success"
                                    << QByteArray(R"([{"a":1}])");
        QTest::newRow("202 object") << 202 << object << QByteArray(R"([{"a":1}])") << "success"
                                    << QByteArray(R"([{"a":1}])");
        QTest::newRow("203 valid envelope") << 203 << object << QByteArray() << "success" << QByteArray(R"([{"a":1}])");
        QTest::newRow("204 no body") << 204 << QByteArray() << QByteArray() << "Empty response returned from webservice"
                                     << QByteArray();
        QTest::newRow("404 valid envelope") << 404 << object << QByteArray() << "client" << QByteArray();
        QTest::newRow("500 valid envelope") << 500 << object << QByteArray() << "client" << QByteArray();
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"payload":{"a":1}})") << QByteArray()
                                       << "Failed to receive a valid webservice response" << QByteArray();
        QTest::newRow("success false with message") << 200 << QByteArray(R"({"success":false,"payload":"Bad request"})")
                                                    << QByteArray() << "Bad request" << QByteArray();
        QTest::newRow("success 1") << 200 << QByteArray(R"({"success":1,"payload":[1,2]})") << QByteArray("[[1,2]]")
                                   << "success" << QByteArray("[[1,2]]");
        QTest::newRow("success 0") << 200 << QByteArray(R"({"success":0,"payload":[1,2]})") << QByteArray()
                                   << "Failed to receive a valid webservice response" << QByteArray();
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","payload":"x"})") << QByteArray()
                                         << "success" << QByteArray(R"(["x"])");
        QTest::newRow("success missing") << 200 << QByteArray(R"({"payload":"x"})") << QByteArray()
                                         << "Failed to receive a valid webservice response" << QByteArray();
        QTest::newRow("payload missing") << 200 << QByteArray(R"({"success":true})") << QByteArray()
                                         << "Failed to receive a valid webservice response" << QByteArray();
        QTest::newRow("payload null") << 200 << QByteArray(R"({"success":true,"payload":null})") << QByteArray("[null]")
                                      << "success" << QByteArray("[null]");
        QTest::newRow("payload text") << 200 << QByteArray(R"({"success":true,"payload":"hi"})")
                                      << QByteArray(R"(["hi"])") << "success" << QByteArray(R"(["hi"])");
        QTest::newRow("payload number") << 200 << QByteArray(R"({"success":true,"payload":12.5})")
                                        << QByteArray("[12.5]") << "success" << QByteArray("[12.5]");
        QTest::newRow("top level array") << 200 << QByteArray(R"([{"success":true,"payload":1}])") << QByteArray()
                                         << "Failed to receive a valid webservice response" << QByteArray();
        QTest::newRow("broken json") << 200 << QByteArray(R"({"success":tr)") << QByteArray() << "client"
                                     << QByteArray();
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void networkResponsePayloadReadsTheWebApiEnvelope_data() { addEnvelopeRows(); }
    void networkResponsePayloadReadsTheWebApiEnvelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, payload);
        const QString path = nextPath();
        m_server.on(path, TestReply { status, body });
        QMutex mutex;
        std::optional<std::optional<QVariant>> read;
        NetworkManager::sharedManager().performFetch(
            m_server.url(path), std::nullopt, nullptr, nullptr, [&](const NetworkResponsePtr& response) {
                QMutexLocker lock(&mutex);
                read = response->payload();
            });
        QTRY_VERIFY([&] {
            QMutexLocker lock(&mutex);
            return read.has_value();
        }());
        QCOMPARE(read->has_value(), !payload.isEmpty());
        if (read->has_value())
            QCOMPARE(jsonText(**read), payload);
    }

    void requestManagerReadsTheApplicationApiEnvelope_data() { addEnvelopeRows(); }
    void requestManagerReadsTheApplicationApiEnvelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, managerOutcome);
        QFETCH(QByteArray, managerPayload);
        const QString path = nextPath();
        m_server.on(path, TestReply { status, body });
        sv::HTTPRequestOperationManager manager;
        int successes = 0;
        int failures = 0;
        QVariant received;
        std::optional<sv::Error> error;
        RequestManagerEnvelope::performFetchWithURL(
            manager, QUrl(m_server.url(path)), { { QStringLiteral("r"), QStringLiteral("help") } },
            [&](const QVariant& payload) {
                ++successes;
                received = payload;
            },
            [&](const sv::Error& e) {
                ++failures;
                error = e;
            });
        QTRY_COMPARE(successes + failures, 1);
        // The request has ended: a second outcome would have been handed on with the first.
        QVERIFY(waitfor::repliesTakenUp(*manager.operationQueue()));
        QCOMPARE(successes + failures, 1);
        QCOMPARE(m_server.requests().back().rawQuery, QStringLiteral("r=help"));
        if (managerOutcome == QLatin1String("success")) {
            QCOMPARE(successes, 1);
            QCOMPARE(jsonText(received), managerPayload);
        } else if (managerOutcome == QLatin1String("client")) {
            QCOMPARE(failures, 1);
            QVERIFY(error->domain != QLatin1String(RequestManagerEnvelope::kErrorDomain));
        } else {
            QCOMPARE(failures, 1);
            QCOMPARE(error->domain, QStringLiteral("com.tarnwick.error"));
            QCOMPARE(error->code, qint64(status));
            QCOMPARE(error->localizedDescription, managerOutcome);
        }
    }

    void handleResponseWithoutResponseUsesCodeZero()
    {
        std::optional<sv::Error> error;
        QVariant json;
        RequestManagerEnvelope::handleResponse(std::nullopt, QVariant(), std::nullopt, nullptr,
            [&](const auto& operation, const auto& response, const sv::Error& e, const QVariant& reply) {
                QVERIFY(!operation);
                QVERIFY(!response);
                error = e;
                json = reply;
            });
        QVERIFY(error);
        QCOMPARE(error->code, qint64(0));
        QCOMPARE(error->localizedDescription, QStringLiteral("Empty response returned from webservice"));
    }
};

QTEST_GUILESS_MAIN(TestReplyEnvelopes)
#include "tst_replyenvelopes.moc"
