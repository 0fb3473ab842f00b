#include "MenuAndAccountLaunch.h"

#include "TARNAppDelegate.h"

#include <Application/TARNSettingsManager.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNIntroViewController.h>
#include <Platform/UI/Window.h>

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
