#include "SkyvaneStartup.h"

#include "SkyvaneOptions.h"

#include <Application/TARNSettingsManager.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QMessageBox>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>

namespace SkyvaneStartup {

std::optional<StartupProblem> dataFolderProblem(const SkyvaneOptions& options)
{
    if (!options.dataDirectory.isEmpty())
        sv::ApplicationPaths::setRootForTesting(options.dataDirectory);
    // Checked before anything writes there: the store, the settings and the caches would
    // each fail on their own, some of them silently.
    if (const auto problem = sv::ApplicationPaths::writableFoldersProblem())
        return StartupProblem { QStringLiteral("Skyvane cannot keep its data there: %1.").arg(*problem), 1 };
    return std::nullopt;
}

namespace {

enum class Shape { Object, Array, Picture, Database, Data, Folder };

struct BundledResource {
    const char* path;
    Shape shape;
};

// What the application cannot do without; each is read later from many places that would
// otherwise fail one by one, some of them silently or in the middle of a run.
constexpr BundledResource kBundledResources[] = {
    { "Info.json", Shape::Object },
    { "airports.json", Shape::Array },
    { "markers.json", Shape::Object },
    { "atlas_25.json", Shape::Object },
    { "atlas_35.json", Shape::Object },
    { "atlas_25.png", Shape::Picture },
    { "atlas_35.png", Shape::Picture },
    { "dash.png", Shape::Picture },
    { "svlookup.db", Shape::Database },
    { "basemap/basemap.bin", Shape::Data },
    { "shaders", Shape::Folder },
};

std::optional<QString> jsonProblem(const QString& path, Shape shape)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    if (shape == Shape::Object && !document.isObject())
        return QStringLiteral("not a JSON object");
    if (shape == Shape::Array && !document.isArray())
        return QStringLiteral("not a JSON array");
    return std::nullopt;
}

std::optional<QString> databaseProblem(const QString& path)
{
    try {
        SQLite::Database database(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement check(database, "PRAGMA quick_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok")
            return QStringLiteral("the database is damaged");
        SQLite::Statement tables(
            database, "select count(*) from sqlite_master where type = 'table' and name = 'airports'");
        if (!tables.executeStep() || tables.getColumn(0).getInt() != 1)
            return QStringLiteral("the database has no airports");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

std::optional<QString> resourceProblem(const QString& path, Shape shape)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    if (shape == Shape::Folder)
        return info.isDir() && !QDir(path).isEmpty(QDir::Files)
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("not a folder of files"));
    if (!info.isFile())
        return QStringLiteral("not a file");
    switch (shape) {
    case Shape::Object:
    case Shape::Array:
        return jsonProblem(path, shape);
    case Shape::Picture: {
        QImageReader reader(path);
        if (reader.read().isNull())
            return reader.errorString();
        return std::nullopt;
    }
    case Shape::Database:
        return databaseProblem(path);
    case Shape::Data:
    case Shape::Folder:
        break;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(1).isEmpty())
        return QStringLiteral("empty or unreadable");
    return std::nullopt;
}

} // namespace

std::optional<StartupProblem> bundleProblem()
{
    for (const BundledResource& resource : kBundledResources) {
        const QString path = sv::ApplicationPaths::bundleFile(QString::fromLatin1(resource.path));
        if (const auto problem = resourceProblem(path, resource.shape))
            return StartupProblem { QStringLiteral(
                                        "Skyvane's installation is damaged: %1 (%2). Please install Skyvane again.")
                                        .arg(QDir::toNativeSeparators(path), *problem),
                1 };
    }
    return std::nullopt;
}

std::optional<StartupProblem> prepare(const SkyvaneOptions& options, const QStringList& arguments)
{
    if (auto problem = dataFolderProblem(options))
        return problem;
    if (auto problem = bundleProblem())
        return problem;
    if (const auto problem = sv::ServiceConfiguration::shared().configure(arguments))
        return StartupProblem {
            QStringLiteral("Skyvane cannot start with this service configuration: %1.").arg(*problem), 2
        };
    sv::BaseMapConfiguration::shared().configure(arguments);
    if (const auto problem = sv::LocationConfiguration::shared().configure(arguments))
        return StartupProblem {
            QStringLiteral("Skyvane cannot start with this location configuration: %1.").arg(*problem), 2
        };
    sv::Window::setForcedIdiom(options.idiom);
    if (options.provider)
        // For this run only: the stored setting stays as the user chose it.
        TARNSettingsManager::sharedInstance().setMapProvider(*options.provider);
    return std::nullopt;
}

bool dialogsAreSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void reportProblem(const QString& message, bool dialog)
{
    std::fprintf(stderr, "skyvane: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!dialog || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Skyvane"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupProblem"));
    box.exec();
}

} // namespace SkyvaneStartup
