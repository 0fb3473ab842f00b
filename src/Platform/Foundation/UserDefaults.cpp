#include <Platform/Foundation/UserDefaults.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Logging.h>
#include <Platform/Foundation/Values.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

#include <memory>

namespace sv {

namespace {

QMutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

QString standardFilePath()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("skyvane");
    return QDir(ApplicationPaths::preferences()).filePath(name + QStringLiteral(".defaults.json"));
}

void setAside(const QString& filePath, const QString& reason)
{
    // Keep the damaged file for the user and start afresh: losing settings beats not starting,
    // and a file left in the way would swallow every later save.
    const QString aside = filePath + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
    const bool moved = QFileInfo(filePath).isDir() ? QDir().rename(filePath, aside) : QFile::rename(filePath, aside);
    qCCritical(lcFoundation).noquote() << QStringLiteral("Error: the user defaults file %1 is damaged (%2); %3")
                                              .arg(filePath, reason,
                                                  moved ? QStringLiteral("kept as ") + aside
                                                        : QStringLiteral("it could not be moved aside"));
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    QMutexLocker lock(&g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(standardFilePath());
    return *g_standard;
}

void UserDefaults::resetStandardForTesting()
{
    QMutexLocker lock(&g_standardMutex);
    g_standard.reset();
}

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

void UserDefaults::load()
{
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(m_filePath);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        setAside(m_filePath, info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setAside(m_filePath, file.errorString());
        return;
    }
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object().toVariantMap();
        return;
    }
    setAside(m_filePath,
        error.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object") : error.errorString());
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return integerValue(objectForKey(key));
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return boolValue(objectForKey(key));
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return doubleValue(objectForKey(key));
}

float UserDefaults::floatForKey(const QString& key) const
{
    return floatValue(objectForKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    return stringValue(objectForKey(key));
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                 : QVariantList();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (isNil(value)) {
        removeObject(key);
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    m_dirty = true;
}

void UserDefaults::removeObject(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    if (m_values.remove(key))
        m_dirty = true;
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFoundation) << "Error: cannot write the user defaults" << m_filePath << file.errorString();
        return false;
    }
    file.write(QJsonDocument(QJsonObject::fromVariantMap(m_values)).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcFoundation) << "Error: cannot write the user defaults" << m_filePath << file.errorString();
        return false;
    }
    m_dirty = false;
    return true;
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

} // namespace sv
