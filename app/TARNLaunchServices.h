#pragma once

#include <QUrl>
#include <QVariantMap>

// The services that run beside the application and that it only configures and informs:
// analytics, the rating prompt, user-notification settings, app indexing and the social-network
// kit. Each is filled by the issue that brings it; until then the installed object is this
// base, whose calls do nothing.
class TARNLaunchServices {
public:
    virtual ~TARNLaunchServices() = default;

    virtual void configureAnalytics() { }
    // The store identifier, 3 days and 10 uses before the first prompt, 3 days before a reminder.
    virtual void configureRatingPrompt() { }
    virtual void ratingPromptApplicationLaunched(bool canPromptForRating) { Q_UNUSED(canPromptForRating); }
    virtual void ratingPromptApplicationEnteredForeground(bool canPromptForRating) { Q_UNUSED(canPromptForRating); }
    // Alerts and sounds, no badge.
    virtual void registerUserNotificationSettings() { }
    virtual void registerAppIndexing() { }
    virtual void socialKitDidFinishLaunching(const QVariantMap& launchOptions) { Q_UNUSED(launchOptions); }
    virtual void socialKitActivateApp() { }
    // An opened URL the application itself does not take; the answer is the kit's. The kit
    // takes the app links ("al_applink_data") it is made for, and nothing else.
    virtual bool socialKitOpenURL(const QUrl& url, const QString& sourceApplication, const QVariant& annotation)
    {
        Q_UNUSED(sourceApplication);
        Q_UNUSED(annotation);
        return url.query().contains(QLatin1String("al_applink_data="));
    }

    // Borrowed; null restores the base.
    static void install(TARNLaunchServices* services);
    [[nodiscard]] static TARNLaunchServices& shared();
};
