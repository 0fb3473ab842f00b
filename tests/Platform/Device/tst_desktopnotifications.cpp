// Notifications that open something when clicked: the click comes back with what the
// notification was shown for, and only from the service that showed it.

#include "TestNotificationServer.h"

#include <Platform/Device/DesktopNotifications.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using sv::DesktopNotificationCenter;

class TestDesktopNotifications : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    std::unique_ptr<TestNotificationServer> server;

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        server = std::make_unique<TestNotificationServer>();
        QVERIFY(server->start());
    }

    void cleanupTestCase() { server.reset(); }

    void clickingANotificationHandsBackItsUserInfoOnce()
    {
        QSignalSpy opened(&DesktopNotificationCenter::shared(), &DesktopNotificationCenter::notificationOpened);
        const QVariantMap payload { { QStringLiteral("custom"),
            QVariantMap { { QStringLiteral("flightno"), QStringLiteral("BA123") } } } };
        const std::optional<uint> id = DesktopNotificationCenter::shared().show(
            QStringLiteral("Skyvane"), QStringLiteral("BA123 has departed"), QStringLiteral("View"), payload);
        QVERIFY(id);
        const auto shown = server->shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().body, QStringLiteral("BA123 has departed"));
        QCOMPARE(shown.first().actions, (QStringList { QStringLiteral("default"), QStringLiteral("View") }));

        server->click(*id);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toMap(), payload);
        // A second click of the same notification opens nothing more: the click of another one,
        // sent after it by the same service, arrives after it.
        server->click(*id);
        const QVariantMap otherPayload { { QStringLiteral("custom"),
            QVariantMap { { QStringLiteral("flightno"), QStringLiteral("BA456") } } } };
        const std::optional<uint> other = DesktopNotificationCenter::shared().show(
            QStringLiteral("Skyvane"), QStringLiteral("BA456 has departed"), QStringLiteral("View"), otherPayload);
        QVERIFY(other);
        server->click(*other);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.last().first().toMap(), otherPayload);
    }

    void otherActionsUnknownIdsAndOtherSendersOpenNothing()
    {
        QSignalSpy opened(&DesktopNotificationCenter::shared(), &DesktopNotificationCenter::notificationOpened);
        const std::optional<uint> id = DesktopNotificationCenter::shared().show(
            QStringLiteral("Skyvane"), QStringLiteral("x"), {}, { { QStringLiteral("k"), 1 } });
        QVERIFY(id);
        server->click(*id, QStringLiteral("dismiss"));
        server->click(*id + 1000);
        // Anyone else on the bus may send the same signal; it must not count.
        QDBusConnection rogue = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rogue"));
        TestNotificationServer::emitFrom(rogue, *id, QStringLiteral("default"));
        // Nothing to wait for: the rogue's signal comes by another connection, in no set order
        // with the service's own, and must open nothing however long it takes.
        QTest::qWait(300);
        QCOMPARE(opened.size(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("rogue"));
        // The real service's click still works afterwards.
        server->click(*id);
        QTRY_COMPARE(opened.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
