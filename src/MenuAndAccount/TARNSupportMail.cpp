#include <MenuAndAccount/TARNSupportMail.h>

#include <MenuAndAccount/TARNApplicationInfo.h>
#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/Device/CrashReporter.h>
#include <Platform/Device/DeviceInfo.h>
#include <Platform/UI/Localization.h>

#include <QSysInfo>
#include <QUrlQuery>

namespace TARNSupportMail {

namespace {
// A missing value shows as the format would show it.
QString orNull(const QString& value)
{
    return value.isNull() ? QStringLiteral("(null)") : value;
}
} // namespace

QString recipient()
{
    return TARNAuthManager::supportAddress();
}

QString subject()
{
    return sv::stringWithFormat(QStringLiteral("Skyvane In App Support (%@)"), { TARNApplicationInfo::shortVersion() });
}

QString body()
{
    const QString details = sv::stringWithFormat(QStringLiteral("Device: %@ (%@)\nOS Version:%@\nLocale:%@/%@\nID:%@"),
        { orNull(QSysInfo::prettyProductName()), orNull(sv::DeviceInfo::deviceName()),
            orNull(TARNApplicationInfo::systemVersion()), orNull(TARNApplicationInfo::preferredLanguage()),
            orNull(TARNApplicationInfo::localeIdentifier()),
            orNull(sv::CrashReporter::sharedReporter().installationIdentifier()) });
    return sv::localizedString("Please describe your problem or question:") + QString(12, QLatin1Char('\n')) + details;
}

QUrl mailtoURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(recipient());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject())));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body())));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace TARNSupportMail
