#pragma once

#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/ManagedObjectModel.h>
#include <Platform/Store/StoreTypes.h>

#include <QString>

#include <memory>
#include <optional>

namespace sv {
class PersistentStoreCoordinator;
}

// The one store of the user's bookmarks, filters and alerts: "Skyvane.sqlite" in Documents,
// its main-queue context and contexts for work off the GUI thread. Made at launch, before the
// window; on its creation it also copies, once, the bookmarks of the older application.
class TARNCoreDataManager {
public:
    static TARNCoreDataManager& sharedInstance();

    // The stack over "Skyvane.sqlite" in `documentsDirectory` (the user's Documents folder
    // when empty). A store that cannot be opened is moved aside and a new one started; when
    // that fails too, the application runs on a store in memory (see storeProblem()).
    explicit TARNCoreDataManager(const QString& documentsDirectory = {});
    ~TARNCoreDataManager();
    TARNCoreDataManager(const TARNCoreDataManager&) = delete;
    TARNCoreDataManager& operator=(const TARNCoreDataManager&) = delete;

    [[nodiscard]] static sv::ManagedObjectModel skyvaneModel();

    [[nodiscard]] const sv::ManagedObjectModel& managedObjectModel() const;
    [[nodiscard]] std::shared_ptr<sv::PersistentStoreCoordinator> persistentStoreCoordinator() const
    {
        return m_coordinator;
    }
    // The GUI thread's context.
    [[nodiscard]] sv::ManagedObjectContext* managedObjectContext() const { return m_context.get(); }

    // Saves the main context when it has changes; the error when that failed.
    [[nodiscard]] std::optional<sv::StoreError> saveContext();
    // A private-queue context whose saves go into the main context (which must then be saved).
    [[nodiscard]] std::unique_ptr<sv::ManagedObjectContext> newChildContext() const;
    // A private-queue context whose saves reach the file directly.
    [[nodiscard]] std::unique_ptr<sv::ManagedObjectContext> newPrivateContext() const;

    [[nodiscard]] QString persistentStoreURL() const;
    // Empty while the data reaches the file; else a sentence for the user saying that it does
    // not, and why.
    [[nodiscard]] QString storeProblem() const { return m_storeProblem; }
    [[nodiscard]] QString applicationDocumentsDirectory() const { return m_documents; }

    // Copies the old bookmark store once per installation (see TARNCoreDataMigrator).
    void migrateOldCoreDataStore();

private:
    void openStore();
    void runWithoutSaving(const QString& path, const QString& reason);

    QString m_documents;
    QString m_storeProblem;
    std::shared_ptr<sv::PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<sv::ManagedObjectContext> m_context;
};
