#include <Platform/Store/ManagedObject.h>

#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/ManagedObjectModel.h>
#include <Platform/Store/StoreLogging.h>

namespace sv {

QVariant ManagedObject::valueForKey(const QString& key) const
{
    return m_values.value(key);
}

void ManagedObject::setValueForKey(const QVariant& value, const QString& key)
{
    const AttributeDescription* attribute = m_entity->attribute(key);
    if (!attribute) {
        qCWarning(lcStore) << "Error: entity" << m_entity->name << "has no attribute" << key;
        return;
    }
    m_values.insert(key, coerced(value, attribute->type));
    markChanged(key);
}

std::shared_ptr<ManagedObject> ManagedObject::objectForKey(const QString& relationship) const
{
    const ObjectID id = m_toOne.value(relationship);
    if (id.isNull() || !m_context)
        return nullptr;
    return m_context->objectWithID(id);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::objectsForKey(const QString& relationship) const
{
    std::vector<std::shared_ptr<ManagedObject>> objects;
    if (!m_context)
        return objects;
    for (const ObjectID& id : m_toMany.value(relationship)) {
        if (auto object = m_context->objectWithID(id))
            objects.push_back(std::move(object));
    }
    return objects;
}

void ManagedObject::setObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship)
{
    const RelationshipDescription* description = m_entity->relationship(relationship);
    if (!description || description->toMany || !m_context) {
        qCWarning(lcStore) << "Error: entity" << m_entity->name << "has no to-one relationship" << relationship;
        return;
    }
    if (object && object->m_context != m_context) {
        qCWarning(lcStore) << "Error: cannot relate" << m_id.toString() << "to" << object->objectID().toString()
                           << "of another context";
        return;
    }
    const ObjectID newID = object ? object->objectID() : ObjectID {};
    const ObjectID oldID = m_toOne.value(relationship);
    if (newID == oldID)
        return;
    const QString& inverse = description->inverseName;
    if (!oldID.isNull()) {
        if (auto old = m_context->objectWithID(oldID)) {
            if (old->entity().relationship(inverse)->toMany)
                old->removeToManyRaw(inverse, m_id);
            else
                old->setToOneRaw(inverse, {});
        }
    }
    if (object) {
        if (object->entity().relationship(inverse)->toMany) {
            object->addToManyRaw(inverse, m_id);
        } else {
            // One-to-one: the new partner leaves its previous partner.
            if (auto previous = object->objectForKey(inverse); previous && previous.get() != this)
                previous->setToOneRaw(relationship, {});
            object->setToOneRaw(inverse, m_id);
        }
    }
    setToOneRaw(relationship, newID);
}

void ManagedObject::addObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship)
{
    const RelationshipDescription* description = m_entity->relationship(relationship);
    if (!description || !description->toMany || !object) {
        qCWarning(lcStore) << "Error: entity" << m_entity->name << "has no to-many relationship" << relationship;
        return;
    }
    object->setObjectForKey(shared_from_this(), description->inverseName);
}

void ManagedObject::removeObjectForKey(const std::shared_ptr<ManagedObject>& object, const QString& relationship)
{
    const RelationshipDescription* description = m_entity->relationship(relationship);
    if (!description || !description->toMany || !object)
        return;
    if (object->m_toOne.value(description->inverseName) == m_id)
        object->setObjectForKey(nullptr, description->inverseName);
}

ObjectSnapshot ManagedObject::snapshot() const
{
    return ObjectSnapshot { m_id, m_values, m_toOne, m_toMany };
}

void ManagedObject::takeSnapshot(const ObjectSnapshot& snapshot)
{
    m_values = snapshot.attributes;
    m_toOne = snapshot.toOne;
    m_toMany = snapshot.toMany;
}

void ManagedObject::markChanged(const QString& key)
{
    if (!m_inserted)
        m_changedKeys.insert(key);
    if (m_context)
        m_context->objectDidChange(*this);
}

void ManagedObject::setToOneRaw(const QString& key, const ObjectID& id)
{
    if (id.isNull())
        m_toOne.remove(key);
    else
        m_toOne.insert(key, id);
    markChanged(key);
}

void ManagedObject::addToManyRaw(const QString& key, const ObjectID& id)
{
    QList<ObjectID>& members = m_toMany[key];
    if (!members.contains(id))
        members.append(id);
    markChanged(key);
}

void ManagedObject::removeToManyRaw(const QString& key, const ObjectID& id)
{
    m_toMany[key].removeAll(id);
    markChanged(key);
}

} // namespace sv
