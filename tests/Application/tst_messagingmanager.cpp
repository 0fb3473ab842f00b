// The server-message poll: what it sends, what it remembers and when it shows a page.

#include <Application/TARNMessagingManager.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Http/TestServer.h>

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kPollPath = QStringLiteral("/APPAPIv2/TARNPoll/tarnPOLL.php");

class RecordingDelegate : public TARNMessagingManagerDelegate {
public:
    void messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
        const QUrl& url, bool closeButton, int timeOut) override
    {
        shown.append(url);
        closeButtons.append(closeButton);
        timeOuts.append(timeOut);
    }
    void messagingManagerDidClose() override { ++closed; }

    QList<QUrl> shown;
    QList<bool> closeButtons;
    QList<int> timeOuts;
    int closed = 0;
};

QVariant absentOr(qint64 value)
{
    return value < 0 ? QVariant() : QVariant(value);
}
} // namespace

class TestMessagingManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    TestServer server;
    QByteArray reply;
    int status = 200;

    sv::UserDefaults& defaults() { return sv::UserDefaults::standard(); }

    std::shared_ptr<TARNMessagingManager> manager;

    // Polls once with the stored numbers and waits for the reply to be taken.
    void poll(RecordingDelegate& delegate)
    {
        const int before = server.hits(kPollPath);
        manager = TARNMessagingManager::create(&delegate);
        manager->fetchLatestMessage();
        QTRY_VERIFY(server.hits(kPollPath) == before + 1);
        // The request holds the manager until its completion has run on the main queue: once
        // the test's is the only hold left, the reply has been taken.
        QTRY_COMPARE(manager.use_count(), 1L);
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        sv::Bundle::setInfoDictionaryForTesting(
            { { QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.tarnwick.Skyvane") },
                { QStringLiteral("CFBundleVersion"), QStringLiteral("7 beta") } });
        QVERIFY(server.port() != 0);
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(server.base() + QLatin1Char('/')));
        server.on(kPollPath, [this](const QHttpServerRequest&) { return TestReply { status, reply }; });
    }

    void init()
    {
        status = 200;
        reply = "{}";
        defaults().removeObject(QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        defaults().removeObject(QString::fromLatin1(TARNMessagingManager::kLastVersionKey));
        QVERIFY(defaults().synchronize());
    }

    void requestCarriesWhatWasSeenAndTheBuildInTheQuery()
    {
        defaults().setInteger(12, QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        RecordingDelegate delegate;
        poll(delegate);
        const TestRequest request = server.requests().back();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.rawQuery,
            QStringLiteral("bundleID=net.tarnwick.Skyvane&lastMessage=12&seenVersion=0&currentVersion=7%20beta"));
        QCOMPARE(manager->lastMessageID(), 12);
    }

    // Stored numbers -1 are absent; shown delay -1 means nothing shown.
    void replyDecidesWhatIsStoredAndShown_data()
    {
        QTest::addColumn<qint64>("lastMessage");
        QTest::addColumn<qint64>("seenVersion");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("storedMessage");
        QTest::addColumn<qint64>("storedVersion");
        QTest::addColumn<int>("shownDelay");
        QTest::addColumn<bool>("closed");
        const QByteArray message13 = "{\"message\":{\"messageID\":13,\"messageURL\":\"http://127.0.0.1/m13\"}}";
        QTest::newRow("first message is only remembered")
            << qint64(-1) << qint64(-1)
            << QByteArray("{\"message\":{\"messageID\":12,\"messageURL\":\"http://127.0.0.1/m\"}}") << qint64(12)
            << qint64(-1) << -1 << true;
        QTest::newRow("newer message shows once with a late close button")
            << qint64(12) << qint64(-1) << message13 << qint64(13) << qint64(-1) << 5 << false;
        QTest::newRow("the same message again closes")
            << qint64(13) << qint64(-1) << message13 << qint64(13) << qint64(-1) << -1 << true;
        QTest::newRow("an older message closes and is stored")
            << qint64(20) << qint64(-1) << message13 << qint64(13) << qint64(-1) << -1 << true;
        QTest::newRow("first version is only remembered")
            << qint64(-1) << qint64(-1)
            << QByteArray("{\"version\":{\"latestVersion\":40,\"versionURL\":\"http://127.0.0.1/v\"}}") << qint64(-1)
            << qint64(40) << -1 << true;
        QTest::newRow("same version closes")
            << qint64(-1) << qint64(40)
            << QByteArray("{\"version\":{\"latestVersion\":40,\"versionURL\":\"http://127.0.0.1/v\"}}") << qint64(-1)
            << qint64(40) << -1 << true;
        QTest::newRow("newer version shows with the close button at once")
            << qint64(-1) << qint64(40)
            << QByteArray("{\"version\":{\"latestVersion\":\"41\",\"versionURL\":\"http://127.0.0.1/v\"}}")
            << qint64(-1) << qint64(41) << 0 << false;
        QTest::newRow("version wins over message and leaves its id")
            << qint64(5) << qint64(40)
            << QByteArray("{\"version\":{\"latestVersion\":41,\"versionURL\":\"http://127.0.0.1/"
                          "v\"},\"message\":{\"messageID\":9,\"messageURL\":\"http://127.0.0.1/m\"}}")
            << qint64(5) << qint64(41) << 0 << false;
        QTest::newRow("empty reply changes nothing and stays open")
            << qint64(5) << qint64(40) << QByteArray("{}") << qint64(5) << qint64(40) << -1 << false;
        QTest::newRow("a reply that is no object is like an empty one")
            << qint64(5) << qint64(40) << QByteArray("[1,2]") << qint64(5) << qint64(40) << -1 << false;
        QTest::newRow("missing messageID is ignored, not stored as 0")
            << qint64(5) << qint64(40) << QByteArray("{\"message\":{\"messageURL\":\"http://127.0.0.1/m\"}}")
            << qint64(5) << qint64(40) << -1 << false;
        QTest::newRow("non-numeric messageID is ignored")
            << qint64(5) << qint64(40)
            << QByteArray("{\"message\":{\"messageID\":\"soon\",\"messageURL\":\"http://127.0.0.1/m\"}}") << qint64(5)
            << qint64(40) << -1 << false;
        QTest::newRow("fractional latestVersion is ignored")
            << qint64(5) << qint64(40)
            << QByteArray("{\"version\":{\"latestVersion\":41.5,\"versionURL\":\"http://127.0.0.1/v\"}}") << qint64(5)
            << qint64(40) << -1 << false;
        QTest::newRow("Boolean latestVersion is ignored")
            << qint64(5) << qint64(40) << QByteArray("{\"version\":{\"latestVersion\":true}}") << qint64(5)
            << qint64(40) << -1 << false;
        QTest::newRow("version that is no object is ignored")
            << qint64(5) << qint64(40) << QByteArray("{\"version\":41}") << qint64(5) << qint64(40) << -1 << false;
    }

    void replyDecidesWhatIsStoredAndShown()
    {
        QFETCH(qint64, lastMessage);
        QFETCH(qint64, seenVersion);
        QFETCH(QByteArray, body);
        QFETCH(qint64, storedMessage);
        QFETCH(qint64, storedVersion);
        QFETCH(int, shownDelay);
        QFETCH(bool, closed);
        defaults().setObject(absentOr(lastMessage), QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        defaults().setObject(absentOr(seenVersion), QString::fromLatin1(TARNMessagingManager::kLastVersionKey));
        QVERIFY(defaults().synchronize());
        reply = body;
        RecordingDelegate delegate;
        poll(delegate);

        // What was seen is on disk, as a restart reads it.
        sv::UserDefaults::resetStandardForTesting();
        QCOMPARE(defaults().objectForKey(QString::fromLatin1(TARNMessagingManager::kLastMessageKey)),
            absentOr(storedMessage));
        QCOMPARE(defaults().objectForKey(QString::fromLatin1(TARNMessagingManager::kLastVersionKey)),
            absentOr(storedVersion));
        QCOMPARE(delegate.shown.size(), shownDelay < 0 ? 0 : 1);
        if (shownDelay >= 0) {
            QVERIFY(delegate.shown.first().isValid());
            QCOMPARE(delegate.closeButtons.first(), true);
            QCOMPARE(delegate.timeOuts.first(), shownDelay);
        }
        QCOMPARE(delegate.closed, closed ? 1 : 0);
        QCOMPARE(manager->delegate() == nullptr, closed);
    }

    void failedPollStoresNothingAndStaysOpen()
    {
        defaults().setInteger(5, QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        status = 500;
        reply = "{\"message\":{\"messageID\":99,\"messageURL\":\"http://127.0.0.1/m\"}}";
        RecordingDelegate delegate;
        poll(delegate);
        QCOMPARE(defaults().integerForKey(QString::fromLatin1(TARNMessagingManager::kLastMessageKey)), 5);
        QVERIFY(delegate.shown.isEmpty());
        QCOMPARE(delegate.closed, 0);
    }

    void aPageThatIsNoURLReachesTheDelegateAsNone()
    {
        defaults().setInteger(5, QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        reply = "{\"message\":{\"messageID\":6,\"messageURL\":\"http://[broken\"}}";
        RecordingDelegate delegate;
        poll(delegate);
        QCOMPARE(delegate.shown.size(), 1);
        QVERIFY(!delegate.shown.first().isValid() || delegate.shown.first().isEmpty());
        QCOMPARE(defaults().integerForKey(QString::fromLatin1(TARNMessagingManager::kLastMessageKey)), 6);
    }

    void aManagerWhoseDelegateWentCallsNobody()
    {
        defaults().setInteger(5, QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        reply = "{\"message\":{\"messageID\":6,\"messageURL\":\"http://127.0.0.1/m\"}}";
        auto delegate = std::make_unique<RecordingDelegate>();
        manager = TARNMessagingManager::create(delegate.get());
        const int before = server.hits(kPollPath);
        manager->fetchLatestMessage();
        // The application delegate clears itself when it goes, with the poll in flight.
        manager->setDelegate(nullptr);
        delegate.reset();
        manager.reset();
        QTRY_VERIFY(server.hits(kPollPath) == before + 1);
        QTRY_COMPARE(defaults().integerForKey(QString::fromLatin1(TARNMessagingManager::kLastMessageKey)), 6);
    }
};

QTEST_GUILESS_MAIN(TestMessagingManager)
#include "tst_messagingmanager.moc"
