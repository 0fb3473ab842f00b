#pragma once

#include <Platform/Store/ManagedObjectModel.h>
#include <Platform/Store/StoreTypes.h>

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

namespace sv {

struct StoreOptions {
    // Opens an existing file without writing to it (an old store kept for the user): no
    // migration, and attributes without a column read as nil.
    bool readOnly = false;
    // How long to wait for another connection's write lock before giving up.
    int busyTimeoutMs = 5000;
};

// Connects a model to one SQLite file laid out as the phone platform lays out its stores:
// a table "Z" + ENTITY per entity (Z_PK, Z_ENT, Z_OPT, then "Z" + ATTRIBUTE per attribute and
// to-one relationship), Z_PRIMARYKEY (entity numbers and their highest key) and Z_METADATA.
// Opening adds the tables and columns a newer model declares. Thread-safe: every context of
// the stack goes through it, and each save is one transaction.
class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(ManagedObjectModel model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    // Opens (or creates) the file in WAL mode and migrates it to the model. An error leaves
    // the coordinator without a store.
    [[nodiscard]] std::optional<StoreError> addSQLiteStore(const QString& path, StoreOptions options = {});
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] const ManagedObjectModel& model() const { return m_model; }
    [[nodiscard]] QString storePath() const;
    [[nodiscard]] QString storeUUID() const;

    // The contexts' way in.
    [[nodiscard]] std::vector<ObjectSnapshot> snapshotsForEntity(
        const QString& entityName, std::optional<StoreError>* error = nullptr);
    [[nodiscard]] std::optional<ObjectSnapshot> snapshotForID(const ObjectID& id);
    [[nodiscard]] qint64 allocatePrimaryKey(const QString& entityName);
    [[nodiscard]] std::optional<StoreError> applyChanges(const ChangeSet& changes);

    struct Table;

private:
    void createMetadataTables();
    void readEntityNumbers();
    [[nodiscard]] std::optional<StoreError> migrateEntity(const EntityDescription& entity, Table& table);
    [[nodiscard]] std::vector<ObjectSnapshot> selectSnapshots(const EntityDescription& entity, const qint64* onlyKey);
    void fillToMany(const EntityDescription& entity, std::vector<ObjectSnapshot>& snapshots, const qint64* onlyKey);
    void insertRow(const ObjectSnapshot& state);
    void updateRow(const ChangeSet::Update& update);
    void deleteRow(const ObjectID& id);
    void writeOrder(const ObjectSnapshot& owner, const RelationshipDescription& relationship);

    const ManagedObjectModel m_model;
    mutable std::mutex m_mutex;
    std::unique_ptr<SQLite::Database> m_database;
    QString m_path;
    QString m_uuid;
    bool m_readOnly = false;
    QHash<QString, std::shared_ptr<Table>> m_tables;
    QHash<QString, qint64> m_nextKey;
};

} // namespace sv
