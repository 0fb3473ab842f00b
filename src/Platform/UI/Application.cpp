#include <Platform/UI/Application.h>

#include <Platform/Device/DesktopNotifications.h>
#include <Platform/Device/ScreenLockMonitor.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QShortcut>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApplication, "skyvane.ui.application")

namespace sv {

namespace {
Application* g_shared = nullptr;
} // namespace

Application::Application(ApplicationDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
{
    Q_ASSERT(!g_shared);
    g_shared = this;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::terminate);
    connect(&DesktopNotificationCenter::shared(), &DesktopNotificationCenter::notificationOpened, this,
        &Application::openRemoteNotification);
    m_screenLock = new ScreenLockMonitor(this);
    connect(m_screenLock, &ScreenLockMonitor::lockedChanged, this, &Application::followWindow);
    watchMemoryPressure();
}

Application::~Application()
{
    if (g_shared == this)
        g_shared = nullptr;
}

Application* Application::shared()
{
    return g_shared;
}

bool Application::launch(const QVariantMap& launchOptions)
{
    if (m_launched)
        return true;
    m_launched = true;
    m_launching = true;
    const bool result = m_delegate->didFinishLaunchingWithOptions(launchOptions);
    m_launching = false;
    // The launch shows the window: the application is active at once, unless the window
    // went out of sight meanwhile.
    followWindow();
    return result;
}

void Application::watchWindow(QWidget* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    watchWindowHandle();
    if (!window)
        return;
    window->installEventFilter(this);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+M")), window);
    connect(shortcut, &QShortcut::activated, this, &Application::simulateMemoryWarning);
    // The desktop's quit key; some platform themes bind none to QKeySequence::Quit.
    auto* quitShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), window);
    quitShortcut->setContext(Qt::ApplicationShortcut);
    connect(quitShortcut, &QShortcut::activated, this, &Application::quit);
}

void Application::quit()
{
    terminate();
    QCoreApplication::quit();
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            // The native window exists from the first show on (and may be made again).
            watchWindowHandle();
            followWindow();
            break;
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            followWindow();
            break;
        default:
            break;
        }
    } else if (watched == m_windowHandle && event->type() == QEvent::Expose) {
        if (m_windowHandle->isExposed())
            m_windowWasExposed = true;
        followWindow();
    }
    return QObject::eventFilter(watched, event);
}

void Application::watchWindowHandle()
{
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_windowHandle)
        return;
    if (m_windowHandle)
        m_windowHandle->removeEventFilter(this);
    m_windowHandle = handle;
    m_windowWasExposed = handle && handle->isExposed();
    if (handle)
        handle->installEventFilter(this);
}

bool Application::windowCanBeSeen() const
{
    if (!m_window)
        return true;
    if (!m_window->isVisible() || m_window->isMinimized())
        return false;
    // A window on another workspace, or one the desktop unmapped for any other reason, is not
    // exposed. Before its first exposure it is merely not on screen yet.
    return !(m_windowHandle && m_windowWasExposed && !m_windowHandle->isExposed());
}

void Application::followWindow()
{
    if (!m_launched || m_launching || m_terminated)
        return;
    if (windowCanBeSeen() && !m_screenLock->isLocked()) {
        if (m_state == State::Background)
            enterForeground();
        becomeActive();
    } else {
        enterBackground();
    }
}

void Application::becomeActive()
{
    if (m_state == State::Active || m_terminated)
        return;
    m_state = State::Active;
    emit stateChanged(m_state);
    m_delegate->applicationDidBecomeActive();
}

void Application::resignActive()
{
    if (m_state != State::Active || m_terminated)
        return;
    m_state = State::Inactive;
    emit stateChanged(m_state);
    m_delegate->applicationWillResignActive();
}

void Application::enterBackground()
{
    if (m_state == State::Background || m_terminated)
        return;
    resignActive();
    m_state = State::Background;
    emit stateChanged(m_state);
    m_delegate->applicationDidEnterBackground();
}

void Application::enterForeground()
{
    if (m_state != State::Background || m_terminated)
        return;
    m_state = State::Inactive;
    emit stateChanged(m_state);
    m_delegate->applicationWillEnterForeground();
}

void Application::terminate()
{
    if (m_terminated || !m_launched)
        return;
    resignActive();
    m_terminated = true;
    m_delegate->applicationWillTerminate();
}

void Application::simulateMemoryWarning()
{
    qCInfo(lcApplication) << "Received memory warning";
    emit memoryWarning();
    m_delegate->applicationDidReceiveMemoryWarning();
}

bool Application::handleOutsideRequest(const OutsideRequest& request)
{
    if (!m_launched || m_terminated)
        return false;
    // The window comes forward first, as the phone opens the application before it acts.
    bringToFront();
    bool handled = true;
    switch (request.kind) {
    case OutsideRequest::Kind::Activate:
        break;
    case OutsideRequest::Kind::OpenURL:
        handled = m_delegate->openURL(request.url, QString(), QVariant());
        break;
    case OutsideRequest::Kind::Shortcut: {
        // The delegate may answer later; until it does the request counts as taken.
        auto answer = std::make_shared<std::optional<bool>>();
        m_delegate->performActionForShortcutItem(request.shortcutType, [answer](bool value) { *answer = value; });
        handled = answer->value_or(true);
        break;
    }
    case OutsideRequest::Kind::UserActivity:
        handled = m_delegate->continueUserActivity(request.activity);
        break;
    }
    return handled;
}

void Application::openRemoteNotification(const QVariantMap& payload)
{
    if (!m_launched || m_terminated)
        return;
    // A reminder of the application's own carries nothing to open: it only brings it forward.
    if (payload.isEmpty()) {
        bringToFront();
        return;
    }
    m_delegate->didReceiveRemoteNotificationFetchCompletionHandler(payload, [](BackgroundFetchResult result) {
        qCDebug(lcApplication) << "Opened notification handled with result" << int(result);
    });
    bringToFront();
}

bool Application::openURL(const QUrl& url)
{
    if (url.toString() == openSettingsURLString()) {
        if (m_launched && !m_terminated)
            m_delegate->applicationOpenSettings();
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void Application::bringToFront()
{
    if (!m_window)
        return;
    if (m_window->windowState() & Qt::WindowMinimized)
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Application::watchMemoryPressure()
{
    // Linux's pressure-stall notice: wake when tasks stall on memory for 150 ms in a second.
    const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    static const char trigger[] = "some 150000 1000000";
    if (::write(fd, trigger, sizeof(trigger)) < 0) {
        ::close(fd);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        if (m_launched)
            simulateMemoryWarning();
    });
    connect(this, &QObject::destroyed, notifier, [fd] { ::close(fd); });
}

} // namespace sv
