#pragma once

#include <Platform/UI/OutsideRequest.h>

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class QWidget;
class QWindow;

namespace sv {

class ScreenLockMonitor;

// What the application hears of its own life. Launch runs once; becoming active follows it
// at once, and then every activation of the window.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions) = 0;
    virtual void applicationDidBecomeActive() { }
    virtual void applicationWillResignActive() { }
    virtual void applicationWillEnterForeground() { }
    virtual void applicationDidEnterBackground() { }
    virtual void applicationWillTerminate() { }
    virtual void applicationDidReceiveMemoryWarning() { }

    // Outside entry points; each answers whether it handled what it was given.
    virtual bool openURL(const QUrl& url, const QString& sourceApplication, const QVariant& annotation)
    {
        Q_UNUSED(url);
        Q_UNUSED(sourceApplication);
        Q_UNUSED(annotation);
        return false;
    }
    virtual bool continueUserActivity(const UserActivity& activity)
    {
        Q_UNUSED(activity);
        return false;
    }
    virtual void performActionForShortcutItem(const QString& type, std::function<void(bool)> completion)
    {
        Q_UNUSED(type);
        completion(false);
    }
    // A notification of the alert server, opened by the user or arrived while the application runs.
    virtual void didReceiveRemoteNotificationFetchCompletionHandler(
        const QVariantMap& payload, FetchCompletionHandler handler)
    {
        Q_UNUSED(payload);
        handler(BackgroundFetchResult::NoData);
    }
    // The platform's open-settings URL was opened: the application shows its own settings.
    virtual void applicationOpenSettings() { }
};

// The running application: turns what the desktop tells of the window, the quit and memory
// pressure into the delegate's callbacks. A window on show is active, whether or not it holds
// the keyboard: a live map is watched beside other windows, so the focus moving elsewhere
// changes nothing. Only a window the user cannot see is in the background.
//   window shown (focused or not, covered or not) -> (will enter foreground, then) became active
//   window minimised or hidden, no longer exposed,
//   or the screen locked                   -> will resign active, then entered background
//   quit (also Ctrl+Q in the window, or closing it) -> will terminate
//   memory warning        -> simulateMemoryWarning() (also Ctrl+Shift+M in the window) or the
//                            kernel's memory-pressure notice where the system offers one
//   outside request       -> handleOutsideRequest(): the window comes forward, then the opened
//                            URL, shortcut or continued activity
//   clicked notification  -> the delegate's remote-notification callback, in the state the
//                            application was in when the user clicked, then the window comes forward
// Inactive is only the passing state between the two, and the state before the launch.
class Application : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };

    // Needs a QApplication. The delegate is borrowed and must outlive the run.
    explicit Application(ApplicationDelegate* delegate, QObject* parent = nullptr);
    ~Application() override;

    // The one application object, or nullptr before it is made.
    [[nodiscard]] static Application* shared();

    // Calls didFinishLaunchingWithOptions, then becomes active. Returns the delegate's answer.
    bool launch(const QVariantMap& launchOptions = {});
    // Follows this window's visibility and window state from now on.
    void watchWindow(QWidget* window);

    [[nodiscard]] State applicationState() const { return m_state; }
    [[nodiscard]] ApplicationDelegate* delegate() const { return m_delegate; }

    void simulateMemoryWarning();
    // Ends the run the way a user's quit does: the delegate hears it will terminate, then the
    // event loop ends.
    void quit();

    // Brings the window forward, then hands a request from outside to the delegate; the
    // delegate's answer (an activation alone answers true).
    bool handleOutsideRequest(const OutsideRequest& request);
    // A notification payload the user opened: the delegate hears it in the present state, then
    // the window comes forward.
    void openRemoteNotification(const QVariantMap& payload);
    // The open-settings URL asks the delegate for the application's settings; anything else
    // goes to the desktop.
    bool openURL(const QUrl& url);
    [[nodiscard]] static QString openSettingsURLString() { return QStringLiteral("app-settings:"); }
    // Shows, raises and activates the window, restoring it when minimised.
    void bringToFront();

signals:
    void stateChanged(sv::Application::State state);
    void memoryWarning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Active while the window can be seen and the screen is not locked, background otherwise.
    void followWindow();
    [[nodiscard]] bool windowCanBeSeen() const;
    void watchWindowHandle();
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void watchMemoryPressure();

    ApplicationDelegate* m_delegate;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_windowHandle;
    ScreenLockMonitor* m_screenLock = nullptr;
    // The window was exposed once: only then does losing its exposure mean it went out of sight.
    bool m_windowWasExposed = false;
    State m_state = State::Inactive;
    bool m_launched = false;
    bool m_launching = false;
    bool m_terminated = false;
};

} // namespace sv
