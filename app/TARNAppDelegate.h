#pragma once

#include <Application/TARNMessagingManager.h>
#include <Platform/UI/AlertQueue.h>
#include <Platform/UI/Application.h>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class TARNMapContainerViewController;
class TARNMapViewController;
class TARNPlaneDataManager;
class TARNRootNavigationController;

namespace sv {
class AlertController;
class ShellSearchProvider;
class ViewController;
class Window;
} // namespace sv

// The application delegate: builds the window with the map screen at launch, configures the
// services that run beside the application, starts and stops the map's rendering with the
// application's activity, and kicks the live traffic into a full poll on every activation.
// Other parts reach the main screen through sharedDelegate(). It also routes what the desktop
// hands the application from outside (opened links, shortcuts, continued activities, desktop
// search results, clicked notifications) to the screens and the live-traffic model, and shows
// the page of a newer server message.
class TARNAppDelegate : public sv::ApplicationDelegate, public TARNMessagingManagerDelegate {
public:
    static constexpr int kFastPollDelayMilliseconds = 3000;
    static constexpr const char* kOwnScheme = "svskyvane";
    static constexpr const char* kOwnBetaScheme = "svskyvanebeta";
    // The shortcut types follow the bundle identifier and a dot.
    static constexpr const char* kOpenSearchShortcut = "OpenSearch";
    static constexpr const char* kOpenARShortcut = "OpenAR";
    static constexpr const char* kOpenNearbyPlanesShortcut = "OpenNearbyPlanes";
    // Notifications told together name this many, then how many more.
    static constexpr int kGatheredNotificationLines = 5;
    using DeviceTokenHandler = std::function<void(const QByteArray& token)>;

    TARNAppDelegate();
    ~TARNAppDelegate() override;

    // The running application's delegate, or null before one is made.
    [[nodiscard]] static TARNAppDelegate* sharedDelegate();

    [[nodiscard]] sv::Window* window() const { return m_window.get(); }
    [[nodiscard]] TARNMapContainerViewController* mapContainerVC() const { return m_mapContainerVC; }
    // The current map view controller of the map screen.
    [[nodiscard]] TARNMapViewController* mapVC() const;

    bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions) override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationWillEnterForeground() override;
    void applicationDidEnterBackground() override { }
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override;

    // Outside entry points.
    bool openURL(const QUrl& url, const QString& sourceApplication, const QVariant& annotation) override;
    // Pairs split at "&" and "=", percent-decoded; a part without "=" is skipped.
    [[nodiscard]] static QMap<QString, QString> parseQueryString(const QString& query);
    void parseURLForLaunch(const QUrl& url);
    void performActionBasedOnWebpageURL(const QUrl& url);
    bool continueUserActivity(const sv::UserActivity& activity) override;
    void performActionForShortcutItem(const QString& type, std::function<void(bool)> completion) override;
    bool handleShortcutWithType(const QString& type);
    // The full type of a shortcut named by its last part ("OpenSearch").
    [[nodiscard]] static QString shortcutType(const QString& name);
    // Back to the bare map screen, then `completion` (which may be empty).
    void popToMapView(std::function<void()> completion);
    // A remote notification heard only while the application is not active.
    void didReceiveRemoteNotification(const QVariantMap& payload);
    void didReceiveRemoteNotificationFetchCompletionHandler(
        const QVariantMap& payload, sv::FetchCompletionHandler handler) override;
    // Chart messages, not-found pages and aircraft selections. The handler hears exactly once,
    // when the payload has been taken in: new data when it held something to show.
    void processAPNSWith(const QVariantMap& payload, sv::FetchCompletionHandler handler);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
    // Where the alert subsystem's device token goes (its registration with the alert server).
    static void setDeviceTokenHandler(DeviceTokenHandler handler);
    // A notification of the alert server: taken in at once while the application is active,
    // otherwise shown on the desktop, whose click brings it back in as an opened payload. Those
    // handed over together make one desktop notification.
    void deliverRemoteNotification(const QVariantMap& payload);
    // The notification alerts of the window: one at a time, a burst gathered into one.
    [[nodiscard]] sv::AlertQueue& notificationAlerts();
    // The text of several notifications told together: the first few, then how many more.
    [[nodiscard]] static QString gatheredMessageText(const QStringList& messages);
    void applicationOpenSettings() override;

    // The text of a notification: the "loc-key" format filled with its "loc-args".
    [[nodiscard]] static QString notificationMessageText(const QVariantMap& payload);
    // The not-found page of a notification, with its flight number as "flightno"; empty when
    // the payload names none.
    [[nodiscard]] static QString notFoundPageURLText(const QVariantMap& payload);

    // The server-message poll.
    [[nodiscard]] TARNMessagingManager& messagingManager();
    [[nodiscard]] bool hasMessagingManager() const { return m_messagingManager != nullptr; }
    void messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
        const QUrl& url, bool withCloseButton, int timeOut) override;
    void messagingManagerDidClose() override;

    [[nodiscard]] sv::ShellSearchProvider* searchProvider() const { return m_searchProvider.get(); }

    // When no full poll has come since activation, sends a delta and a full poll again.
    void performFastPollIfNecessary();
    // Only an old phone or tablet is slow; a desktop never is.
    [[nodiscard]] static bool isSlowDevice();
    [[nodiscard]] static bool isSlowDeviceIdentifier(const QString& identifier);
    [[nodiscard]] bool canGoOffline() const { return false; }
    [[nodiscard]] static QString applicationDocumentsDirectory();

private:
    void applyAppearance();
    void reportStoreProblem(const QString& problem);
    void runLaunchExtras(const QVariantMap& launchOptions);
    void installPlatformHooks();
    void registerSearchProvider();
    [[nodiscard]] bool isApplicationActive() const;
    [[nodiscard]] sv::ViewController* topPresenter() const;
    // The frontmost alert of the window that is not closing; null when none stands.
    [[nodiscard]] sv::AlertController* alertInFront() const;
    // Stops playback, leaves the pending selection `select` makes (answering whether it made
    // one) for the next full poll, which it asks for, and brings back the bare map for it.
    void selectAfterFullPoll(const std::function<bool(TARNPlaneDataManager&)>& select);
    // Back to the bare map now, or once the alerts standing in front have been closed.
    void returnToTheMapOnceNoAlertStandsInFront();
    // Selects the payload's flight (or its aircraft) the same way.
    void selectFromPayload(const QVariantMap& custom);
    // Offers the alert of a notification: `view` says what its "View" opens, {"page": URL text}
    // or {"custom": the payload's selection}.
    void offerNotificationAlert(const QString& message, const QVariantMap& view);
    [[nodiscard]] sv::AlertController* makeNotificationAlert(const QList<sv::AlertQueue::Item>& items);
    void viewNotification(const QVariantMap& view);
    void showGatheredDesktopNotification();

    std::shared_ptr<TARNMessagingManager> m_messagingManager;
    std::unique_ptr<sv::ShellSearchProvider> m_searchProvider;
    std::unique_ptr<sv::Window> m_window;
    std::unique_ptr<sv::AlertQueue> m_notificationAlerts;
    // Notifications handed over while the application is not active, shown together.
    QList<QVariantMap> m_pendingDesktopNotifications;
    // Owned by the window's root navigation controller; lives as long as the window.
    TARNMapContainerViewController* m_mapContainerVC = nullptr;
    // A selection's return to the bare map, waiting for the alert in front to go.
    QMetaObject::Connection m_returnToTheMapAfterAlert;
};
