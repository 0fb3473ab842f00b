#include <Platform/Foundation/OperationQueue.h>

#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Finishes only when told to, like a network request in flight.
class PendingOperation : public sv::Operation {
public:
    bool isAsynchronous() const override { return true; }
    void complete() { finish(); }
    std::atomic<int> mainRuns { 0 };

protected:
    void main() override { ++mainRuns; }
    void cancelled() override { finish(); }
};

} // namespace

class OperationQueueTest : public QObject {
    Q_OBJECT

private slots:
    void maxConcurrentCountLimitsRunningOperations()
    {
        sv::OperationQueue queue("test.limited", 2);
        std::atomic<int> running { 0 };
        std::atomic<int> peak { 0 };
        for (int i = 0; i < 12; ++i) {
            queue.addOperationWithBlock([&] {
                const int now = ++running;
                int previous = peak.load();
                while (now > previous && !peak.compare_exchange_weak(previous, now)) { }
                // Work that takes a while, so that the blocks overlap wherever the queue lets them.
                std::this_thread::sleep_for(5ms);
                --running;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        QCOMPARE(peak.load(), 2);
        QCOMPARE(queue.operationCount(), 0);
    }

    void serialQueueRunsOperationsInOrder()
    {
        sv::OperationQueue queue("test.serial", 1);
        std::vector<int> order;
        for (int i = 0; i < 50; ++i)
            queue.addOperationWithBlock([&, i] { order.push_back(i); });
        queue.waitUntilAllOperationsAreFinished();
        QCOMPARE(order.size(), size_t(50));
        QVERIFY(std::is_sorted(order.begin(), order.end()));
    }

    void asynchronousOperationHoldsItsSlotUntilFinished()
    {
        sv::OperationQueue queue("test.async", 1);
        auto first = std::make_shared<PendingOperation>();
        std::atomic<bool> secondRan { false };
        queue.addOperation(first);
        queue.addOperationWithBlock([&] { secondRan = true; });
        QTRY_COMPARE(first->mainRuns.load(), 1);
        QVERIFY(first->isExecuting());
        // Nothing to wait for: the second must not start however long the first holds its slot.
        std::this_thread::sleep_for(30ms);
        QVERIFY(!secondRan);
        first->complete();
        queue.waitUntilAllOperationsAreFinished();
        QVERIFY(secondRan);
        QVERIFY(first->isFinished());
    }

    void cancelledBeforeStartStillFinishesOnceAndLeavesQueue()
    {
        sv::OperationQueue queue("test.cancel", 1);
        auto blocker = std::make_shared<PendingOperation>();
        auto waiting = std::make_shared<PendingOperation>();
        std::atomic<int> completions { 0 };
        waiting->setCompletionBlock([&] { ++completions; });
        queue.addOperation(blocker);
        queue.addOperation(waiting);
        QTRY_COMPARE(blocker->mainRuns.load(), 1);
        queue.cancelAllOperations();
        queue.waitUntilAllOperationsAreFinished();
        QVERIFY(waiting->isCancelled());
        QVERIFY(waiting->isFinished());
        QCOMPARE(waiting->mainRuns.load(), 0);
        QCOMPARE(completions.load(), 1);
        QCOMPARE(queue.operationCount(), 0);
    }

    void finishingTwiceRunsTheCompletionOnce()
    {
        sv::OperationQueue queue("test.twice");
        auto operation = std::make_shared<PendingOperation>();
        std::atomic<int> completions { 0 };
        operation->setCompletionBlock([&] { ++completions; });
        queue.addOperation(operation);
        QTRY_COMPARE(operation->mainRuns.load(), 1);
        operation->complete();
        operation->complete();
        operation->cancel();
        operation->waitUntilFinished();
        QCOMPARE(completions.load(), 1);
    }
};

QTEST_GUILESS_MAIN(OperationQueueTest)
#include "tst_operationqueue.moc"
