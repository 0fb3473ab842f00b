#include <MenuAndAccount/TARNApplicationInfo.h>

#include <QLocale>
#include <QSysInfo>

#include <Platform/Foundation/Bundle.h>

namespace {
QString infoValue(const char* key, const char* fallback)
{
    const QString value = sv::Bundle::objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

namespace TARNApplicationInfo {

QString bundleIdentifier()
{
    return infoValue("CFBundleIdentifier", "net.tarnwick.Skyvane");
}

QString bundleName()
{
    return infoValue("CFBundleName", "Skyvane");
}

QString shortVersion()
{
    return infoValue("CFBundleShortVersionString", "0.1.0");
}

QString bundleVersion()
{
    return infoValue("CFBundleVersion", "1");
}

QString systemVersion()
{
    return QSysInfo::productVersion();
}

QString preferredLanguage()
{
    const QStringList languages = QLocale().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

QString localeIdentifier()
{
    return QLocale().name();
}

} // namespace TARNApplicationInfo
