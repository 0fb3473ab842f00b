#include <Application/TARNNotTrackedAnswer.h>

#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Localization.h>

sv::AlertController* TARNNotTrackedAnswer::make() const
{
    auto* alert = new sv::AlertController(title, message, style);
    alert->setObjectName(objectName);
    alert->addAction({ sv::localizedString("Continue"), sv::AlertController::ActionStyle::Cancel, continueAction });
    const std::pair<const char*, const std::function<void()>*> choices[] = { { "Create Alert", &createAlert },
        { "Playback", &playback }, { "Flight History", &flightHistory }, { "FAQ", &faq } };
    for (const auto& [words, handler] : choices) {
        if (*handler)
            alert->addAction({ sv::localizedString(words), sv::AlertController::ActionStyle::Default, *handler });
    }
    return alert;
}

QUrl notTrackedFAQURL(TARNNotTrackedSubject subject, const QString& value)
{
    const QByteArray base = sv::ServiceConfiguration::shared().appAPIBaseURL().toUtf8();
    const QByteArray key = subject == TARNNotTrackedSubject::flight ? "flightno" : "adshex";
    return QUrl::fromEncoded(
        base + "APPAPIv3/playback/notfoundfaq.php?" + key + '=' + QUrl::toPercentEncoding(value), QUrl::StrictMode);
}
