#include <Platform/Device/DesktopNotifications.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcNotifications, "skyvane.platform.device.notifications")

namespace sv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Timers cannot wait months: look again at least once an hour.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

} // namespace

bool DesktopNotifier::show(
    const QString& title, const QString& body, const QString& actionTitle, const QString& soundFile)
{
    return notify(title, body, actionTitle, soundFile).has_value();
}

std::optional<uint> DesktopNotifier::notify(
    const QString& title, const QString& body, const QString& actionTitle, const QString& soundFile)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        qCInfo(lcNotifications).noquote() << QStringLiteral("No desktop notification service; not shown: %1").arg(body);
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QStringList actions;
    if (!actionTitle.isEmpty())
        actions << QStringLiteral("default") << actionTitle;
    QVariantMap hints;
    if (!soundFile.isEmpty())
        hints.insert(QStringLiteral("sound-file"), soundFile);
    // Lets the desktop show the application's name and icon with it.
    if (const QString desktopEntry = Bundle::bundleIdentifier(); !desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    const QString applicationName = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Skyvane")
                                                                                  : QCoreApplication::applicationName();
    call << applicationName << uint(0) << QString() << title << body << actions << hints << int(-1);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcNotifications).noquote()
            << QStringLiteral("Error: the notification service refused \"%1\": %2").arg(body, reply.errorMessage());
        return std::nullopt;
    }
    if (reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toUInt();
}

DesktopNotificationCenter& DesktopNotificationCenter::shared()
{
    static DesktopNotificationCenter* center = new DesktopNotificationCenter;
    return *center;
}

DesktopNotificationCenter::DesktopNotificationCenter() = default;

void DesktopNotificationCenter::listen()
{
    if (m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Naming the service makes the bus deliver only what its present owner sends: nobody else
    // on the bus can open a notification of ours.
    m_listening = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)))
        && bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
            SLOT(notificationClosed(uint, uint)));
}

std::optional<uint> DesktopNotificationCenter::show(const QString& title, const QString& body,
    const QString& actionTitle, const QVariantMap& userInfo, const QString& soundFile)
{
    listen();
    const std::optional<uint> id
        = DesktopNotifier::notify(title, body, actionTitle.isEmpty() ? QStringLiteral("Open") : actionTitle, soundFile);
    if (id)
        m_userInfo.insert(*id, userInfo);
    return id;
}

void DesktopNotificationCenter::actionInvoked(uint notificationId, const QString& actionKey)
{
    if (actionKey != QLatin1String("default"))
        return;
    const auto found = m_userInfo.constFind(notificationId);
    if (found == m_userInfo.cend())
        return;
    const QVariantMap userInfo = *found;
    m_userInfo.erase(found);
    emit notificationOpened(userInfo);
}

void DesktopNotificationCenter::notificationClosed(uint notificationId, uint reason)
{
    Q_UNUSED(reason);
    m_userInfo.remove(notificationId);
}

QDateTime nextFireDate(const QDateTime& date, RepeatInterval interval)
{
    switch (interval) {
    case RepeatInterval::None:
        return {};
    case RepeatInterval::Day:
        return date.addDays(1);
    case RepeatInterval::Week:
        return date.addDays(7);
    case RepeatInterval::Month:
        return date.addMonths(1);
    }
    return {};
}

LocalNotificationCenter& LocalNotificationCenter::shared()
{
    static LocalNotificationCenter* center = new LocalNotificationCenter(
        ApplicationPaths::applicationSupport() + QStringLiteral("/LocalNotifications.json"));
    return *center;
}

LocalNotificationCenter::LocalNotificationCenter(const QString& storePath, QObject* parent)
    : QObject(parent)
    , m_storePath(storePath)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { deliverDueNotifications(QDateTime::currentDateTimeUtc()); });
    load();
    rearm();
}

void LocalNotificationCenter::scheduleLocalNotification(const LocalNotification& notification)
{
    m_scheduled.append(notification);
    save();
    rearm();
}

void LocalNotificationCenter::cancelAllLocalNotifications()
{
    m_scheduled.clear();
    save();
    m_timer.stop();
}

