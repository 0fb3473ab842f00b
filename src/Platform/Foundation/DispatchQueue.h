#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sv {

// A queue of blocks in the manner of the phone platform's dispatch queues.
// Serial queues run one block at a time, in order; concurrent queues run many at once and
// honour barrier blocks, which run alone. Blocks run on a shared pool of worker threads,
// except for main(), whose blocks run on the GUI thread's event loop.
class DispatchQueue {
public:
    using Block = std::function<void()>;
    enum class Kind { Serial, Concurrent };

    explicit DispatchQueue(std::string label, Kind kind = Kind::Serial);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // The GUI thread's queue. Needs a QCoreApplication.
    static DispatchQueue& main();
    // The shared concurrent queue for work that needs no order.
    static DispatchQueue& global();

    void async(Block block);
    // Runs the block on the calling thread once the queue lets it run, and waits for it.
    // Calling sync on a serial queue the caller is already running on would deadlock; debug
    // builds stop with a message instead.
    void sync(const Block& block);
    void asyncAfter(std::chrono::milliseconds delay, Block block);
    // On a concurrent queue, barrier blocks wait for everything before them and hold back
    // everything after them. On a serial queue they are ordinary blocks.
    void barrierAsync(Block block);
    void barrierSync(const Block& block);

    [[nodiscard]] const std::string& label() const;
    [[nodiscard]] Kind kind() const;
    // True when the calling thread is running a block of this queue (also inside a nested sync).
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isMain() const;

    struct State;

private:
    struct MainTag { };
    DispatchQueue(MainTag);
    std::shared_ptr<State> m_state;
};

// Runs `block` once per flag for the life of the process (singletons).
template <typename F> void dispatchOnce(std::once_flag& flag, F&& block)
{
    std::call_once(flag, std::forward<F>(block));
}

// True on the thread that owns the QCoreApplication.
[[nodiscard]] bool isMainThread();

} // namespace sv
