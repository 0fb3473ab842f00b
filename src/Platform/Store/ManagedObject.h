#pragma once

#include <Platform/Store/StoreTypes.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace sv {

class ManagedObjectContext;
struct EntityDescription;

// One object of the store, living in one context. Attributes are read and written by key
// (entity classes add typed accessors); relationships keep their inverse in step.
// Use an object only on its context's queue.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject() = default;
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    [[nodiscard]] const ObjectID& objectID() const { return m_id; }
    [[nodiscard]] const EntityDescription& entity() const { return *m_entity; }
    // Null once the context is gone or the object was deleted and saved.
    [[nodiscard]] ManagedObjectContext* managedObjectContext() const { return m_context; }

    // The attribute's value; invalid when it is nil.
    [[nodiscard]] QVariant valueForKey(const QString& key) const;
    void setValueForKey(const QVariant& value, const QString& key);

    [[nodiscard]] std::shared_ptr<ManagedObject> objectForKey(const QString& relationship) const;
    void setObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship);
    // The members of a to-many relationship (in order when it is ordered).
    [[nodiscard]] std::vector<std::shared_ptr<ManagedObject>> objectsForKey(const QString& relationship) const;
    void addObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship);
    void removeObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship);

    [[nodiscard]] bool isInserted() const { return m_inserted; }
    [[nodiscard]] bool isDeleted() const { return m_deleted; }
    [[nodiscard]] bool hasChanges() const { return m_inserted || m_deleted || !m_changedKeys.isEmpty(); }
    [[nodiscard]] const QSet<QString>& changedKeys() const { return m_changedKeys; }

protected:
    // Runs once when the object is first inserted into a context, after its defaults are set.
    virtual void awakeFromInsert() { }

private:
    friend class ManagedObjectContext;

    [[nodiscard]] ObjectSnapshot snapshot() const;
    void takeSnapshot(const ObjectSnapshot& snapshot);
    void markChanged(const QString& key);
    // Relationship edits of one side only; the public setters call these on both sides.
    void setToOneRaw(const QString& key, const ObjectID& id);
    void addToManyRaw(const QString& key, const ObjectID& id);
    void removeToManyRaw(const QString& key, const ObjectID& id);

    const EntityDescription* m_entity = nullptr;
    ObjectID m_id;
    ManagedObjectContext* m_context = nullptr;
    QHash<QString, QVariant> m_values;
    QHash<QString, ObjectID> m_toOne;
    QHash<QString, QList<ObjectID>> m_toMany;
    QSet<QString> m_changedKeys;
    bool m_inserted = false;
    bool m_deleted = false;
};

} // namespace sv
