#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace sv {

// Shows one notification on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Without such a service the
// notification is logged instead; the answer says whether the desktop took it.
class DesktopNotifier {
public:
    static bool show(
        const QString& title, const QString& body, const QString& actionTitle = {}, const QString& soundFile = {});
    // As show(); the id the service gave the notification, or nothing.
    static std::optional<uint> notify(
        const QString& title, const QString& body, const QString& actionTitle, const QString& soundFile);
};

// Notifications whose click opens something in the application: each remembers the user info
// it was shown with, and a click on it (the service's "ActionInvoked" signal for its default
// action, from the service that showed it) hands that user info back through notificationOpened.
// The user info never leaves the process; a notification of an earlier run opens nothing.
class DesktopNotificationCenter : public QObject {
    Q_OBJECT
public:
    static DesktopNotificationCenter& shared();

    // The notification's id, or nothing when no notification service took it.
    std::optional<uint> show(const QString& title, const QString& body, const QString& actionTitle,
        const QVariantMap& userInfo, const QString& soundFile = {});
    [[nodiscard]] bool isShowing(uint notificationId) const { return m_userInfo.contains(notificationId); }

signals:
    void notificationOpened(const QVariantMap& userInfo);

private slots:
    void actionInvoked(uint notificationId, const QString& actionKey);
    void notificationClosed(uint notificationId, uint reason);

private:
    DesktopNotificationCenter();
    void listen();

    QHash<uint, QVariantMap> m_userInfo;
    bool m_listening = false;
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

// The application's scheduler of local notifications. The desktop keeps none for it, and has no
// scheduler the application may rely on while it is closed: the schedule is kept in a file of
// its own, a notification is shown when its time comes while the application runs (looked at
// again at least hourly), and one whose time came while it was closed is shown when
// deliverDueNotifications() is next called, at the following launch. Then it moves on by its
// repeat interval. Lives on the GUI thread.
class LocalNotificationCenter : public QObject {
    Q_OBJECT

public:
    // Keeps its schedule in "LocalNotifications.json" of the Application Support folder.
    static LocalNotificationCenter& shared();
    // A center over the schedule kept in `storePath` (read now, written at every change).
    explicit LocalNotificationCenter(const QString& storePath, QObject* parent = nullptr);

    void scheduleLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    [[nodiscard]] QList<LocalNotification> scheduledLocalNotifications() const { return m_scheduled; }

    // Shows every notification due at `now`, moving repeating ones on; the number shown.
    int deliverDueNotifications(const QDateTime& now);

signals:
    void notificationDelivered(const sv::LocalNotification& notification);

private:
    void rearm();
    void load();
    void save() const;

    QString m_storePath;
    QList<LocalNotification> m_scheduled;
    QTimer m_timer;
};

// The next fire date of a repeating notification after `date`.
[[nodiscard]] QDateTime nextFireDate(const QDateTime& date, RepeatInterval interval);

} // namespace sv
