#include <Platform/Foundation/NotificationCenter.h>

#include <Platform/Foundation/DispatchQueue.h>

#include <algorithm>
#include <atomic>

namespace sv {

struct NotificationObserver::Entry {
    QString name;
    const void* object = nullptr;
    DispatchQueue* queue = nullptr;
    NotificationCenter::Handler handler;
    NotificationCenter* center = nullptr;
    std::atomic<bool> alive { true };
};

NotificationObserver::NotificationObserver(std::shared_ptr<Entry> entry)
    : m_entry(std::move(entry))
{
}

NotificationObserver::~NotificationObserver()
{
    reset();
}

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : m_entry(std::move(other.m_entry))
{
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept
{
    if (this != &other) {
        reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void NotificationObserver::reset()
{
    if (!m_entry)
        return;
    m_entry->alive = false;
    m_entry->center->remove(m_entry.get());
    m_entry.reset();
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_entries)
        entry->alive = false;
}

NotificationObserver NotificationCenter::addObserverForName(
    const QString& name, const void* object, DispatchQueue* queue, Handler handler)
{
    auto entry = std::make_shared<NotificationObserver::Entry>();
    entry->name = name;
    entry->object = object;
    entry->queue = queue;
    entry->handler = std::move(handler);
    entry->center = this;
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    return NotificationObserver(entry);
}

void NotificationCenter::remove(const NotificationObserver::Entry* entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; }),
        m_entries.end());
}

void NotificationCenter::postNotification(const Notification& notification)
{
    std::vector<std::shared_ptr<NotificationObserver::Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries) {
            const bool nameMatches = entry->name.isEmpty() || entry->name == notification.name;
            const bool objectMatches = !entry->object || entry->object == notification.object;
            if (nameMatches && objectMatches)
                matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        if (!entry->alive)
            continue;
        if (!entry->queue || entry->queue->isCurrent()) {
            entry->handler(notification);
            continue;
        }
        entry->queue->async([entry, notification] {
            if (entry->alive)
                entry->handler(notification);
        });
    }
}

void NotificationCenter::postNotificationName(const QString& name, const void* object, const QVariantMap& userInfo)
{
    postNotification(Notification { name, object, userInfo });
}

} // namespace sv
