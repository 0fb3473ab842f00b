// One running application per user and data folder: the first process listens, later ones
// hand their request over and hear whether it was taken.

#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/SingleInstance.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using sv::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    int keys = 0;

    QString freshKey() { return folder.filePath(QStringLiteral("data-%1").arg(++keys)); }

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8()); }

    void firstClaimsAndLaterOnesHandTheirRequestOver_data()
    {
        QTest::addColumn<bool>("handled");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }

    void firstClaimsAndLaterOnesHandTheirRequestOver()
    {
        QFETCH(bool, handled);
        const QString key = freshKey();
        SingleInstance first(key);
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QByteArrayList received;
        first.setHandler([&](const QByteArray& message) {
            received.append(message);
            return handled;
        });
        SingleInstance second(key);
        QCOMPARE(second.claim(), SingleInstance::Role::Secondary);
        QCOMPARE(second.socketPath(), first.socketPath());
        QVERIFY(QFileInfo(first.socketPath()).absolutePath() == folder.path());

        const QByteArray message
            = sv::OutsideRequest::shortcut(QStringLiteral("net.tarnwick.Skyvane.OpenSearch")).toJson();
        // The sender blocks as a second process would; the first serves on its event loop.
        QFuture<std::optional<bool>> answer
            = QtConcurrent::run([&second, message] { return second.send(message, 5000); });
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.result(), std::optional<bool>(handled));
        QCOMPARE(received, QByteArrayList { message });
    }

    void aDifferentDataFolderIsAnotherInstance()
    {
        SingleInstance one(freshKey());
        SingleInstance other(freshKey());
        QCOMPARE(one.claim(), SingleInstance::Role::Primary);
        QCOMPARE(other.claim(), SingleInstance::Role::Primary);
        QVERIFY(one.socketPath() != other.socketPath());
    }

    void theInstanceIsFreeAgainOnceItsHolderWent()
    {
        const QString key = freshKey();
        {
            SingleInstance first(key);
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
        SingleInstance next(key);
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
    }

    void aSocketLeftByACrashedRunIsReplaced()
    {
        const QString key = freshKey();
        const QString path = SingleInstance::socketPathForKey(key);
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance instance(key);
        QCOMPARE(instance.claim(), SingleInstance::Role::Primary);
        QLocalSocket probe;
        probe.connectToServer(path);
        QVERIFY(probe.waitForConnected(2000));
    }

    void nobodyListeningGivesNoAnswer()
    {
        SingleInstance lonely(freshKey());
        QCOMPARE(lonely.send(sv::OutsideRequest::activate().toJson(), 200), std::nullopt);
    }

    void oversizedOrMultiLineRequestsAreNeverSent()
    {
        const QString key = freshKey();
        SingleInstance first(key);
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        SingleInstance second(key);
        QCOMPARE(second.send(QByteArray(sv::OutsideRequest::kMaximumMessageSize + 1, 'x')), std::nullopt);
        QCOMPARE(second.send("{}\n{}"), std::nullopt);
    }

    void aClientThatNeverEndsItsLineIsCutOff()
    {
        const QString key = freshKey();
        SingleInstance first(key);
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        int calls = 0;
        first.setHandler([&](const QByteArray&) { return ++calls > 0; });
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        QVERIFY(client.waitForConnected(2000));
        client.write(QByteArray(sv::OutsideRequest::kMaximumMessageSize + 1024, 'x'));
        client.flush();
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
