#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sv {

class DispatchQueue;

struct Notification {
    QString name;
    const void* object = nullptr; // the sender, compared by identity only
    QVariantMap userInfo;
};

// Keeps an observer registered for as long as it lives; destroying it (or reset()) removes
// the observer. Blocks already queued for delivery do not run after removal.
class NotificationObserver {
public:
    NotificationObserver() = default;
    ~NotificationObserver();
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    void reset();
    [[nodiscard]] bool isActive() const { return m_entry != nullptr; }

    struct Entry;

private:
    friend class NotificationCenter;
    explicit NotificationObserver(std::shared_ptr<Entry> entry);
    std::shared_ptr<Entry> m_entry;
};

// Named notifications between parts of the application.
// A post runs the observers registered without a queue, and those registered for a queue the
// poster is already on, synchronously on the posting thread in registration order. Observers
// registered for another queue (the main queue, for a post from a worker) run asynchronously
// on their queue.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `name` empty observes every name; `object` null observes every sender.
    [[nodiscard]] NotificationObserver addObserverForName(
        const QString& name, const void* object, DispatchQueue* queue, Handler handler);
    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    friend class NotificationObserver;
    void remove(const NotificationObserver::Entry* entry);

    std::mutex m_mutex;
    std::vector<std::shared_ptr<NotificationObserver::Entry>> m_entries;
};

} // namespace sv
