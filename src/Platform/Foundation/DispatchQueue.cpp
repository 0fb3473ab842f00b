#include <Platform/Foundation/DispatchQueue.h>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <queue>
#include <thread>
#include <vector>

namespace sv {

namespace {

// Worker threads shared by every queue. Deliberately never destroyed: blocks may still be
// queued at exit, and joining them from a static destructor could hang the process.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        static WorkerPool* pool = new WorkerPool;
        return *pool;
    }

    void submit(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            if (m_idle == 0 && m_threads.size() < m_maxThreads)
                spawnLocked();
        }
        m_wake.notify_one();
    }

private:
    WorkerPool()
        : m_maxThreads(std::max<size_t>(16, std::thread::hardware_concurrency() * 4))
    {
    }

    void spawnLocked()
    {
        m_threads.emplace_back([this] { run(); });
        m_threads.back().detach();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            --m_idle;
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    const size_t m_maxThreads;
};

// Runs delayed blocks when their time comes, by handing them to their queue.
class DelayTimer {
public:
    static DelayTimer& shared()
    {
        static DelayTimer* timer = new DelayTimer;
        return *timer;
    }

    void schedule(std::chrono::steady_clock::time_point when, std::function<void()> fire)
    {
        {
            std::lock_guard lock(m_mutex);
            m_entries.emplace(when, std::move(fire));
        }
        m_wake.notify_one();
    }

private:
    DelayTimer()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_entries.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_entries.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                m_wake.wait_until(lock, first->first);
                continue;
            }
            auto fire = std::move(first->second);
            m_entries.erase(first);
            lock.unlock();
            fire();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_entries;
};

struct SyncWaiter {
    std::mutex mutex;
    std::condition_variable started;
    bool mayRun = false;
};

thread_local std::vector<const DispatchQueue::State*> t_currentQueues;

struct CurrentQueueScope {
    explicit CurrentQueueScope(const DispatchQueue::State* state) { t_currentQueues.push_back(state); }
    ~CurrentQueueScope() { t_currentQueues.pop_back(); }
};

} // namespace

struct DispatchQueue::State : std::enable_shared_from_this<DispatchQueue::State> {
    struct Item {
        Block block;
        bool barrier = false;
        SyncWaiter* waiter = nullptr; // set for sync items: the caller runs the block, and owns this
    };

    State(std::string l, Kind k, bool isMainQueue)
        : label(std::move(l))
        , kind(k)
        , width(k == Kind::Serial ? 1 : std::numeric_limits<int>::max())
        , main(isMainQueue)
    {
    }

    void enqueue(Item item)
    {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(item));
        pumpLocked();
    }

    // Starts every pending item that the queue's rules allow now.
    void pumpLocked()
    {
        while (!pending.empty()) {
            Item& next = pending.front();
            const bool barrier = next.barrier || kind == Kind::Serial;
            const bool canStart = barrier ? running == 0 : (!barrierRunning && running < width);
            if (!canStart)
                return;
            Item item = std::move(next);
            pending.pop_front();
            ++running;
            barrierRunning = barrier;
            if (item.waiter) {
                std::lock_guard waiterLock(item.waiter->mutex);
                item.waiter->mayRun = true;
                item.waiter->started.notify_one();
            } else {
                auto self = shared_from_this();
                WorkerPool::shared().submit([self, block = std::move(item.block), barrier] {
                    {
                        CurrentQueueScope scope(self.get());
                        block();
                    }
                    self->finished(barrier);
                });
            }
        }
    }

    void finished(bool barrier)
    {
        std::lock_guard lock(mutex);
        --running;
        if (barrier)
            barrierRunning = false;
        pumpLocked();
    }

    void runSync(const Block& block, bool barrierItem)
    {
        const bool serialising = barrierItem || kind == Kind::Serial;
        if (serialising && isCurrentOnThisThread()) {
            qFatal("DispatchQueue: sync onto the queue \"%s\" from a block already running on it "
                   "would deadlock",
                label.c_str());
        }
        // An idle queue lets the caller straight in; otherwise it waits its turn. Either way
        // nothing is allocated: sync is on the renderer's per-frame path.
        if (!tryStartAtOnce(serialising)) {
            SyncWaiter waiter;
            enqueue(Item { {}, barrierItem, &waiter });
            std::unique_lock lock(waiter.mutex);
            waiter.started.wait(lock, [&] { return waiter.mayRun; });
        }
        {
            CurrentQueueScope scope(this);
            block();
        }
        finished(serialising);
    }

    bool tryStartAtOnce(bool serialising)
    {
        std::lock_guard lock(mutex);
        const bool canStart = serialising ? running == 0 : (!barrierRunning && running < width);
        if (!pending.empty() || !canStart)
            return false;
        ++running;
        barrierRunning = serialising;
        return true;
    }

    bool isCurrentOnThisThread() const
    {
        return std::find(t_currentQueues.begin(), t_currentQueues.end(), this) != t_currentQueues.end();
    }

    const std::string label;
    const Kind kind;
    const int width;
    const bool main;

    std::mutex mutex;
    std::deque<Item> pending;
    int running = 0;
    bool barrierRunning = false;
};

