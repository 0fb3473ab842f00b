#include <Platform/Store/PersistentStoreCoordinator.h>

#include <Platform/Store/StoreLogging.h>

#include <Platform/Foundation/Values.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace sv {

struct PersistentStoreCoordinator::Table {
    QString name;
    qint64 entityNumber = 0; // 0: the file has no entity numbers, rows are not told apart
    bool exists = false;
    QSet<QString> columns;
};

namespace {

// Dates are kept as seconds since the phone platform's reference date.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

QString declaredType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Float:
        return QStringLiteral("FLOAT");
    case AttributeType::String:
        return QStringLiteral("VARCHAR");
    case AttributeType::Date:
        return QStringLiteral("TIMESTAMP");
    case AttributeType::Binary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// SQLite's column affinity of a declared type, by its documented rules.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

bool isNumeric(Affinity affinity)
{
    return affinity == Affinity::Integer || affinity == Affinity::Real || affinity == Affinity::Numeric;
}

// Numbers may move between integer and floating point; text and data may not become numbers.
bool compatible(const QString& stored, const QString& wanted)
{
    const Affinity a = affinityOf(stored);
    const Affinity b = affinityOf(wanted);
    return a == b || (isNumeric(a) && isNumeric(b));
}

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

std::string sql(const QString& text)
{
    return text.toStdString();
}

struct Column {
    QString name;
    QString type;
    const AttributeDescription* attribute = nullptr;
    const RelationshipDescription* relationship = nullptr;
};

// The columns the model asks of an entity's table, beyond Z_PK, Z_ENT and Z_OPT.
std::vector<Column> expectedColumns(const ManagedObjectModel& model, const EntityDescription& entity)
{
    std::vector<Column> columns;
    for (const auto& attribute : entity.attributes)
        columns.push_back({ columnName(attribute.name), declaredType(attribute.type), &attribute, nullptr });
    for (const auto& relationship : entity.relationships) {
        if (relationship.toMany)
            continue;
        columns.push_back({ columnName(relationship.name), QStringLiteral("INTEGER"), nullptr, &relationship });
        const EntityDescription* destination = model.entity(relationship.destinationEntity);
        const RelationshipDescription* inverse
            = destination ? destination->relationship(relationship.inverseName) : nullptr;
        if (inverse && inverse->ordered)
            columns.push_back({ orderColumnName(relationship.name), QStringLiteral("INTEGER"), nullptr, nullptr });
    }
    return columns;
}

void bindValue(SQLite::Statement& statement, int index, const QVariant& value, AttributeType type)
{
    if (isNil(value)) {
        statement.bind(index);
        return;
    }
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        statement.bind(index, static_cast<int64_t>(integerValue(value)));
        return;
    case AttributeType::Boolean:
        statement.bind(index, boolValue(value) ? 1 : 0);
        return;
    case AttributeType::Double:
    case AttributeType::Float:
        statement.bind(index, doubleValue(value));
        return;
    case AttributeType::String:
        statement.bind(index, stringValue(value).toStdString());
        return;
    case AttributeType::Date:
        statement.bind(index, referenceDate().msecsTo(value.toDateTime()) / 1000.0);
        return;
    case AttributeType::Binary: {
        const QByteArray bytes = value.toByteArray();
        statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    }
}

QVariant readValue(const SQLite::Column& column, AttributeType type)
{
    if (column.isNull())
        return {};
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return QVariant::fromValue(static_cast<qint64>(column.getInt64()));
    case AttributeType::Boolean:
        return column.getInt64() != 0;
    case AttributeType::Double:
        return column.getDouble();
    case AttributeType::Float:
        return static_cast<float>(column.getDouble());
    case AttributeType::String: {
        const char* text = column.getText();
        return QString::fromUtf8(text, column.getBytes());
    }
    case AttributeType::Date:
        return referenceDate().addMSecs(static_cast<qint64>(column.getDouble() * 1000.0));
    case AttributeType::Binary:
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    }
    return {};
}

StoreError::Kind errorKind(const std::exception& error)
{
    const auto* sqliteError = dynamic_cast<const SQLite::Exception*>(&error);
    const int code = sqliteError ? sqliteError->getErrorCode() : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED ? StoreError::Kind::InUse : StoreError::Kind::Failure;
}

