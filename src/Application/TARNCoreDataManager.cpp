#include <Application/TARNCoreDataManager.h>

#include <Application/TARNAlert.h>
#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataMigrator.h>
#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcCoreData, "skyvane.application.coredata")

namespace {

const QString kStoreFileName = QStringLiteral("Skyvane.sqlite");
const QString kOldStoreFileName = QStringLiteral("locationDB.sqlite");
const QString kHasPerformedCoreDataMigration = QStringLiteral("kHasPerformedCoreDataMigration");

// Moves the store and its WAL companions aside under one new name: the name they took, or
// nothing when there was no store to move (a link to nowhere is no store) or a move failed.
// A folder in the store's place is moved the same way: nothing else could ever be made there.
std::optional<QString> moveAside(const QString& storePath)
{
    if (!QFileInfo::exists(storePath))
        return std::nullopt;
    const QString aside = storePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    bool moved = true;
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        const QString path = storePath + suffix;
        if (!QFile::exists(path))
            continue;
        const bool renamed
            = QFileInfo(path).isDir() ? QDir().rename(path, aside + suffix) : QFile::rename(path, aside + suffix);
        if (!renamed) {
            qCCritical(lcCoreData) << "Error: could not move" << storePath + suffix << "aside";
            moved = false;
        }
    }
    return moved ? std::optional<QString>(aside) : std::nullopt;
}

} // namespace

TARNCoreDataManager& TARNCoreDataManager::sharedInstance()
{
    static std::once_flag once;
    static TARNCoreDataManager* instance = nullptr;
    std::call_once(once, [] { instance = new TARNCoreDataManager; });
    return *instance;
}

TARNCoreDataManager::TARNCoreDataManager(const QString& documentsDirectory)
    : m_documents(documentsDirectory.isEmpty() ? sv::ApplicationPaths::documents() : documentsDirectory)
{
    QDir().mkpath(m_documents);
    openStore();
    m_context = std::make_unique<sv::ManagedObjectContext>(sv::ManagedObjectContext::ConcurrencyType::MainQueue);
    m_context->setPersistentStoreCoordinator(m_coordinator);
    migrateOldCoreDataStore();
}

TARNCoreDataManager::~TARNCoreDataManager() = default;

sv::ManagedObjectModel TARNCoreDataManager::skyvaneModel()
{
    return sv::ManagedObjectModel(QStringLiteral("Skyvane"),
        { TARNBookmark::entityDescription(), TARNFilter::entityDescription(), TARNFilterDetail::entityDescription(),
            TARNAlert::entityDescription() });
}

const sv::ManagedObjectModel& TARNCoreDataManager::managedObjectModel() const
{
    return m_coordinator->model();
}

QString TARNCoreDataManager::persistentStoreURL() const
{
    return QDir(m_documents).filePath(kStoreFileName);
}

void TARNCoreDataManager::openStore()
{
    const QString path = persistentStoreURL();
    m_coordinator = std::make_shared<sv::PersistentStoreCoordinator>(skyvaneModel());
    auto error = m_coordinator->addSQLiteStore(path);
    if (!error)
        return;
    qCCritical(lcCoreData).noquote() << QStringLiteral("Unresolved error %1, %2").arg(error->message, path);
    // Another process is writing to a sound store: moving it aside would hide the user's data.
    if (error->kind == sv::StoreError::Kind::InUse) {
        runWithoutSaving(path, QStringLiteral("another program is using it"));
        return;
    }
    // The user's bookmarks, filters and alerts may still be in there: keep the file, start a
    // new store beside it, and let the application run.
    const std::optional<QString> aside = moveAside(path);
    if (!aside) {
        runWithoutSaving(path, error->message);
        return;
    }
    qCCritical(lcCoreData).noquote() << QStringLiteral(
        "Error: the store %1 could not be opened; it is kept as %2 and a new store is started")
                                            .arg(path, *aside);
    m_coordinator = std::make_shared<sv::PersistentStoreCoordinator>(skyvaneModel());
    error = m_coordinator->addSQLiteStore(path);
    if (!error)
        return;
    qCCritical(lcCoreData).noquote() << QStringLiteral("Unresolved error %1, %2").arg(error->message, path);
    runWithoutSaving(path, error->message);
}

void TARNCoreDataManager::runWithoutSaving(const QString& path, const QString& reason)
{
    m_storeProblem = QStringLiteral("Skyvane cannot keep its data in %1 (%2). Bookmarks, filters and alerts made now "
                                    "last until Skyvane quits.")
                         .arg(QDir::toNativeSeparators(path), reason);
    qCCritical(lcCoreData).noquote()
        << QStringLiteral("Error: the store %1 could not be opened (%2); running without saving").arg(path, reason);
    m_coordinator = std::make_shared<sv::PersistentStoreCoordinator>(skyvaneModel());
    // A store in memory always opens: it lives as long as the application.
    if (const auto error = m_coordinator->addSQLiteStore(QStringLiteral(":memory:")))
        qFatal("Unresolved error %s, a store in memory", qPrintable(error->message));
}

std::optional<sv::StoreError> TARNCoreDataManager::saveContext()
{
    if (!m_context || !m_context->hasChanges())
        return std::nullopt;
    auto error = m_context->save();
    if (error)
        qCWarning(lcCoreData).noquote()
            << QStringLiteral("Unresolved error %1, %2").arg(error->message, persistentStoreURL());
    return error;
}

std::unique_ptr<sv::ManagedObjectContext> TARNCoreDataManager::newChildContext() const
{
    auto context = std::make_unique<sv::ManagedObjectContext>(sv::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context->setParentContext(m_context.get());
    return context;
}

std::unique_ptr<sv::ManagedObjectContext> TARNCoreDataManager::newPrivateContext() const
{
    auto context = std::make_unique<sv::ManagedObjectContext>(sv::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(m_coordinator);
    return context;
}

void TARNCoreDataManager::migrateOldCoreDataStore()
{
    if (sv::UserDefaults::standard().boolForKey(kHasPerformedCoreDataMigration))
        return;
    const QString oldStore = QDir(m_documents).filePath(kOldStoreFileName);
    if (!QFile::exists(oldStore))
        return;
    TARNCoreDataMigrator migrator(oldStore);
    migrator.setRootManagedObjectContext(m_context.get());
    migrator.migrateAllObjects();
}
