#include <Platform/Http/NetworkReachabilityManager.h>

#include <QNetworkInformation>
#include <QTest>

using Status = sv::NetworkReachabilityManager::Status;

// Reachability follows the desktop's network information backend; without one the status
// stays Unknown.
class TestReachability : public QObject {
    Q_OBJECT

private slots:
    void statusFollowsTheNetworkInformationBackend()
    {
        auto& manager = sv::NetworkReachabilityManager::sharedManager();
        QCOMPARE(manager.networkReachabilityStatus(), Status::Unknown);
        manager.startMonitoring();
        manager.startMonitoring();
        const Status status = manager.networkReachabilityStatus();
        auto* information = QNetworkInformation::instance();
        if (!information) {
            QCOMPARE(status, Status::Unknown);
        } else if (information->reachability() == QNetworkInformation::Reachability::Disconnected) {
            QCOMPARE(status, Status::NotReachable);
        } else if (information->reachability() != QNetworkInformation::Reachability::Unknown) {
            QVERIFY(manager.isReachable());
        }
        QCOMPARE(manager.isReachable(), status == Status::ReachableViaWiFi || status == Status::ReachableViaWWAN);
        manager.stopMonitoring();
    }
};

QTEST_GUILESS_MAIN(TestReachability)
#include "tst_reachability.moc"
