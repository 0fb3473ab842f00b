#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>

#include "WaitFor.h"

#include <QTest>

#include <thread>

using sv::DispatchQueue;
using sv::Notification;
using sv::NotificationCenter;

class NotificationCenterTest : public QObject {
    Q_OBJECT

private slots:
    void postFromMainRunsObserversSynchronouslyInRegistrationOrder()
    {
        NotificationCenter center;
        QStringList calls;
        auto first = center.addObserverForName(
            "a.b", nullptr, &DispatchQueue::main(), [&](const Notification&) { calls << "first"; });
        auto second = center.addObserverForName(
            "a.b", nullptr, nullptr, [&](const Notification& n) { calls << n.userInfo.value("k").toString(); });
        auto other
            = center.addObserverForName("other", nullptr, nullptr, [&](const Notification&) { calls << "other"; });
        center.postNotificationName("a.b", nullptr, { { "k", "second" } });
        QCOMPARE(calls, (QStringList { "first", "second" }));
    }

    void objectFilterMatchesOnlyThatSender()
    {
        NotificationCenter center;
        int sender = 0;
        int stranger = 0;
        int heard = 0;
        auto observer = center.addObserverForName("n", &sender, nullptr, [&](const Notification&) { ++heard; });
        center.postNotificationName("n", &stranger);
        center.postNotificationName("n", &sender);
        center.postNotificationName("n");
        QCOMPARE(heard, 1);
    }

    void postFromWorkerReachesMainQueueObserverOnGuiThreadLater()
    {
        NotificationCenter center;
        bool onMain = false;
        int calls = 0;
        std::thread::id workerCallThread;
        auto mainObserver = center.addObserverForName("n", nullptr, &DispatchQueue::main(), [&](const Notification&) {
            onMain = sv::isMainThread();
            ++calls;
        });
        auto directObserver = center.addObserverForName(
            "n", nullptr, nullptr, [&](const Notification&) { workerCallThread = std::this_thread::get_id(); });
        std::thread::id workerId;
        std::thread worker([&] {
            workerId = std::this_thread::get_id();
            center.postNotificationName("n");
        });
        worker.join();
        QCOMPARE(workerCallThread, workerId);
        QCOMPARE(calls, 0); // not yet: it waits for the main queue
        QTRY_COMPARE(calls, 1);
        QVERIFY(onMain);
    }

    void destroyedObserverIsNotCalledEvenWhenAlreadyQueued()
    {
        NotificationCenter center;
        int calls = 0;
        auto observer
            = center.addObserverForName("n", nullptr, &DispatchQueue::main(), [&](const Notification&) { ++calls; });
        std::thread worker([&] { center.postNotificationName("n"); });
        worker.join();
        observer.reset();
        // The queued call has had its turn once everything queued after it has run.
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(calls, 0);
        center.postNotificationName("n");
        QCOMPARE(calls, 0);
    }

    void observerMayRemoveItselfWhileBeingNotified()
    {
        NotificationCenter center;
        int calls = 0;
        sv::NotificationObserver observer;
        observer = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) {
            ++calls;
            observer.reset();
        });
        center.postNotificationName("n");
        center.postNotificationName("n");
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "tst_notificationcenter.moc"
