#include <Platform/Foundation/DispatchQueue.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using sv::DispatchQueue;
using namespace std::chrono_literals;

class DispatchQueueTest : public QObject {
    Q_OBJECT

private slots:
    void serialQueueRunsBlocksInOrderOneAtATime()
    {
        DispatchQueue queue("test.serial");
        std::vector<int> order;
        std::atomic<int> running { 0 };
        std::atomic<bool> overlapped { false };
        for (int i = 0; i < 500; ++i) {
            queue.async([&, i] {
                if (++running > 1)
                    overlapped = true;
                order.push_back(i);
                --running;
            });
        }
        queue.sync([] {});
        QVERIFY(!overlapped);
        QCOMPARE(order.size(), size_t(500));
        for (int i = 0; i < 500; ++i)
            QCOMPARE(order[i], i);
    }

    void syncRunsOnCallerThreadAfterEarlierBlocks()
    {
        DispatchQueue queue("test.sync");
        std::atomic<bool> earlierDone { false };
        queue.async([&] {
            // Slow work: a sync that did not wait for it would find it unfinished.
            std::this_thread::sleep_for(50ms);
            earlierDone = true;
        });
        std::thread::id ranOn;
        bool sawEarlier = false;
        bool wasCurrent = false;
        queue.sync([&] {
            ranOn = std::this_thread::get_id();
            sawEarlier = earlierDone;
            wasCurrent = queue.isCurrent();
        });
        QCOMPARE(ranOn, std::this_thread::get_id());
        QVERIFY(sawEarlier);
        QVERIFY(wasCurrent);
        QVERIFY(!queue.isCurrent());
    }

    void syncUnderContentionKeepsMutualExclusion()
    {
        DispatchQueue queue("test.contention");
        long counter = 0; // guarded by the queue alone
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    if (i % 2)
                        queue.sync([&] { ++counter; });
                    else
                        queue.async([&] { ++counter; });
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        long seen = 0;
        queue.sync([&] { seen = counter; });
        QCOMPARE(seen, 8L * 2000);
    }

    void nestedSyncOntoAnotherQueueFollowsLockOrder()
    {
        DispatchQueue outer("test.outer");
        DispatchQueue inner("test.inner");
        int value = 0;
        outer.sync([&] {
            inner.sync([&] {
                value = 1;
                QVERIFY(outer.isCurrent());
                QVERIFY(inner.isCurrent());
            });
        });
        QCOMPARE(value, 1);
    }

    void concurrentQueueRunsBlocksTogetherAndBarriersAlone()
    {
        DispatchQueue queue("test.concurrent", DispatchQueue::Kind::Concurrent);
        std::atomic<int> running { 0 };
        std::atomic<int> peak { 0 };
        std::atomic<bool> barrierSawOthers { false };
        std::atomic<int> afterBarrierStartedEarly { 0 };
        std::atomic<bool> barrierDone { false };
        auto work = [&] {
            const int now = ++running;
            int previous = peak.load();
            while (now > previous && !peak.compare_exchange_weak(previous, now)) { }
            // Work that takes a while, so that the blocks overlap and a barrier could meet them.
            std::this_thread::sleep_for(20ms);
            --running;
        };
        for (int i = 0; i < 4; ++i)
            queue.async(work);
        queue.barrierAsync([&] {
            if (running.load() != 0)
                barrierSawOthers = true;
            // A barrier that takes a while: blocks let in too early would find it unfinished.
            std::this_thread::sleep_for(20ms);
            barrierDone = true;
        });
        for (int i = 0; i < 4; ++i) {
            queue.async([&] {
                if (!barrierDone)
                    ++afterBarrierStartedEarly;
            });
        }
        queue.barrierSync([] {});
        QVERIFY2(peak.load() > 1, "blocks of a concurrent queue should overlap");
        QVERIFY(!barrierSawOthers);
        QCOMPARE(afterBarrierStartedEarly.load(), 0);
    }

    void asyncAfterWaitsForItsDelay()
    {
        DispatchQueue queue("test.after");
        QElapsedTimer timer;
        timer.start();
        std::atomic<qint64> firedAfter { -1 };
        queue.asyncAfter(80ms, [&] { firedAfter = timer.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(firedAfter.load() >= 0, 2000);
        QVERIFY(firedAfter.load() >= 75);
    }

    // Delayed blocks reach their queue by their deadlines, whatever order they were handed in:
    // a shorter delay handed in later overtakes, equal delays keep their order.
    void asyncAfterHandsBlocksOverByDeadline()
    {
        DispatchQueue queue("test.after.order");
        std::mutex mutex;
        std::vector<char> order;
        auto note = [&](char name) {
            return [&, name] {
                std::lock_guard lock(mutex);
                order.push_back(name);
            };
        };
        queue.asyncAfter(300ms, note('a'));
        queue.asyncAfter(10ms, note('b'));
        queue.asyncAfter(300ms, note('c'));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(mutex);
                return order.size() == 3;
            }(),
            5000);
        std::lock_guard lock(mutex);
        QCOMPARE(order, (std::vector<char> { 'b', 'a', 'c' }));
    }

    void mainQueueRunsOnGuiThreadInOrder()
    {
        std::vector<int> order;
        std::thread worker([&] {
            for (int i = 0; i < 5; ++i)
                DispatchQueue::main().async([&, i] {
                    QVERIFY(sv::isMainThread());
                    order.push_back(i);
                });
        });
        worker.join();
        QTRY_COMPARE(order.size(), size_t(5));
        QCOMPARE(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
        QVERIFY(DispatchQueue::main().isCurrent());
    }

    void mainQueueSyncFromWorkerWaitsForTheGuiThread()
    {
        std::atomic<bool> ran { false };
        std::atomic<bool> returned { false };
        std::thread worker([&] {
            DispatchQueue::main().sync([&] { ran = sv::isMainThread(); });
            returned = true;
        });
        QTRY_VERIFY(returned.load());
        worker.join();
        QVERIFY(ran);
    }

    void mainQueueAsyncAfterFiresOnGuiThread()
    {
        bool fired = false;
        DispatchQueue::main().asyncAfter(30ms, [&] { fired = sv::isMainThread(); });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    }

    void syncOntoTheCurrentSerialQueueStopsInsteadOfHanging()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SV_SYNC_ONTO_SELF_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY(child.readAllStandardError().contains("would deadlock"));
    }

    void onceRunsItsBlockOnce()
    {
        static std::once_flag flag;
        std::atomic<int> runs { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] { sv::dispatchOnce(flag, [&] { ++runs; }); });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(runs.load(), 1);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SV_SYNC_ONTO_SELF_CHILD")) {
        DispatchQueue queue("test.self");
        queue.sync([&] { queue.sync([] {}); });
        return 0;
    }
    DispatchQueueTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dispatchqueue.moc"
