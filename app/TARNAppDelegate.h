#pragma once

#include <Platform/UI/Application.h>

#include <QPointer>

#include <memory>

class TARNMapContainerViewController;
class TARNMapViewController;
class TARNRootNavigationController;

namespace sv {
class Window;
}

// The application delegate: builds the window with the map screen at launch, configures the
// services that run beside the application, starts and stops the map's rendering with the
// application's activity, and kicks the live traffic into a full poll on every activation.
// Other parts reach the main screen through sharedDelegate().
class TARNAppDelegate : public sv::ApplicationDelegate {
public:
    static constexpr int kFastPollDelayMilliseconds = 3000;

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
    void applicationDidEnterBackground() override {}
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override;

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

    std::unique_ptr<sv::Window> m_window;
    // Owned by the window's root navigation controller; lives as long as the window.
    TARNMapContainerViewController* m_mapContainerVC = nullptr;
};
