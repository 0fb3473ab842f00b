#include <Platform/Foundation/OperationQueue.h>

#include <Platform/Foundation/DispatchQueue.h>

#include <algorithm>

namespace sv {

struct OperationQueue::Shared : std::enable_shared_from_this<OperationQueue::Shared> {
    mutable std::mutex mutex;
    std::condition_variable drained;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> executing;
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    DispatchQueue* underlying = nullptr;

    void startWhatFitsLocked()
    {
        while (!waiting.empty() && (maxConcurrent < 0 || int(executing.size()) < maxConcurrent)) {
            auto operation = waiting.front();
            waiting.pop_front();
            executing.push_back(operation);
            std::weak_ptr<Shared> weak = shared_from_this();
            std::weak_ptr<Operation> weakOperation = operation;
            {
                std::lock_guard opLock(operation->m_mutex);
                operation->m_onFinishedForQueue = [weak, weakOperation] {
                    if (auto self = weak.lock())
                        self->operationFinished(weakOperation.lock().get());
                };
            }
            DispatchQueue& queue = underlying ? *underlying : DispatchQueue::global();
            queue.async([operation] { operation->start(); });
        }
    }

    void operationFinished(Operation* operation)
    {
        std::shared_ptr<Operation> keepAlive;
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(
                executing.begin(), executing.end(), [&](const auto& op) { return op.get() == operation; });
            if (it != executing.end()) {
                keepAlive = std::move(*it);
                executing.erase(it);
            }
            startWhatFitsLocked();
            if (waiting.empty() && executing.empty())
                drained.notify_all();
        }
    }
};

OperationQueue::OperationQueue(std::string name, int maxConcurrentOperationCount)
    : m_name(std::move(name))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->maxConcurrent = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue()
{
    // Operations already started finish on their own; the shared state outlives us through them.
    cancelAllOperations();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->waiting.push_back(std::move(operation));
    m_shared->startWhatFitsLocked();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations()
{
    std::vector<std::shared_ptr<Operation>> all;
    {
        std::lock_guard lock(m_shared->mutex);
        all.assign(m_shared->waiting.begin(), m_shared->waiting.end());
        all.insert(all.end(), m_shared->executing.begin(), m_shared->executing.end());
    }
    for (auto& operation : all)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->drained.wait(lock, [this] { return m_shared->waiting.empty() && m_shared->executing.empty(); });
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->maxConcurrent = count;
    m_shared->startWhatFitsLocked();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->maxConcurrent;
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->waiting.size() + m_shared->executing.size());
}

void OperationQueue::setUnderlyingQueue(DispatchQueue* queue)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->underlying = queue;
}

} // namespace sv
