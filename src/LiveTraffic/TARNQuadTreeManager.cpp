#include "TARNQuadTreeManager.h"

#include "LiveTrafficLogging.h"
#include "TARNPlane.h"
#include "TARNPlaneDataManager.h"
#include "TARNRendererServices.h"

#include <Platform/Foundation/NotificationCenter.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kTreeMaxDepth = 16;
constexpr uint32_t kTreeCapacity = 32;

void postOnMain(const char* name)
{
    const QString notification = QString::fromLatin1(name);
    sv::DispatchQueue::main().async(
        [notification] { sv::NotificationCenter::defaultCenter().postNotificationName(notification); });
}

QuadTreeBox indexBoxFor(const TARNAnnotation& marker)
{
    const sv::MapPoint point = marker.mapPoint();
    if (marker.isPlane()) {
        const auto& plane = static_cast<const TARNPlane&>(marker);
        if (plane.isPlaybackRepresentation()) {
            const sv::MapPoint target = plane.playbackTargetMapPoint();
            return {std::min(point.x, target.x), std::min(point.y, target.y), std::abs(point.x - target.x),
                    std::abs(point.y - target.y)};
        }
    }
    return {point.x, point.y, 0, 0};
}

QuadTreeBox boxFor(const sv::MapRect& rect)
{
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// Queues the deselection of a marker that leaves the collection while the map shows it
// selected. The map's selection is compared on the main thread, where it lives.
void deselectOnMainIfSelected(const TARNAnnotationPtr& marker)
{
    sv::DispatchQueue::main().async([marker] {
        TARNRendererServices* services = TARNRendererServices::shared();
        if (services && services->selectedAnnotation() == marker)
            services->selectAnnotation(nullptr);
    });
}

} // namespace

TARNQuadTreeManager& TARNQuadTreeManager::sharedInstance()
{
    static auto* manager = new TARNQuadTreeManager;
    return *manager;
}

TARNQuadTreeManager::TARNQuadTreeManager()
    : m_treeQueue("com.tarnwick.quadTree.treeQueue")
    , m_collectionQueue("com.tarnwick.quadTree.collectionQueue")
{
}

TARNQuadTreeManager::~TARNQuadTreeManager()
{
    // Let queued batches finish before the collections they edit go away.
    m_collectionQueue.sync([] {});
    m_treeQueue.sync([] {});
}

void TARNQuadTreeManager::updateObjects(std::shared_ptr<const TARNMarkerBatch> batch, std::function<void()> handler)
{
    // The collection a batch starts from is the one it finds on the queue when its turn
    // comes, so a batch queued behind another never works from a stale copy.
    m_collectionQueue.barrierAsync([this, batch = std::move(batch), handler = std::move(handler)] {
        if (batch)
            applyBatch(*batch);
        // Also with nothing in the collection: whoever waits for the batch (a live reply that
        // brought no aircraft after playback emptied the map) must still hear of it.
        generateTreeWithObjectCollection(m_objectCollection);
        if (handler)
            handler();
        postOnMain(kNeedsRedrawNotification);
        // `batch` is released after the swap: the old tree never points at a marker that only
        // it keeps.
    });
}

void TARNQuadTreeManager::applyBatch(const TARNMarkerBatch& batch)
{
    // Batches list markers of one class after another: remember the last class's dictionary.
    QString lastClass;
    TARNMarkerDictionary* lastDictionary = nullptr;
    auto dictionaryFor = [&](const QString& name) {
        if (!lastDictionary || (name.constData() != lastClass.constData() && name != lastClass)) {
            lastClass = name;
            lastDictionary = &m_objectCollection[name];
        }
        return lastDictionary;
    };
    auto store = [&](const TARNAnnotationPtr& marker) {
        if (!marker)
            return;
        const QString identifier = marker->uniqueID();
        if (identifier.isNull())
            return;
        TARNMarkerDictionary* markers = dictionaryFor(marker->className());
        // A marker updated in place is stored already; only a newcomer or a replacement is
        // written. The look-up is a const one: the dictionary may share its storage with the
        // filtered collection, and a non-const look-up would copy all of it for nothing.
        auto known = std::as_const(*markers).constFind(identifier);
        if (known != markers->cend() && known.value() == marker)
            return;
        auto stored = markers->find(identifier);
        if (stored == markers->end())
            markers->insert(identifier, marker);
        else if (stored.value() != marker)
            stored.value() = marker;
    };
    for (const TARNAnnotationPtr& marker : batch.add)
        store(marker);
    for (const TARNAnnotationPtr& marker : batch.update)
        store(marker);
    for (const TARNAnnotationPtr& marker : batch.remove) {
        if (!marker)
            continue;
        const QString identifier = marker->uniqueID();
        if (identifier.isNull())
            continue;
        auto classEntry = m_objectCollection.find(marker->className());
        if (classEntry == m_objectCollection.end())
            continue;
        // Only the listed object leaves: a newer marker stored under the same identifier by
        // this batch (the seasonal marker of a full reply) stays.
        auto stored = classEntry->find(identifier);
        if (stored == classEntry->end() || stored.value() != marker)
            continue;
        if (marker->selected())
            deselectOnMainIfSelected(marker);
        classEntry->erase(stored);
    }
}

