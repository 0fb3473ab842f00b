#include <Platform/Foundation/DispatchQueue.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace sv {

namespace {

// Hands blocks to one thread's event loop (the GUI thread's, or the delay thread's). The blocks
// wait in our own list, guarded by a standard mutex, and a bare event wakes the thread to drain
// it: the hand-over is then visible to ThreadSanitizer, which cannot see through Qt's own locks.
class BlockDispatcher : public QObject {
public:
    // The GUI thread's. Needs a QCoreApplication.
    static BlockDispatcher& main()
    {
        static BlockDispatcher* dispatcher = [] {
            auto* app = QCoreApplication::instance();
            if (!app)
                qFatal("DispatchQueue::main() needs a QCoreApplication");
            return create(app->thread());
        }();
        return *dispatcher;
    }

    // A dispatcher living on `thread`, for the life of the process.
    static BlockDispatcher* create(QThread* thread)
    {
        auto* dispatcher = new BlockDispatcher;
        dispatcher->moveToThread(thread);
        dispatcher->m_published.store(true, std::memory_order_release);
        return dispatcher;
    }

    void post(std::function<void()> block)
    {
        // The wake-up event is made before the lock so that its allocation happens before the
        // receiving thread takes the lock in drain().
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
        // The dispatcher may have been made by another thread: reading its publication orders
        // that before our use (events sent while it is being made, before publication, are
        // Qt's own). Taking the lock before looking at the event orders the poster's making of
        // it before our read.
        if (!m_published.load(std::memory_order_acquire))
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

    BlockDispatcher() = default;

    void drain()
    {
        std::deque<std::function<void()>> blocks;
        {
            std::lock_guard lock(m_mutex);
            blocks.swap(m_pending);
            m_wakePending = false;
        }
        for (auto& block : blocks)
            block();
    }

    std::atomic<bool> m_published { false };
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_pending;
    bool m_wakePending = false;
};

// Worker threads shared by every queue: Qt's thread pool, kept for the life of the process
// (blocks may still be queued at exit, and waiting for them from a static destructor could hang
// it), whose threads never expire. The blocks wait in our own list under a standard mutex and
// each pool task takes the next: the hand-over is then visible to ThreadSanitizer, which cannot
// see through the pool's own locks, and blocks start in the order they were handed in.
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
        }
        m_pool.start([this] { runNext(); });
    }

private:
    WorkerPool()
    {
        // Blocks may wait on one another (a sync from inside a block): the pool grows well past
        // the cores rather than let waiting blocks hold every thread.
        m_pool.setMaxThreadCount(int(std::max<size_t>(16, std::thread::hardware_concurrency() * 4)));
        m_pool.setExpiryTimeout(-1);
    }

    void runNext()
    {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    QThreadPool m_pool;
};

// Hands delayed blocks to their queue when their time comes. The deadlines are taken when the
// blocks are handed in and kept, in order, in our own list; one precise Qt timer on a thread of
// its own wakes for the earliest. Blocks due at the same instant go in the order they came.
class DelayTimer {
public:
    static DelayTimer& shared()
    {
        static DelayTimer* timer = create();
        return *timer;
    }

    void schedule(QDeadlineTimer when, std::function<void()> fire)
    {
        bool earliest = false;
        {
            std::lock_guard lock(m_mutex);
            const auto at = m_entries.emplace(when, std::move(fire));
            earliest = at == m_entries.begin();
        }
        // The timer thread looks at the list again (a later entry keeps the timer it has).
        if (earliest)
            m_dispatcher->post([this] { fireDue(); });
    }

private:
    static DelayTimer* create()
    {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("sv.DispatchQueue.delays"));
        auto* timer = new DelayTimer(BlockDispatcher::create(thread));
        timer->m_timer.moveToThread(thread);
        thread->start();
        return timer;
    }

    explicit DelayTimer(BlockDispatcher* dispatcher)
        : m_dispatcher(dispatcher)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, m_dispatcher, [this] { fireDue(); });
    }

    // Timer thread: hands over every block whose time has come, then waits for the next.
    void fireDue()
    {
        for (;;) {
            std::function<void()> fire;
            qint64 next = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_entries.empty()) {
                    m_timer.stop();
                    return;
                }
                const auto first = m_entries.begin();
                if (!first->first.hasExpired()) {
                    next = first->first.remainingTime();
                } else {
                    fire = std::move(first->second);
                    m_entries.erase(first);
                }
            }
            if (!fire) {
                // A whole millisecond at least, so that a deadline less than one away is not
                // polled for.
                m_timer.start(int(std::max<qint64>(next, 1)));
                return;
            }
            fire();
        }
    }

    BlockDispatcher* const m_dispatcher; // on the timer thread
    std::mutex m_mutex;
    std::multimap<QDeadlineTimer, std::function<void()>> m_entries;
    QTimer m_timer; // timer thread only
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

void DispatchQueue::async(Block block)
{
    if (m_state->main) {
        BlockDispatcher::main().post(std::move(block));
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
        BlockDispatcher::main().post([&] {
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
        QObject* context = &BlockDispatcher::main();
        BlockDispatcher::main().post([context, delay, block = std::move(block)]() mutable {
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(block));
        });
        return;
    }
    // The pending block keeps its queue alive, as a queued block does.
    DelayTimer::shared().schedule(
        QDeadlineTimer(delay, Qt::PreciseTimer), [state = m_state, block = std::move(block)]() mutable {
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
