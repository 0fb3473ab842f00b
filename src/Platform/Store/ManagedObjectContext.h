#pragma once

#include <Platform/Store/FetchRequest.h>
#include <Platform/Store/StoreTypes.h>

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sv {

class DispatchQueue;
class ManagedObject;
class PersistentStoreCoordinator;

// A scratch pad of objects over a store or over a parent context.
// The main-queue context belongs to the GUI thread; a private-queue context owns a serial queue
// and is used only inside perform() / performAndWait(). Saving a context whose parent is a
// coordinator writes its changes to the file in one transaction; saving a child context
// pushes its changes into the parent, which must then be saved itself.
class ManagedObjectContext {
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };

    // Posted after a successful save; object: the context; userInfo "inserted", "updated",
    // "deleted": lists of object identifiers as text ("TARNBookmark/3").
    static const QString didSaveNotification;
    // Posted on a context when a child's save has changed its objects; same userInfo.
    static const QString objectsDidChangeNotification;

    // What those notifications carry.
    struct ChangesPayload {
        QVariantList inserted;
        QVariantList updated;
        QVariantList deleted;

        [[nodiscard]] QVariantMap toUserInfo() const
        {
            return { { QStringLiteral("inserted"), inserted }, { QStringLiteral("updated"), updated },
                { QStringLiteral("deleted"), deleted } };
        }
        [[nodiscard]] static ChangesPayload fromUserInfo(const QVariantMap& userInfo)
        {
            return { userInfo.value(QStringLiteral("inserted")).toList(),
                userInfo.value(QStringLiteral("updated")).toList(),
                userInfo.value(QStringLiteral("deleted")).toList() };
        }
    };

    explicit ManagedObjectContext(ConcurrencyType type);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    // Exactly one of the two is set before the context is used. A parent must outlive its children.
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    void setParentContext(ManagedObjectContext* parent);
    [[nodiscard]] ManagedObjectContext* parentContext() const { return m_parent; }
    [[nodiscard]] PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator.get(); }
    [[nodiscard]] ConcurrencyType concurrencyType() const { return m_type; }

    void perform(std::function<void()> block);
    // Runs the block on the context's queue and waits; runs it at once when already there.
    void performAndWait(const std::function<void()>& block);

    // A new object with the entity's defaults, awakened; null for an unknown entity.
    std::shared_ptr<ManagedObject> insertNewObjectForEntityForName(const QString& entityName);
    template <typename T> std::shared_ptr<T> insertNewObject()
    {
        return std::dynamic_pointer_cast<T>(insertNewObjectForEntityForName(T::entityName()));
    }
    // Applies the relationships' delete rules (nullify or cascade).
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    [[nodiscard]] std::vector<std::shared_ptr<ManagedObject>> executeFetchRequest(
        const FetchRequest& request, std::optional<StoreError>* error = nullptr);
    template <typename T> [[nodiscard]] std::vector<std::shared_ptr<T>> fetch(FetchRequest request)
    {
        if (request.entityName.isEmpty())
            request.entityName = T::entityName();
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : executeFetchRequest(request)) {
            if (auto cast = std::dynamic_pointer_cast<T>(object))
                typed.push_back(std::move(cast));
        }
        return typed;
    }
    [[nodiscard]] qsizetype countForFetchRequest(
        const FetchRequest& request, std::optional<StoreError>* error = nullptr);
    // The object as this context sees it; null when it does not exist (any more).
    [[nodiscard]] std::shared_ptr<ManagedObject> objectWithID(const ObjectID& id);

    [[nodiscard]] bool hasChanges() const;
    [[nodiscard]] std::optional<StoreError> save();
    // Forgets every unsaved change.
    void rollback();
    // Forgets unchanged objects so that the next fetch reads them afresh.
    void reset();

private:
    friend class ManagedObject;

    void objectDidChange(ManagedObject& object);
    [[nodiscard]] std::shared_ptr<ManagedObject> materialize(const ObjectSnapshot& snapshot);
    [[nodiscard]] std::vector<ObjectSnapshot> parentSnapshots(
        const QString& entityName, std::optional<StoreError>* error);
    [[nodiscard]] std::optional<ObjectSnapshot> parentSnapshot(const ObjectID& id);
    // This context's view of an entity, for a child: the parent's view with this context's changes.
    [[nodiscard]] std::vector<ObjectSnapshot> viewOfEntity(const QString& entityName, std::optional<StoreError>* error);
    [[nodiscard]] std::optional<ObjectSnapshot> viewOfObject(const ObjectID& id);
    [[nodiscard]] std::vector<std::shared_ptr<ManagedObject>> currentObjects(
        const QString& entityName, std::optional<StoreError>* error);
    [[nodiscard]] ChangeSet collectChanges() const;
    void takeChildChanges(const ChangeSet& changes);
    void clearChanges();
    void cascadeDelete(ManagedObject& object);
    void postChange(const QString& name, const ChangeSet& changes);
    [[nodiscard]] PersistentStoreCoordinator* rootCoordinator() const;

    const ConcurrencyType m_type;
    std::unique_ptr<DispatchQueue> m_queue;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    ManagedObjectContext* m_parent = nullptr;
    QHash<ObjectID, std::shared_ptr<ManagedObject>> m_registered;
    QSet<ObjectID> m_inserted;
    QSet<ObjectID> m_updated;
    QHash<ObjectID, std::shared_ptr<ManagedObject>> m_deleted;
};

} // namespace sv
