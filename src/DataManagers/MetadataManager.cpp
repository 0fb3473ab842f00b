#include <DataManagers/MetadataManager.h>

#include <DataManagers/DataManagersLogging.h>

#include <Networking/NetworkManager.h>
#include <Networking/NetworkSessionDelegateManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {

constexpr QLatin1String kVersionHeaderPrefix("X-SV-");
constexpr QLatin1String kVersionHeaderSuffix("-METADATA-VERSION");

// Guards the in-flight list and the read-modify-write of the stored versions.
QMutex g_metadataMutex;
QStringList g_fetchList;

// An integer number as JSON and the user defaults file give it back (possibly as a double).
std::optional<qint64> integerNumber(const QVariant& value)
{
    if (!sv::isNumber(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return std::nullopt;
    return value.toLongLong();
}

// "+12", "-3", "12": an optional sign and digits only, within 64 bits.
std::optional<qint64> versionNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = (text.startsWith(QLatin1Char('+')) ? text.mid(1) : text).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The header's file name, or nothing when the header announces no usable file.
std::optional<QString> fileNameOfHeader(const QString& header)
{
    // HTTP/2 sends every header name in lower case, so the name is matched without case.
    if (!header.contains(kVersionHeaderPrefix, Qt::CaseInsensitive)
        || !header.contains(kVersionHeaderSuffix, Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype length = header.size() - kVersionHeaderPrefix.size() - kVersionHeaderSuffix.size();
    if (length <= 0)
        return std::nullopt;
    const QString name = header.mid(kVersionHeaderPrefix.size(), length).toLower();
    // The name becomes a file name: nothing but [a-z0-9_] may pass.
    if (!MetadataManager::isValidFileName(name))
        return std::nullopt;
    return name;
}

QString downloadedCopyPath(const QString& name)
{
    return QDir(sv::ApplicationPaths::applicationSupport()).filePath(name + QStringLiteral(".json"));
}

std::optional<QVariant> parsedJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || (!document.isArray() && !document.isObject()))
        return std::nullopt;
    return document.toVariant();
}

qint64 storedVersionLocked(const QString& name)
{
    const QVariant stored = sv::UserDefaults::standard().objectForKey(MetadataManager::userDefaultsKey());
    if (stored.typeId() != QMetaType::QVariantMap)
        return 0;
    return integerNumber(stored.toMap().value(name)).value_or(0);
}

// Sets N to V. Entries of other names survive as long as they are name-to-integer pairs; a
// default that is not a dictionary at all is replaced.
void recordVersionLocked(const QString& name, qint64 version)
{
    auto& defaults = sv::UserDefaults::standard();
    const QVariant stored = defaults.objectForKey(MetadataManager::userDefaultsKey());
    QVariantMap versions;
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap old = stored.toMap();
        for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
            if (const auto number = integerNumber(it.value()); number && MetadataManager::isValidFileName(it.key()))
                versions.insert(it.key(), *number);
        }
    }
    versions.insert(name, version);
    defaults.setObject(versions, MetadataManager::userDefaultsKey());
    defaults.synchronize();
}

// A downloaded copy that no longer reads makes its recorded version a lie: forgetting the
// version lets the next announcement download the file again.
void forgetVersionLocked(const QString& name)
{
    auto& defaults = sv::UserDefaults::standard();
    QVariantMap versions = defaults.objectForKey(MetadataManager::userDefaultsKey()).toMap();
    if (!versions.remove(name))
        return;
    defaults.setObject(versions, MetadataManager::userDefaultsKey());
    defaults.synchronize();
}

void dropDamagedDownload(const QString& name, const QString& path, const QString& reason)
{
    const bool removed = !QFileInfo(path).isDir() && QFile::remove(path);
    qCWarning(lcDataManagers).noquote()
        << QStringLiteral("Error: the downloaded metadata file %1 is damaged (%2); the bundled copy is used%3")
               .arg(path, reason, removed ? QStringLiteral(" and the file is downloaded again") : QString());
    QMutexLocker lock(&g_metadataMutex);
    forgetVersionLocked(name);
}

