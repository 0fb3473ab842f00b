#include "MenuAndAccountScreens.h"

#include "TARNAppDelegate.h"

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNIntroViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QUrl>

namespace {

using Screen = TARNMapContainerViewController::Screen;

// A page to show: a URL (with "Close", at once), or "url", "showCloseButton" and
// "closeButtonEnableDelay". A page outside the service goes to the desktop browser instead.
sv::ViewController* makeWebPage(const QVariant& argument)
{
    QUrl url;
    bool showCloseButton = true;
    int delay = 0;
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariantMap page = argument.toMap();
        url = page.value(QStringLiteral("url")).toUrl();
        showCloseButton = page.value(QStringLiteral("showCloseButton"), true).toBool();
        delay = page.value(QStringLiteral("closeButtonEnableDelay")).toInt();
    } else {
        url = argument.toUrl();
    }
    if (!TARNWebViewController::opensInside(url)) {
        TARNWebViewController::openInDesktopBrowser(url);
        return nullptr;
    }
    return new TARNWebViewController(url, showCloseButton, delay);
}

} // namespace

void installMenuAndAccountScreens()
{
    // A screen some caller registered first (a test's stand-in) is left in place.
    const auto provide = [](Screen screen, TARNMapContainerViewController::ScreenFactory factory) {
        if (!TARNMapContainerViewController::hasScreenFactory(screen))
            TARNMapContainerViewController::setScreenFactory(screen, std::move(factory));
    };
    provide(Screen::Menu, [](const QVariant&) -> sv::ViewController* {
        auto* menu = new TARNMenuViewController;
        menu->setManagedObjectContext(TARNCoreDataManager::sharedInstance().managedObjectContext());
        return menu;
    });
    provide(Screen::Settings, [](const QVariant&) -> sv::ViewController* { return new TARNSettingsViewController; });
    provide(Screen::TARNApps, [](const QVariant&) -> sv::ViewController* { return new TARNAppsViewController; });
    provide(Screen::WebPage, makeWebPage);
    // The one-shot alert is a request; its outcome is an alert of its own, shown when it comes.
    provide(Screen::OneShotAlert, [](const QVariant& flightNumber) -> sv::ViewController* {
        TARNAlertManager::sharedInstance().createOneShotAlert(flightNumber.toString());
        return nullptr;
    });
}

void startDesktopPush(TARNAppDelegate& delegate)
{
    TARNAlertManager& alerts = TARNAlertManager::sharedInstance();
    TARNAppDelegate::setDeviceTokenHandler(
        [](const QByteArray& token) { TARNAlertManager::sharedInstance().registerDeviceWithServer(token); });
    alerts.setRemoteNotificationHandler([](const QVariantMap& payload) {
        if (TARNAppDelegate* application = TARNAppDelegate::sharedDelegate())
            application->deliverRemoteNotification(payload);
    });
    // The desktop has no push service to ask: the token is the device's own, made once.
    delegate.didRegisterForRemoteNotificationsWithDeviceToken(alerts.desktopDeviceToken());
}

void showIntroOnFirstLaunch(TARNAppDelegate& delegate)
{
    if (TARNSettingsManager::sharedInstance().hasShownIntroView() || !delegate.window())
        return;
    TARNIntroViewController::presentOverMapScreen(delegate.window()->rootViewController(),
        [] { TARNSettingsManager::sharedInstance().setValueForSetting(true, QStringLiteral("kHasShownIntroView")); });
}
