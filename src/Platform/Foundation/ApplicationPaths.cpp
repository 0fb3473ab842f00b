#include <Platform/Foundation/ApplicationPaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sv {

namespace {

QMutex g_mutex;
QString g_root;
QString g_bundle;

QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// A writable folder: under the test root when one is set, else the desktop's standard
// location, optionally with a subfolder of it.
QString writableFolder(
    QStandardPaths::StandardLocation location, const QString& standardSubfolder, const QString& rootSubfolder)
{
    QMutexLocker lock(&g_mutex);
    if (!g_root.isEmpty())
        return ensured(QDir(g_root).filePath(rootSubfolder));
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".skyvane"));
    return ensured(standardSubfolder.isEmpty() ? base : QDir(base).filePath(standardSubfolder));
}

QString locateBundle()
{
    const QString fromEnvironment = qEnvironmentVariable("SKYVANE_RESOURCES_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/skyvane");
        if (QFileInfo(installed).isDir())
            return QDir(installed).canonicalPath();
    }
    return QStringLiteral(SKYVANE_SOURCE_RESOURCES_DIR);
}

} // namespace

QString ApplicationPaths::bundle()
{
    QMutexLocker lock(&g_mutex);
    if (g_bundle.isEmpty())
        g_bundle = locateBundle();
    return g_bundle;
}

QString ApplicationPaths::bundleFile(const QString& relativePath)
{
    return QDir(bundle()).filePath(relativePath);
}

QString ApplicationPaths::documents()
{
    return writableFolder(QStandardPaths::AppDataLocation, QStringLiteral("Documents"), QStringLiteral("Documents"));
}

QString ApplicationPaths::applicationSupport()
{
    return writableFolder(
        QStandardPaths::AppDataLocation, QStringLiteral("Application Support"), QStringLiteral("Application Support"));
}

QString ApplicationPaths::caches()
{
    return writableFolder(QStandardPaths::CacheLocation, {}, QStringLiteral("Caches"));
}

QString ApplicationPaths::preferences()
{
    return writableFolder(QStandardPaths::AppConfigLocation, {}, QStringLiteral("Preferences"));
}

std::optional<QString> ApplicationPaths::writableFoldersProblem()
{
    for (const QString& folder : { documents(), applicationSupport(), caches(), preferences() }) {
        const QFileInfo info(folder);
        if (!info.exists())
            return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
        if (!info.isDir())
            return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder));
        // Permissions alone do not tell (an administrator ignores them, a read-only mount
        // does not show in them): try a file.
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
        if (!probe.open())
            return QStringLiteral("the folder %1 does not take new files (%2)")
                .arg(QDir::toNativeSeparators(folder), probe.errorString());
    }
    return std::nullopt;
}

void ApplicationPaths::setRootForTesting(const QString& root)
{
    QMutexLocker lock(&g_mutex);
    g_root = root;
}

void ApplicationPaths::setBundleOverride(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_bundle = folder;
}

} // namespace sv