void handleDownloadReply(const QString& name, qint64 version, const QString& path, const NetworkResponsePtr& response)
{
    {
        QMutexLocker lock(&g_metadataMutex);
        g_fetchList.removeOne(name);
    }
    if (!response->httpResponse || response->httpResponse->statusCode() < 200
        || response->httpResponse->statusCode() > 202)
        return;
    const auto payload = response->payload();
    if (!payload)
        return;
    const QJsonDocument document = QJsonDocument::fromVariant(*payload);
    if (document.isNull())
        return; // neither an array nor an object
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return;
    {
        QMutexLocker lock(&g_metadataMutex);
        recordVersionLocked(name, version);
    }
    sv::NotificationCenter::defaultCenter().postNotificationName(MetadataManager::didUpdateMetadataNotificationName(),
        nullptr, MetadataManager::DidUpdatePayload { name }.toUserInfo());
}

void checkVersion(const QString& name, qint64 version)
{
    {
        QMutexLocker lock(&g_metadataMutex);
        if (storedVersionLocked(name) >= version || g_fetchList.contains(name))
            return;
        g_fetchList.append(name);
    }
    // Application Support is made on first use, so the write below has a folder to go to.
    const QString path = downloadedCopyPath(name);
    const QVariantMap parameters { { QStringLiteral("r"), QStringLiteral("metadata") }, { QStringLiteral("f"), name } };
    // The lock is not held here: a URL that cannot be made answers before performFetch returns.
    NetworkManager::sharedManager().performFetch(sv::ServiceConfiguration::shared().webAPIURL(), parameters, nullptr,
        nullptr, [name, version, path](const NetworkResponsePtr& response) {
            handleDownloadReply(name, version, path, response);
        });
}

[[noreturn]] void stopWithPackagingFault(const QString& message)
{
    qFatal("%s", qPrintable(message));
}

} // namespace

bool MetadataManager::isValidFileName(const QString& name)
{
    if (name.isEmpty())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_');
    });
}

void MetadataManager::updateBasedOnHeaders(const QVariantMap& headers)
{
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const auto name = fileNameOfHeader(it.key());
        if (!name || !sv::isString(it.value()))
            continue;
        const auto version = versionNumber(it.value().toString());
        if (!version)
            return; // a value that is not a whole number ends the scan of this reply
        checkVersion(*name, *version);
    }
}

QVariant MetadataManager::contentsOfFileWithNamed(const QString& name)
{
    const QString path = downloadedCopyPath(name);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return contentsOfBundleFileWithNamed(name);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        dropDamagedDownload(name, path, info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return contentsOfBundleFileWithNamed(name);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        dropDamagedDownload(name, path, file.errorString());
        return contentsOfBundleFileWithNamed(name);
    }
    if (auto contents = parsedJson(bytes))
        return *contents;
    dropDamagedDownload(name, path, QStringLiteral("not JSON"));
    return contentsOfBundleFileWithNamed(name);
}

QVariant MetadataManager::contentsOfBundleFileWithNamed(const QString& name)
{
    const QString fileName = name + QStringLiteral(".json");
    QFile file(sv::ApplicationPaths::bundleFile(fileName));
    if (!file.exists())
        stopWithPackagingFault(
            QStringLiteral("Unable to locate ") + fileName + QStringLiteral(" in application bundle"));
    if (!file.open(QIODevice::ReadOnly))
        stopWithPackagingFault(QStringLiteral("An unknown error occurred while fetching ") + fileName
            + QStringLiteral(" from the application bundle"));
    auto contents = parsedJson(file.readAll());
    if (!contents)
        stopWithPackagingFault(
            QStringLiteral("Unable to load ") + fileName + QStringLiteral(" from application bundle"));
    return *contents;
}

QStringList MetadataManager::fetchList()
{
    QMutexLocker lock(&g_metadataMutex);
    return g_fetchList;
}

void MetadataManager::setFetchList(const QStringList& list)
{
    QMutexLocker lock(&g_metadataMutex);
    g_fetchList = list;
}

qint64 MetadataManager::storedVersion(const QString& name)
{
    QMutexLocker lock(&g_metadataMutex);
    return storedVersionLocked(name);
}

void MetadataManager::installHeaderObserver()
{
    NetworkSessionDelegateManager::sharedManager().setHeadersHandler(
        [](const QVariantMap& headers) { updateBasedOnHeaders(headers); });
}
