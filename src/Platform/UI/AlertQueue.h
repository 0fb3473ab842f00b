#pragma once

#include <Platform/UI/AlertController.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace sv {

// Shows alerts that arrive of themselves (notifications, answers to links) one at a time, so that
// however many come they never pile up on screen. An alert offered while one of the queue is
// shown waits for it to go; an offer whose key equals that of the alert shown or of one waiting
// is dropped. A gathering queue shows everything offered together (before the event loop runs
// again) and everything that waited as one alert; otherwise they follow one another.
class AlertQueue : public QObject {
    Q_OBJECT
public:
    struct Item {
        // Offers with equal keys are the same news.
        QString key;
        // What the alert maker needs to build the alert.
        QVariant content;
    };
    enum class Gathering { OneAtATime, Gathered };
    // Makes the alert for the items shown together (a single item unless gathered); it presents
    // nothing when it answers null.
    using AlertMaker = std::function<AlertController*(const QList<Item>& items)>;
    // Presents the alert (the queue learns that it has gone when the alert is destroyed, as
    // every dismissed or refused presentation is).
    using Presenter = std::function<void(AlertController* alert)>;

    AlertQueue(Gathering gathering, AlertMaker maker, Presenter presenter, QObject* parent = nullptr);
    ~AlertQueue() override;

    // False when the offer was dropped as a duplicate.
    bool offer(const Item& item);
    [[nodiscard]] AlertController* shownAlert() const { return m_shown; }
    [[nodiscard]] qsizetype waitingCount() const { return m_waiting.size(); }

private:
    void scheduleShowing();
    void showWaiting();

    Gathering m_gathering;
    AlertMaker m_maker;
    Presenter m_presenter;
    QList<Item> m_waiting;
    QPointer<AlertController> m_shown;
    QStringList m_shownKeys;
    bool m_showingScheduled = false;
};

} // namespace sv
