#include <Platform/Foundation/Operation.h>

namespace sv {

Operation::~Operation() = default;

void Operation::start()
{
    State expected = State::Ready;
    if (!m_state.compare_exchange_strong(expected, State::Executing))
        return;
    if (isCancelled()) {
        finish();
        return;
    }
    main();
    if (!isAsynchronous())
        finish();
}

void Operation::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (isExecuting())
        cancelled();
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completion = std::move(block);
}

void Operation::finish()
{
    std::function<void()> completion;
    std::function<void()> queueHook;
    {
        std::lock_guard lock(m_mutex);
        if (m_state.load() == State::Finished)
            return;
        m_state.store(State::Finished);
        completion = std::move(m_completion);
        queueHook = std::move(m_onFinishedForQueue);
        m_completion = nullptr;
        m_onFinishedForQueue = nullptr;
    }
    // Keep ourselves alive through the hooks: the queue may drop its reference in them.
    auto self = weak_from_this().lock();
    if (completion)
        completion();
    m_finishedCondition.notify_all();
    if (queueHook)
        queueHook();
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    m_finishedCondition.wait(lock, [this] { return m_state.load() == State::Finished; });
}

} // namespace sv
