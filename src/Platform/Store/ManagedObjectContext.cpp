#include <Platform/Store/ManagedObjectContext.h>

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>
#include <Platform/Store/PersistentStoreCoordinator.h>
#include <Platform/Store/StoreLogging.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QStringList>

#include <algorithm>

namespace sv {

const QString ManagedObjectContext::didSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");
const QString ManagedObjectContext::objectsDidChangeNotification
    = QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_type(type)
{
    if (type == ConcurrencyType::PrivateQueue)
        m_queue = std::make_unique<DispatchQueue>("net.skyvane.store.context");
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Blocks still queued hold this context: let them finish before it goes.
    if (m_queue && !m_queue->isCurrent())
        m_queue->sync([] {});
    for (const auto& object : std::as_const(m_registered))
        object->m_context = nullptr;
    for (const auto& object : std::as_const(m_deleted))
        object->m_context = nullptr;
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    m_coordinator = std::move(coordinator);
    m_parent = nullptr;
}

void ManagedObjectContext::setParentContext(ManagedObjectContext* parent)
{
    m_parent = parent;
    m_coordinator.reset();
}

PersistentStoreCoordinator* ManagedObjectContext::rootCoordinator() const
{
    const ManagedObjectContext* context = this;
    while (context->m_parent)
        context = context->m_parent;
    return context->m_coordinator.get();
}

void ManagedObjectContext::perform(std::function<void()> block)
{
    if (m_queue)
        m_queue->async(std::move(block));
    else
        DispatchQueue::main().async(std::move(block));
}

void ManagedObjectContext::performAndWait(const std::function<void()>& block)
{
    if (m_queue) {
        if (m_queue->isCurrent())
            block();
        else
            m_queue->sync(block);
        return;
    }
    if (isMainThread())
        block();
    else
        DispatchQueue::main().sync(block);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName)
{
    PersistentStoreCoordinator* coordinator = rootCoordinator();
    const EntityDescription* entity = coordinator ? coordinator->model().entity(entityName) : nullptr;
    if (!entity) {
        qCWarning(lcStore) << "Error: cannot insert an object of the unknown entity" << entityName;
        return nullptr;
    }
    std::shared_ptr<ManagedObject> object
        = entity->makeObject ? entity->makeObject() : std::make_shared<ManagedObject>();
    object->m_entity = entity;
    object->m_id = ObjectID { entityName, coordinator->allocatePrimaryKey(entityName) };
    object->m_context = this;
    object->m_inserted = true;
    for (const auto& attribute : entity->attributes)
        object->m_values.insert(attribute.name, coerced(attribute.defaultValue, attribute.type));
    m_registered.insert(object->m_id, object);
    m_inserted.insert(object->m_id);
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object)
{
    if (!object || object->m_context != this || object->m_deleted)
        return;
    object->m_deleted = true;
    cascadeDelete(*object);
    const ObjectID id = object->m_id;
    m_registered.remove(id);
    m_updated.remove(id);
    if (m_inserted.remove(id)) {
        // Never reached the parent: it simply goes.
        object->m_context = nullptr;
        return;
    }
    m_deleted.insert(id, object);
}

void ManagedObjectContext::cascadeDelete(ManagedObject& object)
{
    for (const auto& relationship : object.entity().relationships) {
        if (relationship.toMany) {
            for (const auto& member : object.objectsForKey(relationship.name)) {
                if (relationship.deleteRule == DeleteRule::Cascade)
                    deleteObject(member);
                else if (!member->m_deleted)
                    member->setObjectForKey(nullptr, relationship.inverseName);
            }
        } else if (auto target = object.objectForKey(relationship.name)) {
            if (relationship.deleteRule == DeleteRule::Cascade) {
                deleteObject(target);
            } else if (!target->m_deleted) {
                if (target->entity().relationship(relationship.inverseName)->toMany)
                    target->removeToManyRaw(relationship.inverseName, object.m_id);
                else
                    target->setToOneRaw(relationship.inverseName, {});
            }
        }
    }
}

void ManagedObjectContext::objectDidChange(ManagedObject& object)
{
    if (!object.m_inserted && !object.m_deleted)
        m_updated.insert(object.m_id);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::materialize(const ObjectSnapshot& snapshot)
{
    const EntityDescription* entity = rootCoordinator()->model().entity(snapshot.id.entityName);
    std::shared_ptr<ManagedObject> object
        = entity->makeObject ? entity->makeObject() : std::make_shared<ManagedObject>();
    object->m_entity = entity;
    object->m_id = snapshot.id;
    object->m_context = this;
    object->takeSnapshot(snapshot);
    m_registered.insert(snapshot.id, object);
    return object;
}

std::vector<ObjectSnapshot> ManagedObjectContext::parentSnapshots(
    const QString& entityName, std::optional<StoreError>* error)
{
    if (m_parent) {
        std::vector<ObjectSnapshot> snapshots;
        m_parent->performAndWait([&] { snapshots = m_parent->viewOfEntity(entityName, error); });
        return snapshots;
    }
    if (m_coordinator)
        return m_coordinator->snapshotsForEntity(entityName, error);
    return {};
}

std::optional<ObjectSnapshot> ManagedObjectContext::parentSnapshot(const ObjectID& id)
{
    if (m_parent) {
        std::optional<ObjectSnapshot> snapshot;
        m_parent->performAndWait([&] { snapshot = m_parent->viewOfObject(id); });
        return snapshot;
    }
    if (m_coordinator)
        return m_coordinator->snapshotForID(id);
    return std::nullopt;
}

std::vector<ObjectSnapshot> ManagedObjectContext::viewOfEntity(
    const QString& entityName, std::optional<StoreError>* error)
{
    std::vector<ObjectSnapshot> snapshots;
    for (const auto& object : currentObjects(entityName, error))
        snapshots.push_back(object->snapshot());
    return snapshots;
}

std::optional<ObjectSnapshot> ManagedObjectContext::viewOfObject(const ObjectID& id)
{
    if (m_deleted.contains(id))
        return std::nullopt;
    if (auto object = m_registered.value(id))
        return object->snapshot();
    return parentSnapshot(id);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::currentObjects(
    const QString& entityName, std::optional<StoreError>* error)
{
    std::vector<std::shared_ptr<ManagedObject>> objects;
    for (const ObjectSnapshot& snapshot : parentSnapshots(entityName, error)) {
        if (m_deleted.contains(snapshot.id))
            continue;
        if (auto object = m_registered.value(snapshot.id)) {
            // Unchanged objects follow what others have saved since they were read.
            if (!object->hasChanges())
                object->takeSnapshot(snapshot);
            objects.push_back(std::move(object));
        } else {
            objects.push_back(materialize(snapshot));
        }
    }
    QList<ObjectID> inserted(m_inserted.cbegin(), m_inserted.cend());
    std::sort(inserted.begin(), inserted.end(),
        [](const ObjectID& a, const ObjectID& b) { return a.primaryKey < b.primaryKey; });
    for (const ObjectID& id : inserted) {
        if (id.entityName == entityName)
            objects.push_back(m_registered.value(id));
    }
    return objects;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::executeFetchRequest(
    const FetchRequest& request, std::optional<StoreError>* error)
{
    PersistentStoreCoordinator* coordinator = rootCoordinator();
    if (!coordinator || !coordinator->model().entity(request.entityName)) {
        if (error)
            *error = StoreError { QStringLiteral("No entity %1 in the model").arg(request.entityName) };
        return {};
    }
    std::vector<std::shared_ptr<ManagedObject>> objects = currentObjects(request.entityName, error);
    std::erase_if(objects, [&](const auto& object) { return !request.predicate.evaluate(*object); });
    if (!request.sortDescriptors.empty()) {
        std::stable_sort(objects.begin(), objects.end(), [&](const auto& a, const auto& b) {
            for (const SortDescriptor& descriptor : request.sortDescriptors) {
                const int order = compareValues(a->valueForKey(descriptor.key), b->valueForKey(descriptor.key));
                if (order != 0)
                    return descriptor.ascending ? order < 0 : order > 0;
            }
            return false;
        });
    }
    if (request.fetchLimit > 0 && objects.size() > static_cast<size_t>(request.fetchLimit))
        objects.resize(static_cast<size_t>(request.fetchLimit));
    return objects;
}

qsizetype ManagedObjectContext::countForFetchRequest(const FetchRequest& request, std::optional<StoreError>* error)
{
    return static_cast<qsizetype>(executeFetchRequest(request, error).size());
}

std::shared_ptr<ManagedObject> ManagedObjectContext::objectWithID(const ObjectID& id)
{
    if (auto object = m_registered.value(id))
        return object;
    if (m_deleted.contains(id))
        return nullptr;
    if (auto snapshot = parentSnapshot(id))
        return materialize(*snapshot);
    return nullptr;
}

bool ManagedObjectContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

ChangeSet ManagedObjectContext::collectChanges() const
{
    ChangeSet changes;
    for (const ObjectID& id : m_inserted)
        changes.inserted.push_back(m_registered.value(id)->snapshot());
    for (const ObjectID& id : m_updated) {
        const auto object = m_registered.value(id);
        if (object && !object->m_changedKeys.isEmpty())
            changes.updated.push_back({ object->snapshot(), object->m_changedKeys });
    }
    for (auto it = m_deleted.cbegin(); it != m_deleted.cend(); ++it)
        changes.deleted.push_back(it.key());
    std::sort(changes.inserted.begin(), changes.inserted.end(),
        [](const ObjectSnapshot& a, const ObjectSnapshot& b) { return a.id.primaryKey < b.id.primaryKey; });
    return changes;
}

std::optional<StoreError> ManagedObjectContext::save()
{
    if (!hasChanges())
        return std::nullopt;
    const ChangeSet changes = collectChanges();
    if (m_parent) {
        m_parent->performAndWait([&] { m_parent->takeChildChanges(changes); });
    } else if (m_coordinator) {
        if (auto error = m_coordinator->applyChanges(changes))
            return error;
    } else {
        return StoreError { QStringLiteral("The context has neither a store nor a parent") };
    }
    clearChanges();
    postChange(didSaveNotification, changes);
    return std::nullopt;
}

void ManagedObjectContext::clearChanges()
{
    for (const ObjectID& id : std::as_const(m_inserted)) {
        if (auto object = m_registered.value(id))
            object->m_inserted = false;
    }
    for (const ObjectID& id : std::as_const(m_updated)) {
        if (auto object = m_registered.value(id))
            object->m_changedKeys.clear();
    }
    for (const auto& object : std::as_const(m_deleted))
        object->m_context = nullptr;
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

void ManagedObjectContext::takeChildChanges(const ChangeSet& changes)
{
    for (const ObjectSnapshot& state : changes.inserted) {
        auto object = m_registered.value(state.id);
        if (!object) {
            object = materialize(state);
            object->m_inserted = true;
            m_inserted.insert(state.id);
        } else {
            object->takeSnapshot(state);
        }
    }
    for (const ChangeSet::Update& update : changes.updated) {
        auto object = objectWithID(update.state.id);
        if (!object)
            continue;
        const EntityDescription& entity = object->entity();
        for (const QString& key : update.changedKeys) {
            if (entity.attribute(key)) {
                object->m_values.insert(key, update.state.attributes.value(key));
            } else if (const RelationshipDescription* relationship = entity.relationship(key)) {
                if (relationship->toMany) {
                    object->m_toMany.insert(key, update.state.toMany.value(key));
                } else if (update.state.toOne.contains(key)) {
                    object->m_toOne.insert(key, update.state.toOne.value(key));
                } else {
                    object->m_toOne.remove(key);
                }
            }
            if (!object->m_inserted)
                object->m_changedKeys.insert(key);
        }
        if (!object->m_inserted)
            m_updated.insert(object->m_id);
    }
    for (const ObjectID& id : changes.deleted) {
        auto object = objectWithID(id);
        if (!object)
            continue;
        object->m_deleted = true;
        m_registered.remove(id);
        m_updated.remove(id);
        if (m_inserted.remove(id))
            object->m_context = nullptr;
        else
            m_deleted.insert(id, object);
    }
    postChange(objectsDidChangeNotification, changes);
}

void ManagedObjectContext::rollback()
{
    for (const ObjectID& id : std::as_const(m_inserted)) {
        if (auto object = m_registered.take(id))
            object->m_context = nullptr;
    }
    const QSet<ObjectID> updated = m_updated;
    const auto deleted = m_deleted;
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    for (const ObjectID& id : updated) {
        auto object = m_registered.value(id);
        if (!object)
            continue;
        object->m_changedKeys.clear();
        if (auto snapshot = parentSnapshot(id)) {
            object->takeSnapshot(*snapshot);
        } else {
            m_registered.remove(id);
            object->m_context = nullptr;
        }
    }
    for (auto it = deleted.cbegin(); it != deleted.cend(); ++it) {
        const auto& object = it.value();
        if (auto snapshot = parentSnapshot(it.key())) {
            object->m_deleted = false;
            object->m_changedKeys.clear();
            object->takeSnapshot(*snapshot);
            m_registered.insert(it.key(), object);
        } else {
            object->m_context = nullptr;
        }
    }
}

void ManagedObjectContext::reset()
{
    rollback();
    for (const auto& object : std::as_const(m_registered))
        object->m_context = nullptr;
    m_registered.clear();
}

void ManagedObjectContext::postChange(const QString& name, const ChangeSet& changes)
{
    ChangesPayload payload;
    for (const ObjectSnapshot& state : changes.inserted)
        payload.inserted.append(state.id.toString());
    for (const ChangeSet::Update& update : changes.updated)
        payload.updated.append(update.state.id.toString());
    for (const ObjectID& id : changes.deleted)
        payload.deleted.append(id.toString());
    NotificationCenter::defaultCenter().postNotificationName(name, this, payload.toUserInfo());
}

} // namespace sv