void TARNQuadTreeManager::generateTreeWithObjectCollection(const TARNMarkerCollection& collection)
{
    const bool extent = TARNPlaneDataManager::sharedInstance().playbackActive();
    const sv::MapRect world = sv::mapRectWorld();
    QuadTreePtr tree(quadTreeCreate(boxFor(world), extent, kTreeMaxDepth, kTreeCapacity));
    if (!tree)
        qCWarning(lcLiveTraffic) << "Unable to allocate the marker index; region queries answer nothing";

    const std::shared_ptr<const TARNFilterPredicate> predicate = filterPredicate();
    TARNMarkerCollection filtered;
    uint32_t planes = 0;
    // The entries of one class that pass the filter. Usually all of them do, and then the
    // filtered class shares the collection's dictionary instead of hashing every entry again.
    std::vector<TARNMarkerDictionary::const_iterator> passed;
    for (auto classEntry = collection.cbegin(); classEntry != collection.cend(); ++classEntry) {
        passed.clear();
        for (auto it = classEntry->cbegin(); it != classEntry->cend(); ++it) {
            TARNAnnotation* marker = it.value().get();
            if (predicate && marker->isPlane() && !(*predicate)(*marker))
                continue;
            if (tree)
                quadTreeInsert(tree.get(), indexBoxFor(*marker), marker);
            if (marker->isPlane())
                ++planes;
            if (predicate)
                passed.push_back(it);
        }
        if (!predicate || passed.empty())
            continue;
        if (qsizetype(passed.size()) == classEntry->size()) {
            filtered.insert(classEntry.key(), classEntry.value());
            continue;
        }
        TARNMarkerDictionary& filteredClass = filtered[classEntry.key()];
        filteredClass.reserve(qsizetype(passed.size()));
        for (const auto& it : passed)
            filteredClass.insert(it.key(), it.value());
    }
    // Without a filter every marker passes: the filtered collection is the full one.
    if (!predicate)
        filtered = collection;

    m_totalPlanes.store(planes, std::memory_order_relaxed);
    m_treeQueue.barrierSync([&] {
        m_tree.swap(tree);
        m_treeIsExtent.store(extent, std::memory_order_release);
    });
    tree.reset(); // the old tree, freed outside the tree queue: nothing else refers to it now
    m_objectCollection = collection;
    m_filteredObjectCollection = std::move(filtered);
    postOnMain(kDidUpdateNotification);
}

void TARNQuadTreeManager::removeAllObjects()
{
    m_collectionQueue.barrierSync([this] {
        m_objectCollection = {};
        m_filteredObjectCollection = {};
        m_totalPlanes.store(0, std::memory_order_relaxed);
        sv::DispatchQueue::main().async([] {
            if (TARNRendererServices* services = TARNRendererServices::shared())
                services->selectAnnotation(nullptr);
        });
        QuadTreePtr old;
        m_treeQueue.barrierSync([&] { m_tree.swap(old); });
    });
    postOnMain(kNeedsRedrawNotification);
}

bool TARNQuadTreeManager::queryTree(const sv::MapRect& rect, bool onCollectionQueue, std::vector<TARNAnnotationPtr>& result)
{
    struct Sink {
        std::vector<TARNAnnotationPtr> airports;
        std::vector<TARNAnnotationPtr> others;
    } sink;
    bool answered = true;
    m_treeQueue.sync([&] {
        // An extent-mode query reads each marker's current map point, which rows write on
        // the collection queue: it may only run from there.
        if (m_tree && m_tree->extentMode && !onCollectionQueue) {
            answered = false;
            return;
        }
        quadTreeQuery(
            m_tree.get(), boxFor(rect),
            [](TARNAnnotation* payload, void* context) {
                auto* s = static_cast<Sink*>(context);
                TARNAnnotationPtr marker = payload->shared_from_this();
                if (payload->isPlane())
                    s->others.push_back(std::move(marker));
                else
                    s->airports.push_back(std::move(marker));
            },
            &sink);
    });
    if (!answered)
        return false;
    // Airports are drawn beneath the aircraft: they come first, the last one found first.
    result.insert(result.end(), std::make_move_iterator(sink.airports.rbegin()),
                  std::make_move_iterator(sink.airports.rend()));
    result.insert(result.end(), std::make_move_iterator(sink.others.begin()), std::make_move_iterator(sink.others.end()));
    return true;
}

