#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace sv {

// Whether the network can be reached, from the desktop's network information backend.
// Without a backend the status stays Unknown, which callers treat as reachable.
class NetworkReachabilityManager {
public:
    enum class Status { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using StatusChangeBlock = std::function<void(Status)>;

    static NetworkReachabilityManager& sharedManager();

    // Must be called on the main thread; changes are reported there.
    void startMonitoring();
    void stopMonitoring();
    [[nodiscard]] Status networkReachabilityStatus() const;
    [[nodiscard]] bool isReachable() const;
    void setReachabilityStatusChangeBlock(StatusChangeBlock block);

private:
    NetworkReachabilityManager() = default;
    void update();

    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    StatusChangeBlock m_block;
    bool m_monitoring = false;
};

} // namespace sv
