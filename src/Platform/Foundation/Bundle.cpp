#include <Platform/Foundation/Bundle.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

Q_LOGGING_CATEGORY(lcBundle, "skyvane.platform.bundle")

namespace sv {

namespace {
QMutex g_bundleMutex;
std::optional<QVariantMap> g_info;
std::optional<QVariantMap> g_override;

QVariantMap readInfoFile()
{
    QFile file(ApplicationPaths::bundleFile(QString::fromLatin1(Bundle::kInfoFileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBundle) << "No information dictionary in the bundle:" << file.fileName();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCWarning(lcBundle) << "The bundle's information dictionary does not read:" << error.errorString();
        return {};
    }
    return document.object().toVariantMap();
}
} // namespace

QVariantMap Bundle::infoDictionary()
{
    QMutexLocker lock(&g_bundleMutex);
    if (g_override)
        return *g_override;
    if (!g_info)
        g_info = readInfoFile();
    return *g_info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key)
{
    return infoDictionary().value(key);
}

QString Bundle::bundleIdentifier()
{
    return objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
}

QString Bundle::bundleVersion()
{
    return objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
}

void Bundle::setInfoDictionaryForTesting(const QVariantMap& dictionary)
{
    QMutexLocker lock(&g_bundleMutex);
    if (dictionary.isEmpty())
        g_override.reset();
    else
        g_override = dictionary;
}

} // namespace sv
