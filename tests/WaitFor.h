#pragma once

// Waits for the states a test is after rather than for stretches of time: a state that has
// been reached returns at once, and a busy machine only takes longer to reach it. Waits on
// screens are in WaitForScreens.h.

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>

namespace waitfor {

// Generous: a sanitizer build on a loaded machine reaches these states in well under a second.
constexpr int kTimeout = 10000;

// Every block put on the main queue before the call has run, in order, and the events those
// blocks posted to the main thread have been delivered: whatever a reply, a notification or a
// worker handed to the main thread by then has been taken up (or dropped).
[[nodiscard]] inline bool mainQueueDrained(int timeout = kTimeout)
{
    auto ran = std::make_shared<bool>(false);
    sv::DispatchQueue::main().async([ran] { *ran = true; });
    if (!QTest::qWaitFor([&] { return *ran; }, timeout))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// Every block put on the shared concurrent queue before the call has ended (a barrier waits
// for them), and the main queue has taken up what they handed it.
[[nodiscard]] inline bool globalQueueDrained(int timeout = kTimeout)
{
    auto ended = std::make_shared<std::atomic_bool>(false);
    sv::DispatchQueue::global().barrierAsync([ended] { ended->store(true); });
    return QTest::qWaitFor([&] { return ended->load(); }, timeout) && mainQueueDrained(timeout);
}

// Every request of `queue` has ended (an operation leaves its queue only once its completion
// has run and handed the reply on) and the main queue has taken up what they handed it.
[[nodiscard]] inline bool repliesTakenUp(const sv::OperationQueue& queue, int timeout = kTimeout)
{
    return QTest::qWaitFor([&] { return queue.operationCount() == 0; }, timeout) && mainQueueDrained(timeout);
}

} // namespace waitfor