namespace {

constexpr std::pair<RepeatInterval, const char*> kRepeatNames[] = {
    { RepeatInterval::None, "none" },
    { RepeatInterval::Day, "day" },
    { RepeatInterval::Week, "week" },
    { RepeatInterval::Month, "month" },
};

QString repeatName(RepeatInterval interval)
{
    for (const auto& [value, name] : kRepeatNames)
        if (value == interval)
            return QString::fromLatin1(name);
    return QStringLiteral("none");
}

RepeatInterval repeatNamed(const QString& text)
{
    for (const auto& [value, name] : kRepeatNames)
        if (text == QLatin1String(name))
            return value;
    return RepeatInterval::None;
}

} // namespace

void LocalNotificationCenter::load()
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& value : document.array()) {
        const QJsonObject stored = value.toObject();
        const QJsonValue fireDate = stored.value(QStringLiteral("fireDate"));
        // A damaged entry is dropped rather than shown at some wrong time.
        if (!fireDate.isDouble())
            continue;
        LocalNotification notification;
        // In the default time zone, as it was scheduled: a monthly one keeps its hour of the day.
        notification.fireDate = QDateTime::fromMSecsSinceEpoch(qint64(fireDate.toDouble()));
        notification.alertBody = stored.value(QStringLiteral("alertBody")).toString();
        notification.alertAction = stored.value(QStringLiteral("alertAction")).toString();
        notification.soundName = stored.value(QStringLiteral("soundName")).toString();
        notification.repeatInterval = repeatNamed(stored.value(QStringLiteral("repeatInterval")).toString());
        m_scheduled.append(notification);
    }
}

void LocalNotificationCenter::save() const
{
    QJsonArray stored;
    for (const LocalNotification& notification : m_scheduled)
        stored.append(QJsonObject { { QStringLiteral("fireDate"), double(notification.fireDate.toMSecsSinceEpoch()) },
            { QStringLiteral("alertBody"), notification.alertBody },
            { QStringLiteral("alertAction"), notification.alertAction },
            { QStringLiteral("soundName"), notification.soundName },
            { QStringLiteral("repeatInterval"), repeatName(notification.repeatInterval) } });
    QSaveFile file(m_storePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(stored).toJson()) < 0 || !file.commit())
        qCWarning(lcNotifications).noquote() << QStringLiteral("The local notifications could not be kept in %1: %2")
                                                    .arg(m_storePath, file.errorString());
}

int LocalNotificationCenter::deliverDueNotifications(const QDateTime& now)
{
    int shown = 0;
    QList<LocalNotification> remaining;
    for (LocalNotification notification : std::as_const(m_scheduled)) {
        if (notification.fireDate > now) {
            remaining.append(notification);
            continue;
        }
        const QString sound
            = notification.soundName.isEmpty() ? QString() : ApplicationPaths::bundleFile(notification.soundName);
        // Its button brings the application forward, as the phone's reminder opens it.
        DesktopNotificationCenter::shared().show(QCoreApplication::applicationName(), notification.alertBody,
            notification.alertAction, {}, QFileInfo::exists(sound) ? sound : QString());
        ++shown;
        emit notificationDelivered(notification);
        if (notification.repeatInterval == RepeatInterval::None)
            continue;
        // A machine that slept through several intervals shows the reminder once, not once per interval.
        while (notification.fireDate <= now)
            notification.fireDate = nextFireDate(notification.fireDate, notification.repeatInterval);
        remaining.append(notification);
    }
    m_scheduled = remaining;
    if (shown > 0)
        save();
    rearm();
    return shown;
}

void LocalNotificationCenter::rearm()
{
    m_timer.stop();
    if (m_scheduled.isEmpty())
        return;
    const QDateTime next = std::min_element(m_scheduled.cbegin(), m_scheduled.cend(), [](const auto& a, const auto& b) {
        return a.fireDate < b.fireDate;
    })->fireDate;
    const qint64 wait = std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(next), 0, kLongestWaitMs);
    m_timer.start(std::chrono::milliseconds(wait));
}

} // namespace sv
