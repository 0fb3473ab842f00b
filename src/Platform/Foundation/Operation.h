#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace sv {

class OperationQueue;

// A unit of work for an OperationQueue, with the phone platform's state machine:
// ready -> executing -> finished, and a cancelled flag that may be set at any time.
// A synchronous operation does its work in main(); an asynchronous one starts its work in
// main() and calls finish() when it is done, from any thread.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class State { Ready, Executing, Finished };

    Operation() = default;
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the operation. A cancelled operation skips main() but still finishes, so that
    // it always leaves its queue and its completion block runs exactly once.
    void start();
    void cancel();
    void waitUntilFinished();

    [[nodiscard]] State state() const { return m_state.load(); }
    [[nodiscard]] bool isReady() const { return state() == State::Ready; }
    [[nodiscard]] bool isExecuting() const { return state() == State::Executing; }
    [[nodiscard]] bool isFinished() const { return state() == State::Finished; }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }
    [[nodiscard]] virtual bool isAsynchronous() const { return false; }

    // Runs once, on the thread that finishes the operation.
    void setCompletionBlock(std::function<void()> block);

protected:
    virtual void main() { }
    // Called when cancel() is called on an executing operation; asynchronous operations
    // stop their work here and call finish().
    virtual void cancelled() { }
    // Marks the operation finished; later calls do nothing.
    void finish();

private:
    friend class OperationQueue;
    std::atomic<State> m_state { State::Ready };
    std::atomic<bool> m_cancelled { false };
    std::mutex m_mutex;
    std::condition_variable m_finishedCondition;
    std::function<void()> m_completion;
    std::function<void()> m_onFinishedForQueue;
};

// An operation that runs one block.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block)
        : m_block(std::move(block))
    {
    }

protected:
    void main() override
    {
        if (m_block)
            m_block();
    }

private:
    std::function<void()> m_block;
};

} // namespace sv
