#include <Platform/Device/IdleTimer.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcIdleTimer, "skyvane.platform.device.idletimer")

namespace sv {

namespace {

constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";

std::atomic<bool> g_disabled { false };
// The inhibition cookie; 0 while none is held. Only touched on the main thread.
uint g_cookie = 0;
bool g_requestInFlight = false;

bool serviceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(kScreenSaverService));
}

void release()
{
    if (g_cookie == 0)
        return;
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService),
        QString::fromLatin1(kScreenSaverPath), QString::fromLatin1(kScreenSaverService), QStringLiteral("UnInhibit"));
    message << g_cookie;
    QDBusConnection::sessionBus().asyncCall(message);
    g_cookie = 0;
}

void inhibit()
{
    if (g_cookie != 0 || g_requestInFlight || !serviceAvailable())
        return;
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenSaverService),
        QString::fromLatin1(kScreenSaverPath), QString::fromLatin1(kScreenSaverService), QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << QStringLiteral("Watching live traffic");
    g_requestInFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        g_requestInFlight = false;
        QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            qCInfo(lcIdleTimer) << "Screen blanking cannot be inhibited:" << reply.error().message();
            return;
        }
        g_cookie = reply.value();
        // The timer may have been enabled again while the request was on its way.
        if (!g_disabled)
            release();
    });
}

} // namespace

void IdleTimer::setDisabled(bool disabled)
{
    g_disabled = disabled;
    if (!QCoreApplication::instance())
        return;
    if (disabled)
        inhibit();
    else
        release();
}

bool IdleTimer::isDisabled()
{
    return g_disabled;
}

} // namespace sv
