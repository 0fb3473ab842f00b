#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace sv {

// Shows one notification on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Without such a service the
// notification is logged instead; the answer says whether the desktop took it.
class DesktopNotifier {
public:
    static bool show(const QString& title, const QString& body, const QString& actionTitle = {}, const QString& soundFile = {});
};

enum class RepeatInterval { None, Day, Week, Month };

struct LocalNotification {
    QDateTime fireDate;
    QString alertBody;
    // The title of the button that opens the application.
    QString alertAction;
    // A file of the bundle, played with the notification.
    QString soundName;
    RepeatInterval repeatInterval = RepeatInterval::None;
};

// The application's scheduler of local notifications, since the desktop keeps none for it:
// a scheduled notification is shown when its time comes while the application runs, then
// moves on by its repeat interval. Lives on the GUI thread.
class LocalNotificationCenter : public QObject {
    Q_OBJECT

public:
    static LocalNotificationCenter& shared();

    void scheduleLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    [[nodiscard]] QList<LocalNotification> scheduledLocalNotifications() const { return m_scheduled; }

    // Shows every notification due at `now`, moving repeating ones on; the number shown.
    int deliverDueNotifications(const QDateTime& now);

signals:
    void notificationDelivered(const sv::LocalNotification& notification);

private:
    LocalNotificationCenter();
    void rearm();

    QList<LocalNotification> m_scheduled;
    QTimer m_timer;
};

// The next fire date of a repeating notification after `date`.
[[nodiscard]] QDateTime nextFireDate(const QDateTime& date, RepeatInterval interval);

} // namespace sv
