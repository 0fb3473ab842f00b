#include <Platform/Device/ScreenLockMonitor.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreenLock, "skyvane.platform.device.screenlock")

namespace sv {

namespace {
struct ScreenSaverInterface {
    const char* service;
    const char* path;
};
// The freedesktop name (KDE, Xfce, LXQt and others) and GNOME's own.
constexpr ScreenSaverInterface kScreenSavers[] = {
    { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver" },
    { "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver" },
};
} // namespace

ScreenLockMonitor::ScreenLockMonitor(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Any sender: the service that owns the name may change while the session runs.
    for (const ScreenSaverInterface& saver : kScreenSavers)
        bus.connect(QString(), QString::fromLatin1(saver.path), QString::fromLatin1(saver.service),
            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
    askCurrentState();
}

void ScreenLockMonitor::askCurrentState()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const ScreenSaverInterface& saver : kScreenSavers) {
        const QString service = QString::fromLatin1(saver.service);
        if (!bus.interface() || !bus.interface()->isServiceRegistered(service))
            continue;
        const QDBusMessage message = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(saver.path), service, QStringLiteral("GetActive"));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<bool> reply = *call;
            // A change announced meanwhile is newer than this answer.
            if (!reply.isError() && !m_heardChange)
                setLocked(reply.value());
        });
        return;
    }
}

void ScreenLockMonitor::screenSaverActiveChanged(bool active)
{
    m_heardChange = true;
    setLocked(active);
}

void ScreenLockMonitor::setLocked(bool active)
{
    if (active == m_locked)
        return;
    m_locked = active;
    qCInfo(lcScreenLock) << (active ? "The screen is locked" : "The screen is unlocked");
    emit lockedChanged(active);
}

} // namespace sv