QByteArray metadataPlist(const QString& uuid, const QString& modelName)
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>"
        "<key>NSStoreType</key><string>SQLite</string>"
        "<key>NSStoreUUID</key><string>%1</string>"
        "<key>NSStoreModelVersionIdentifiers</key><array><string>%2</string></array>"
        "</dict></plist>\n")
        .arg(uuid, modelName.toHtmlEscaped())
        .toUtf8();
}

// Rolls the write transaction back unless it was committed.
class WriteTransaction {
public:
    explicit WriteTransaction(SQLite::Database& database)
        : m_database(database)
    {
        m_database.exec("BEGIN IMMEDIATE");
    }
    ~WriteTransaction()
    {
        if (!m_committed) {
            try {
                m_database.exec("ROLLBACK");
            } catch (const std::exception& error) {
                qCWarning(lcStore) << "Error: rollback failed:" << error.what();
            }
        }
    }
    void commit()
    {
        m_database.exec("COMMIT");
        m_committed = true;
    }

private:
    SQLite::Database& m_database;
    bool m_committed = false;
};

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModel model)
    : m_model(std::move(model))
{
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::hasStore() const
{
    std::lock_guard lock(m_mutex);
    return m_database != nullptr;
}

QString PersistentStoreCoordinator::storePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

QString PersistentStoreCoordinator::storeUUID() const
{
    std::lock_guard lock(m_mutex);
    return m_uuid;
}

std::optional<StoreError> PersistentStoreCoordinator::addSQLiteStore(const QString& path, StoreOptions options)
{
    std::lock_guard lock(m_mutex);
    if (m_database)
        return StoreError { QStringLiteral("The coordinator already has a store") };
    if (auto error = m_model.validate())
        return error;
    if (options.readOnly && !QFileInfo::exists(path))
        return StoreError { QStringLiteral("No store at %1").arg(path) };
    m_readOnly = options.readOnly;
    m_tables.clear();
    m_nextKey.clear();
    try {
        const int flags = options.readOnly ? SQLite::OPEN_READONLY : (SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        m_database = std::make_unique<SQLite::Database>(path.toStdString(), flags, options.busyTimeoutMs);
        // A file that is no database, or whose pages are damaged, fails here rather than
        // somewhere in the middle of the run.
        {
            SQLite::Statement check(*m_database, "PRAGMA quick_check");
            if (!check.executeStep() || check.getColumn(0).getString() != "ok")
                throw std::runtime_error("the database is damaged");
        }
        if (!options.readOnly) {
            m_database->exec("PRAGMA journal_mode=WAL");
            std::optional<StoreError> migrationError;
            {
                WriteTransaction transaction(*m_database);
                createMetadataTables();
                readEntityNumbers();
                for (const auto& entity : m_model.entities()) {
                    migrationError = migrateEntity(entity, *m_tables[entity.name]);
                    if (migrationError)
                        break;
                }
                if (!migrationError)
                    transaction.commit();
            }
            if (migrationError) {
                m_database.reset();
                return migrationError;
            }
        } else {
            readEntityNumbers();
            for (const auto& entity : m_model.entities()) {
                Table& table = *m_tables[entity.name];
                table.exists = m_database->tableExists(sql(table.name));
                if (!table.exists)
                    continue;
                SQLite::Statement columns(*m_database, "SELECT name FROM pragma_table_info(?)");
                columns.bind(1, sql(table.name));
                while (columns.executeStep())
                    table.columns.insert(QString::fromStdString(columns.getColumn(0).getString()));
            }
        }
    } catch (const std::exception& error) {
        m_database.reset();
        return StoreError { QStringLiteral("Cannot open the store %1: %2").arg(path, QString::fromUtf8(error.what())),
            errorKind(error) };
    }
    m_path = path;
    return std::nullopt;
}

void PersistentStoreCoordinator::createMetadataTables()
{
    m_database->exec("CREATE TABLE IF NOT EXISTS Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER "
                     "INTEGER, Z_MAX INTEGER)");
    m_database->exec(
        "CREATE TABLE IF NOT EXISTS Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)");
    SQLite::Statement existing(*m_database, "SELECT Z_UUID FROM Z_METADATA ORDER BY Z_VERSION LIMIT 1");
    if (existing.executeStep()) {
        m_uuid = QString::fromStdString(existing.getColumn(0).getString());
        return;
    }
    m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray plist = metadataPlist(m_uuid, m_model.name());
    SQLite::Statement insert(*m_database, "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)");
    insert.bind(1, m_uuid.toStdString());
    insert.bind(2, plist.constData(), static_cast<int>(plist.size()));
    insert.exec();
}

void PersistentStoreCoordinator::readEntityNumbers()
{
    QHash<QString, qint64> numbers;
    qint64 highest = 0;
    if (m_database->tableExists("Z_PRIMARYKEY")) {
        SQLite::Statement rows(*m_database, "SELECT Z_ENT, Z_NAME FROM Z_PRIMARYKEY");
        while (rows.executeStep()) {
            const qint64 number = rows.getColumn(0).getInt64();
            numbers.insert(QString::fromStdString(rows.getColumn(1).getString()), number);
            highest = std::max(highest, number);
        }
    }
    // New entities are numbered after the known ones, alphabetically, as the phone does.
    QStringList names;
    for (const auto& entity : m_model.entities())
        names.append(entity.name);
    names.sort();
    for (const QString& name : names) {
        auto table = std::make_shared<Table>();
        table->name = tableName(*m_model.entity(name));
        if (numbers.contains(name)) {
            table->entityNumber = numbers.value(name);
        } else if (!m_readOnly) {
            table->entityNumber = ++highest;
            SQLite::Statement insert(
                *m_database, "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, 0, 0)");
            insert.bind(1, static_cast<int64_t>(table->entityNumber));
            insert.bind(2, name.toStdString());
            insert.exec();
        }
        m_tables.insert(name, table);
    }
}

std::optional<StoreError> PersistentStoreCoordinator::migrateEntity(const EntityDescription& entity, Table& table)
{
    const std::vector<Column> wanted = expectedColumns(m_model, entity);
    if (!m_database->tableExists(sql(table.name))) {
        QStringList definitions { QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER"),
            QStringLiteral("Z_OPT INTEGER") };
        for (const Column& column : wanted)
            definitions.append(quoted(column.name) + QLatin1Char(' ') + column.type);
        m_database->exec(sql(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), definitions.join(QStringLiteral(", ")))));
        for (const Column& column : wanted) {
            if (column.relationship) {
                m_database->exec(
                    sql(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(quoted(table.name + QLatin1Char('_') + column.name + QStringLiteral("_INDEX")),
                                quoted(table.name), quoted(column.name))));
            }
        }
        for (const Column& column : wanted)
            table.columns.insert(column.name);
        table.exists = true;
    } else {
        QHash<QString, QString> existing;
        SQLite::Statement columns(*m_database, "SELECT name, type FROM pragma_table_info(?)");
        columns.bind(1, sql(table.name));
        while (columns.executeStep())
            existing.insert(QString::fromStdString(columns.getColumn(0).getString()),
                QString::fromStdString(columns.getColumn(1).getString()));
        SQLite::Statement count(*m_database, sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table.name))));
        count.executeStep();
        const bool hasRows = count.getColumn(0).getInt64() > 0;
        for (const Column& column : wanted) {
            const QString property = column.attribute ? column.attribute->name : column.name;
            if (existing.contains(column.name)) {
                if (!compatible(existing.value(column.name), column.type)) {
                    return StoreError { QStringLiteral(
                        "The store cannot be migrated: entity %1 keeps %2 as %3, the model declares %4")
                                            .arg(entity.name, property, existing.value(column.name), column.type) };
                }
                continue;
            }
            const bool hasDefault = column.attribute && column.attribute->defaultValue.isValid();
            if (column.attribute && !column.attribute->optional && !hasDefault && hasRows) {
                return StoreError { QStringLiteral(
                    "The store cannot be migrated: entity %1 gains the required attribute %2 without a default value")
                                        .arg(entity.name, property) };
            }
            m_database->exec(sql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                     .arg(quoted(table.name), quoted(column.name), column.type)));
            table.columns.insert(column.name);
            if (hasDefault) {
                SQLite::Statement fill(*m_database,
                    sql(QStringLiteral("UPDATE %1 SET %2 = ?").arg(quoted(table.name), quoted(column.name))));
                bindValue(fill, 1, column.attribute->defaultValue, column.attribute->type);
                fill.exec();
            }
            qCInfo(lcStore).noquote()
                << QStringLiteral("Store migration: entity %1 gains %2").arg(entity.name, property);
        }
        for (auto it = existing.cbegin(); it != existing.cend(); ++it)
            table.columns.insert(it.key());
        table.exists = true;
    }

    SQLite::Statement highest(*m_database, sql(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(quoted(table.name))));
    highest.executeStep();
    SQLite::Statement recorded(*m_database, "SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_ENT = ?");
    recorded.bind(1, static_cast<int64_t>(table.entityNumber));
    const qint64 recordedMax = recorded.executeStep() ? recorded.getColumn(0).getInt64() : 0;
    m_nextKey.insert(entity.name, std::max<qint64>(highest.getColumn(0).getInt64(), recordedMax) + 1);
    return std::nullopt;
}