std::vector<TARNAnnotationPtr> TARNQuadTreeManager::fetchObjectsWithLatLngBounds(const sv::MapRect& bounds)
{
    // A rect at least as wide as the world (the whole world in view, padded) holds every
    // longitude once: its part past the east edge would hand the same markers out twice.
    const sv::MapRect rect = !sv::mapRectIsNull(bounds) && bounds.width() >= sv::kMapWorldWidth
        ? sv::mapRectMake(0, bounds.minY(), sv::kMapWorldWidth, bounds.height())
        : bounds;
    std::vector<TARNAnnotationPtr> result;
    auto query = [&](bool onCollectionQueue) {
        result.clear();
        if (!queryTree(rect, onCollectionQueue, result))
            return false;
        if (sv::mapRectSpans180thMeridian(rect)) {
            const sv::MapRect remainder = sv::mapRectRemainder(rect);
            if (!sv::mapRectIsNull(remainder) && !queryTree(remainder, onCollectionQueue, result))
                return false;
        }
        return true;
    };
    // Point-mode queries read only the boxes copied into the tree and leave the collection
    // queue free; extent-mode queries (playback) run on it.
    const bool onCollectionQueue = m_collectionQueue.isCurrent();
    if (onCollectionQueue || !m_treeIsExtent.load(std::memory_order_acquire)) {
        if (query(onCollectionQueue))
            return result;
    }
    performWithMarkers([&] { query(true); });
    return result;
}

std::vector<TARNAnnotationPtr> TARNQuadTreeManager::fetchObjectsWithClasses(const QStringList& classNames, bool filtered)
{
    std::vector<TARNAnnotationPtr> result;
    performWithMarkers([&] {
        const TARNMarkerCollection& collection = filtered ? m_filteredObjectCollection : m_objectCollection;
        for (const QString& name : classNames) {
            auto classEntry = collection.constFind(name);
            if (classEntry == collection.cend())
                continue;
            for (const TARNAnnotationPtr& marker : *classEntry)
                result.push_back(marker);
        }
    });
    return result;
}

void TARNQuadTreeManager::iterateAllObjects(const std::function<void(const TARNMarkerCollection&)>& block)
{
    performWithMarkers([&] { block(m_objectCollection); });
}

TARNMarkerCollection TARNQuadTreeManager::fetchAllObjects()
{
    TARNMarkerCollection copy;
    performWithMarkers([&] { copy = m_objectCollection; });
    return copy;
}

TARNMarkerCollection TARNQuadTreeManager::fetchAllFilteredObjects()
{
    TARNMarkerCollection copy;
    performWithMarkers([&] { copy = m_filteredObjectCollection; });
    return copy;
}

TARNAnnotationPtr TARNQuadTreeManager::fetchAnnotationWithIdentifier(const QString& identifier)
{
    TARNAnnotationPtr found;
    performWithMarkers([&] {
        for (const TARNMarkerDictionary& markers : std::as_const(m_objectCollection)) {
            auto it = markers.constFind(identifier);
            if (it != markers.cend()) {
                found = it.value();
                return;
            }
        }
    });
    return found;
}

std::shared_ptr<TARNPlane> TARNQuadTreeManager::fetchPlaneAnnotationWithFltNo(const QString& fltno)
{
    std::shared_ptr<TARNPlane> found;
    performWithMarkers([&] {
        for (const TARNMarkerDictionary& markers : std::as_const(m_objectCollection)) {
            for (const TARNAnnotationPtr& marker : markers) {
                if (marker->isPlane() && static_cast<const TARNPlane&>(*marker).fltno() == fltno) {
                    found = std::static_pointer_cast<TARNPlane>(marker);
                    return;
                }
            }
        }
        for (const TARNMarkerDictionary& markers : std::as_const(m_objectCollection)) {
            for (const TARNAnnotationPtr& marker : markers) {
                if (marker->isPlane() && static_cast<const TARNPlane&>(*marker).callsign() == fltno) {
                    found = std::static_pointer_cast<TARNPlane>(marker);
                    return;
                }
            }
        }
    });
    return found;
}

void TARNQuadTreeManager::performWithMarkers(const std::function<void()>& block)
{
    if (m_collectionQueue.isCurrent())
        block();
    else
        m_collectionQueue.sync(block);
}

void TARNQuadTreeManager::setFilterPredicate(std::shared_ptr<const TARNFilterPredicate> predicate)
{
    std::lock_guard lock(m_predicateMutex);
    m_predicate = std::move(predicate);
}

std::shared_ptr<const TARNFilterPredicate> TARNQuadTreeManager::filterPredicate() const
{
    std::lock_guard lock(m_predicateMutex);
    return m_predicate;
}
