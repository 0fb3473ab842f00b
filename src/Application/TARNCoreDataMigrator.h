#pragma once

#include <Platform/Store/ManagedObjectModel.h>

#include <QString>
#include <QVariantList>

namespace sv {
class ManagedObjectContext;
}

// Copies the bookmarks of the older application's store ("locationDB.sqlite", model
// "QuillmoorLocation", entity "Event") into the current store. Lives only for one copy.
class TARNCoreDataMigrator {
public:
    explicit TARNCoreDataMigrator(QString oldStorePath);

    [[nodiscard]] static sv::ManagedObjectModel quillmoorLocationModel();

    // The context the bookmarks are copied into.
    void setRootManagedObjectContext(sv::ManagedObjectContext* context) { m_rootContext = context; }
    [[nodiscard]] sv::ManagedObjectContext* rootManagedObjectContext() const { return m_rootContext; }

    // Copies every old bookmark; true when there were any. The copy is marked as done
    // ("kHasPerformedCoreDataMigration") only once it has been saved.
    bool migrateAllObjects();
    // The old store's events as maps with "name", "lat", "lon", "latspan" and "lonspan";
    // empty when the old store cannot be read.
    [[nodiscard]] QVariantList grabAllObjects() const;

private:
    QString m_oldStorePath;
    sv::ManagedObjectContext* m_rootContext = nullptr;
};