std::vector<ObjectSnapshot> PersistentStoreCoordinator::snapshotsForEntity(
    const QString& entityName, std::optional<StoreError>* error)
{
    std::lock_guard lock(m_mutex);
    const EntityDescription* entity = m_model.entity(entityName);
    if (!m_database || !entity)
        return {};
    try {
        std::vector<ObjectSnapshot> snapshots = selectSnapshots(*entity, nullptr);
        fillToMany(*entity, snapshots, nullptr);
        return snapshots;
    } catch (const std::exception& exception) {
        qCWarning(lcStore) << "Error: fetching" << entityName << "failed:" << exception.what();
        if (error)
            *error = StoreError {
                QStringLiteral("Fetching %1 failed: %2").arg(entityName, QString::fromUtf8(exception.what()))
            };
        return {};
    }
}

std::optional<ObjectSnapshot> PersistentStoreCoordinator::snapshotForID(const ObjectID& id)
{
    std::lock_guard lock(m_mutex);
    const EntityDescription* entity = m_model.entity(id.entityName);
    if (!m_database || !entity)
        return std::nullopt;
    try {
        std::vector<ObjectSnapshot> snapshots = selectSnapshots(*entity, &id.primaryKey);
        if (snapshots.empty())
            return std::nullopt;
        fillToMany(*entity, snapshots, &id.primaryKey);
        return snapshots.front();
    } catch (const std::exception& exception) {
        qCWarning(lcStore) << "Error: reading" << id.toString() << "failed:" << exception.what();
        return std::nullopt;
    }
}

