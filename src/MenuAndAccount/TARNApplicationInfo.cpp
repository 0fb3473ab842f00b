#include "TARNApplicationInfo.h"

#include <QLocale>
#include <QSysInfo>

#if __has_include(<Platform/Foundation/Bundle.h>)
#include <Platform/Foundation/Bundle.h>
namespace {
QString infoValue(const char* key, const char*)
{
    return sv::Bundle::objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
}
} // namespace
#else
namespace {
QString infoValue(const char*, const char* fallback)
{
    return QString::fromLatin1(fallback);
}
} // namespace
#endif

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
