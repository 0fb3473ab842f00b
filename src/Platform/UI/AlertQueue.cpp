#include <Platform/UI/AlertQueue.h>

#include <Platform/UI/AlertController.h>

#include <algorithm>

namespace sv {

AlertQueue::AlertQueue(Gathering gathering, AlertMaker maker, Presenter presenter, QObject* parent)
    : QObject(parent)
    , m_gathering(gathering)
    , m_maker(std::move(maker))
    , m_presenter(std::move(presenter))
{
}

AlertQueue::~AlertQueue() = default;

bool AlertQueue::offer(const Item& item)
{
    const auto sameKey = [&item](const Item& other) { return other.key == item.key; };
    if ((m_shown && m_shownKeys.contains(item.key)) || std::any_of(m_waiting.cbegin(), m_waiting.cend(), sameKey))
        return false;
    m_waiting.append(item);
    scheduleShowing();
    return true;
}

void AlertQueue::scheduleShowing()
{
    // Later, so that everything offered in the same turn of the event loop is there to gather.
    if (m_showingScheduled || m_shown)
        return;
    m_showingScheduled = true;
    QMetaObject::invokeMethod(this, &AlertQueue::showWaiting, Qt::QueuedConnection);
}

void AlertQueue::showWaiting()
{
    m_showingScheduled = false;
    while (!m_shown && !m_waiting.isEmpty()) {
        QList<Item> items;
        if (m_gathering == Gathering::Gathered)
            items.swap(m_waiting);
        else
            items.append(m_waiting.takeFirst());
        AlertController* alert = m_maker ? m_maker(items) : nullptr;
        if (!alert)
            continue;
        m_shown = alert;
        m_shownKeys.clear();
        for (const Item& item : std::as_const(items))
            m_shownKeys.append(item.key);
        connect(alert, &QObject::destroyed, this, [this] {
            m_shown.clear();
            m_shownKeys.clear();
            if (!m_waiting.isEmpty())
                scheduleShowing();
        });
        if (m_presenter)
            m_presenter(alert);
        else
            alert->deleteLater();
    }
}

} // namespace sv