std::vector<ObjectSnapshot> PersistentStoreCoordinator::selectSnapshots(
    const EntityDescription& entity, const qint64* onlyKey)
{
    const Table& table = *m_tables.value(entity.name);
    if (!table.exists)
        return {};
    std::vector<Column> columns;
    for (const Column& column : expectedColumns(m_model, entity)) {
        if (table.columns.contains(column.name) && (column.attribute || column.relationship))
            columns.push_back(column);
    }
    QStringList selected { QStringLiteral("Z_PK") };
    for (const Column& column : columns)
        selected.append(quoted(column.name));
    QStringList conditions;
    if (table.entityNumber)
        conditions.append(QStringLiteral("Z_ENT = ?"));
    if (onlyKey)
        conditions.append(QStringLiteral("Z_PK = ?"));
    QString query = QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), quoted(table.name));
    if (!conditions.isEmpty())
        query += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    query += QStringLiteral(" ORDER BY Z_PK");
    SQLite::Statement statement(*m_database, sql(query));
    int index = 1;
    if (table.entityNumber)
        statement.bind(index++, static_cast<int64_t>(table.entityNumber));
    if (onlyKey)
        statement.bind(index++, static_cast<int64_t>(*onlyKey));

    std::vector<ObjectSnapshot> snapshots;
    while (statement.executeStep()) {
        ObjectSnapshot snapshot;
        snapshot.id = ObjectID { entity.name, statement.getColumn(0).getInt64() };
        for (const auto& attribute : entity.attributes)
            snapshot.attributes.insert(attribute.name, QVariant());
        for (size_t i = 0; i < columns.size(); ++i) {
            const SQLite::Column value = statement.getColumn(static_cast<int>(i + 1));
            if (columns[i].attribute) {
                snapshot.attributes.insert(columns[i].attribute->name, readValue(value, columns[i].attribute->type));
            } else if (!value.isNull()) {
                snapshot.toOne.insert(columns[i].relationship->name,
                    ObjectID { columns[i].relationship->destinationEntity, value.getInt64() });
            }
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

void PersistentStoreCoordinator::fillToMany(
    const EntityDescription& entity, std::vector<ObjectSnapshot>& snapshots, const qint64* onlyKey)
{
    for (const auto& relationship : entity.relationships) {
        if (!relationship.toMany)
            continue;
        const Table& destination = *m_tables.value(relationship.destinationEntity);
        const QString ownerColumn = columnName(relationship.inverseName);
        if (!destination.exists || !destination.columns.contains(ownerColumn))
            continue;
        QString query = QStringLiteral("SELECT Z_PK, %1 FROM %2 WHERE %1 IS NOT NULL")
                            .arg(quoted(ownerColumn), quoted(destination.name));
        if (destination.entityNumber)
            query += QStringLiteral(" AND Z_ENT = ?");
        if (onlyKey)
            query += QStringLiteral(" AND %1 = ?").arg(quoted(ownerColumn));
        const QString order = orderColumnName(relationship.inverseName);
        query += relationship.ordered && destination.columns.contains(order)
            ? QStringLiteral(" ORDER BY %1, Z_PK").arg(quoted(order))
            : QStringLiteral(" ORDER BY Z_PK");
        SQLite::Statement statement(*m_database, sql(query));
        int index = 1;
        if (destination.entityNumber)
            statement.bind(index++, static_cast<int64_t>(destination.entityNumber));
        if (onlyKey)
            statement.bind(index++, static_cast<int64_t>(*onlyKey));
        QHash<qint64, QList<ObjectID>> members;
        while (statement.executeStep())
            members[statement.getColumn(1).getInt64()].append(
                ObjectID { relationship.destinationEntity, statement.getColumn(0).getInt64() });
        for (ObjectSnapshot& snapshot : snapshots)
            snapshot.toMany.insert(relationship.name, members.value(snapshot.id.primaryKey));
    }
}

qint64 PersistentStoreCoordinator::allocatePrimaryKey(const QString& entityName)
{
    std::lock_guard lock(m_mutex);
    qint64& next = m_nextKey[entityName];
    if (next < 1)
        next = 1;
    return next++;
}

std::optional<StoreError> PersistentStoreCoordinator::applyChanges(const ChangeSet& changes)
{
    std::lock_guard lock(m_mutex);
    if (!m_database || m_readOnly)
        return StoreError { QStringLiteral("The store cannot be written") };
    try {
        WriteTransaction transaction(*m_database);
        QHash<QString, qint64> highestInserted;
        for (const ObjectSnapshot& state : changes.inserted) {
            insertRow(state);
            qint64& highest = highestInserted[state.id.entityName];
            highest = std::max(highest, state.id.primaryKey);
        }
        for (const ChangeSet::Update& update : changes.updated)
            updateRow(update);
        for (const ObjectID& id : changes.deleted)
            deleteRow(id);
        // Ordered to-many relationships keep their order in the members' rows.
        auto writeOrders = [this](const ObjectSnapshot& owner, const QSet<QString>* changedKeys) {
            const EntityDescription& entity = *m_model.entity(owner.id.entityName);
            for (const auto& relationship : entity.relationships) {
                if (relationship.ordered && (!changedKeys || changedKeys->contains(relationship.name)))
                    writeOrder(owner, relationship);
            }
        };
        for (const ObjectSnapshot& state : changes.inserted)
            writeOrders(state, nullptr);
        for (const ChangeSet::Update& update : changes.updated)
            writeOrders(update.state, &update.changedKeys);
        for (auto it = highestInserted.cbegin(); it != highestInserted.cend(); ++it) {
            SQLite::Statement record(
                *m_database, "UPDATE Z_PRIMARYKEY SET Z_MAX = MAX(IFNULL(Z_MAX, 0), ?) WHERE Z_ENT = ?");
            record.bind(1, static_cast<int64_t>(it.value()));
            record.bind(2, static_cast<int64_t>(m_tables.value(it.key())->entityNumber));
            record.exec();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        return StoreError { QStringLiteral("Saving to %1 failed: %2").arg(m_path, QString::fromUtf8(error.what())),
            errorKind(error) };
    }
    return std::nullopt;
}

void PersistentStoreCoordinator::insertRow(const ObjectSnapshot& state)
{
    const EntityDescription& entity = *m_model.entity(state.id.entityName);
    const Table& table = *m_tables.value(entity.name);
    QStringList names { QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT") };
    QStringList marks { QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("1") };
    for (const auto& attribute : entity.attributes) {
        names.append(quoted(columnName(attribute.name)));
        marks.append(QStringLiteral("?"));
    }
    QList<const RelationshipDescription*> toOne;
    for (const auto& relationship : entity.relationships) {
        if (!relationship.toMany) {
            toOne.append(&relationship);
            names.append(quoted(columnName(relationship.name)));
            marks.append(QStringLiteral("?"));
        }
    }
    SQLite::Statement insert(*m_database,
        sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))));
    int index = 1;
    insert.bind(index++, static_cast<int64_t>(state.id.primaryKey));
    insert.bind(index++, static_cast<int64_t>(table.entityNumber));
    for (const auto& attribute : entity.attributes)
        bindValue(insert, index++, state.attributes.value(attribute.name), attribute.type);
    for (const RelationshipDescription* relationship : toOne) {
        const ObjectID target = state.toOne.value(relationship->name);
        if (target.isNull())
            insert.bind(index++);
        else
            insert.bind(index++, static_cast<int64_t>(target.primaryKey));
    }
    insert.exec();
}

void PersistentStoreCoordinator::updateRow(const ChangeSet::Update& update)
{
    const EntityDescription& entity = *m_model.entity(update.state.id.entityName);
    const Table& table = *m_tables.value(entity.name);
    QStringList assignments { QStringLiteral("Z_OPT = IFNULL(Z_OPT, 0) + 1") };
    QList<const AttributeDescription*> attributes;
    QList<const RelationshipDescription*> toOne;
    for (const QString& key : update.changedKeys) {
        if (const AttributeDescription* attribute = entity.attribute(key)) {
            attributes.append(attribute);
            assignments.append(quoted(columnName(key)) + QStringLiteral(" = ?"));
        } else if (const RelationshipDescription* relationship = entity.relationship(key);
                   relationship && !relationship->toMany) {
            toOne.append(relationship);
            assignments.append(quoted(columnName(key)) + QStringLiteral(" = ?"));
        }
    }
    SQLite::Statement statement(*m_database,
        sql(QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
                .arg(quoted(table.name), assignments.join(QStringLiteral(", ")))));
    int index = 1;
    for (const AttributeDescription* attribute : attributes)
        bindValue(statement, index++, update.state.attributes.value(attribute->name), attribute->type);
    for (const RelationshipDescription* relationship : toOne) {
        const ObjectID target = update.state.toOne.value(relationship->name);
        if (target.isNull())
            statement.bind(index++);
        else
            statement.bind(index++, static_cast<int64_t>(target.primaryKey));
    }
    statement.bind(index, static_cast<int64_t>(update.state.id.primaryKey));
    statement.exec();
}

void PersistentStoreCoordinator::deleteRow(const ObjectID& id)
{
    const Table& table = *m_tables.value(id.entityName);
    SQLite::Statement statement(
        *m_database, sql(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(table.name))));
    statement.bind(1, static_cast<int64_t>(id.primaryKey));
    statement.exec();
}

void PersistentStoreCoordinator::writeOrder(const ObjectSnapshot& owner, const RelationshipDescription& relationship)
{
    const Table& destination = *m_tables.value(relationship.destinationEntity);
    SQLite::Statement statement(*m_database,
        sql(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                .arg(quoted(destination.name), quoted(orderColumnName(relationship.inverseName)))));
    const QList<ObjectID> members = owner.toMany.value(relationship.name);
    for (qsizetype i = 0; i < members.size(); ++i) {
        statement.bind(1, static_cast<int64_t>(i + 1));
        statement.bind(2, static_cast<int64_t>(members[i].primaryKey));
        statement.exec();
        statement.reset();
    }
}

} // namespace sv
