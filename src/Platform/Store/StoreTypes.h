#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <vector>

namespace sv {

// What went wrong with a store operation, in words fit for the log.
struct StoreError {
    enum class Kind {
        Failure,
        // Another connection holds the file's write lock: the file itself is fine.
        InUse,
    };
    QString message;
    Kind kind = Kind::Failure;
};

// Identifies one object of the store: its entity and its primary key (Z_PK). Keys are handed
// out when an object is inserted, so an identifier never changes, saved or not.
struct ObjectID {
    QString entityName;
    qint64 primaryKey = 0;

    [[nodiscard]] bool isNull() const { return primaryKey == 0; }
    [[nodiscard]] QString toString() const { return entityName + QLatin1Char('/') + QString::number(primaryKey); }
    friend bool operator==(const ObjectID& a, const ObjectID& b)
    {
        return a.primaryKey == b.primaryKey && a.entityName == b.entityName;
    }
};

inline size_t qHash(const ObjectID& id, size_t seed = 0)
{
    return qHashMulti(seed, id.entityName, id.primaryKey);
}

// The state of one object as a context's parent sees it.
struct ObjectSnapshot {
    ObjectID id;
    QHash<QString, QVariant> attributes;
    QHash<QString, ObjectID> toOne;
    QHash<QString, QList<ObjectID>> toMany;
};

// The changes a context hands to its parent (another context or the store) when it saves.
struct ChangeSet {
    struct Update {
        ObjectSnapshot state;
        QSet<QString> changedKeys;
    };
    std::vector<ObjectSnapshot> inserted;
    std::vector<Update> updated;
    std::vector<ObjectID> deleted;

    [[nodiscard]] bool isEmpty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

} // namespace sv