DispatchQueue::DispatchQueue(std::string label, Kind kind)
    : m_state(std::make_shared<State>(std::move(label), kind, false))
{
}

DispatchQueue::DispatchQueue(MainTag)
    : m_state(std::make_shared<State>("com.apple.main-thread", Kind::Serial, true))
{
}

DispatchQueue::~DispatchQueue() = default;

DispatchQueue& DispatchQueue::main()
{
    static DispatchQueue* queue = new DispatchQueue(MainTag {});
    return *queue;
}

DispatchQueue& DispatchQueue::global()
{
    static DispatchQueue* queue = new DispatchQueue("com.apple.root.default-qos", Kind::Concurrent);
    return *queue;
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Hands blocks to the GUI thread. The blocks wait in our own list, guarded by a standard
// mutex, and a bare event wakes the GUI thread to drain it: the hand-over is then visible to
// ThreadSanitizer, which cannot see through Qt's own locks.
class MainQueueDispatcher : public QObject {
public:
    static MainQueueDispatcher& shared()
    {
        static MainQueueDispatcher* dispatcher = create();
        return *dispatcher;
    }

    void post(DispatchQueue::Block block)
    {
        // The wake-up event is made before the lock so that its allocation happens before the
        // GUI thread takes the lock in drain().
        auto wake = std::make_unique<QEvent>(kWakeEvent);
        bool needsWake = false;
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(std::move(block));
            needsWake = !m_wakePending;
            m_wakePending = true;
        }
        if (needsWake)
            QCoreApplication::postEvent(this, wake.release());
    }

protected:
    bool event(QEvent* event) override
    {
        // The dispatcher may have been made by a worker thread: reading its publication orders
        // that before our use (events sent while it is being made, before publication, are
        // Qt's own). Taking the lock before looking at the event orders the poster's making of
        // it before our read.
        if (s_published.load(std::memory_order_acquire) != this)
            return QObject::event(event);
        bool isWake = false;
        {
            std::lock_guard lock(m_mutex);
            isWake = event->type() == kWakeEvent;
        }
        if (!isWake)
            return QObject::event(event);
        drain();
        return true;
    }

private:
    static constexpr QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 0x5356);
    static inline std::atomic<MainQueueDispatcher*> s_published { nullptr };

    static MainQueueDispatcher* create()
    {
        auto* app = QCoreApplication::instance();
        if (!app)
            qFatal("DispatchQueue::main() needs a QCoreApplication");
        auto* dispatcher = new MainQueueDispatcher;
        dispatcher->moveToThread(app->thread());
        s_published.store(dispatcher, std::memory_order_release);
        return dispatcher;
    }

    void drain()
    {
        std::deque<DispatchQueue::Block> blocks;
        {
            std::lock_guard lock(m_mutex);
            blocks.swap(m_pending);
            m_wakePending = false;
        }
        for (auto& block : blocks)
            block();
    }

    std::mutex m_mutex;
    std::deque<DispatchQueue::Block> m_pending;
    bool m_wakePending = false;
};

QObject* mainContext()
{
    return &MainQueueDispatcher::shared();
}

} // namespace

void DispatchQueue::async(Block block)
{
    if (m_state->main) {
        MainQueueDispatcher::shared().post(std::move(block));
        return;
    }
    m_state->enqueue(State::Item { std::move(block), false, nullptr });
}

void DispatchQueue::sync(const Block& block)
{
    if (m_state->main) {
        if (isMainThread())
            qFatal("DispatchQueue: sync onto the main queue from the main thread would deadlock");
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        MainQueueDispatcher::shared().post([&] {
            block();
            std::lock_guard lock(mutex);
            finished = true;
            done.notify_one();
        });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
        return;
    }
    m_state->runSync(block, false);
}

void DispatchQueue::barrierAsync(Block block)
{
    if (m_state->main) {
        async(std::move(block));
        return;
    }
    m_state->enqueue(State::Item { std::move(block), true, nullptr });
}

void DispatchQueue::barrierSync(const Block& block)
{
    if (m_state->main) {
        sync(block);
        return;
    }
    m_state->runSync(block, true);
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Block block)
{
    if (m_state->main) {
        QObject* context = mainContext();
        MainQueueDispatcher::shared().post([context, delay, block = std::move(block)]() mutable {
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(block));
        });
        return;
    }
    // The pending block keeps its queue alive, as a queued block does.
    DelayTimer::shared().schedule(
        std::chrono::steady_clock::now() + delay, [state = m_state, block = std::move(block)]() mutable {
            state->enqueue(State::Item { std::move(block), false, nullptr });
        });
}

const std::string& DispatchQueue::label() const
{
    return m_state->label;
}

DispatchQueue::Kind DispatchQueue::kind() const
{
    return m_state->kind;
}

bool DispatchQueue::isCurrent() const
{
    if (m_state->main)
        return isMainThread();
    return m_state->isCurrentOnThisThread();
}

bool DispatchQueue::isMain() const
{
    return m_state->main;
}

} // namespace sv
