#include <LiveTraffic/TARNQuadTreeManager.h>

#include <LiveTraffic/LiveTrafficLogging.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeBulk.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <DataManagers/TARNFlightDataManager.h>

#include <Platform/Foundation/NotificationCenter.h>

#include <algorithm>
#include <array>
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

QuadTreeBox boxFor(const sv::MapRect& rect)
{
    return { rect.origin.x, rect.origin.y, rect.size.width, rect.size.height };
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

// Where a route starts and where it ends.
struct RouteEnds {
    QString from;
    QString to;
};

// None for a route that names fewer than two airports.
std::optional<RouteEnds> routeEndsOf(const QString& route)
{
    QStringList codes;
    for (const QString& piece : TARNFlightDataManager::routePieces(route)) {
        if (const QString code = piece.trimmed(); !code.isEmpty())
            codes << code;
    }
    if (codes.size() < 2)
        return std::nullopt;
    return RouteEnds { codes.constFirst(), codes.constLast() };
}

// Whether an aircraft's route may be the flight's; a code the aircraft's route gives for an
// airport it does not know rules nothing out.
bool endsMeet(const RouteEnds& aircraft, const RouteEnds& flight)
{
    const auto same = [](const QString& code, const QString& flown) {
        return TARNFlightDataManager::isUnknownAirportCode(code) || TARNAirport::codesNameOneAirport(code, flown);
    };
    return same(aircraft.from, flight.from) && same(aircraft.to, flight.to);
}

} // namespace

QuadTreeBox TARNQuadTreeManager::indexBoxFor(const TARNAnnotation& marker)
{
    const sv::MapPoint point = marker.mapPoint();
    if (marker.isPlane()) {
        const auto& plane = static_cast<const TARNPlane&>(marker);
        if (plane.isPlaybackRepresentation()) {
            const sv::MapPoint target = plane.playbackTargetMapPoint();
            return { std::min(point.x, target.x), std::min(point.y, target.y), std::abs(point.x - target.x),
                std::abs(point.y - target.y) };
        }
    }
    return { point.x, point.y, 0, 0 };
}

TARNQuadTreeManager& TARNQuadTreeManager::sharedInstance()
{
    static auto* manager = new TARNQuadTreeManager(TARNLiveTrafficContext::shared());
    return *manager;
}

TARNQuadTreeManager::TARNQuadTreeManager(const TARNLiveTrafficContext& context)
    : m_context(context)
    , m_treeQueue("com.tarnwick.quadTree.treeQueue")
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
        // `batch` is released after the index is updated: the old tree never points at a
        // marker that only it keeps.
        takeUpBatch(batch.get(), {}, handler);
    });
}

void TARNQuadTreeManager::applyBatchNow(const TARNMarkerBatch& batch, const std::vector<TARNAnnotation*>& inPlace,
    const std::function<void()>& handler, TARNAircraftIndexPlaces* places)
{
    Q_ASSERT(m_collectionQueue.isCurrent());
    takeUpBatch(&batch, inPlace, handler, places);
}

void TARNQuadTreeManager::takeUpBatch(const TARNMarkerBatch* batch, const std::vector<TARNAnnotation*>& inPlace,
    const std::function<void()>& handler, TARNAircraftIndexPlaces* places)
{
    // Traffic built before a switch of what the map shows (a live reply taken up as a replay
    // began, a replay's snapshot as it ended) would put that traffic back on the map the switch
    // emptied, until the new traffic's first batch. Aircraft the caller updated in place stay
    // where the index has them: every switch empties the collection.
    if (batch && batch->epoch && batch->epoch != m_context.trafficEpoch()) {
        qCDebug(lcLiveTraffic) << "Dropping a batch of an ended traffic epoch";
        return;
    }
    std::vector<Change> changes;
    // Markers that a newer one replaced under their identifier: kept alive until the index
    // has let go of them.
    std::vector<TARNAnnotationPtr> replaced;
    if (batch) {
        changes.reserve(batch->add.size() + inPlace.size() + batch->update.size() + batch->remove.size());
        applyBatch(*batch, inPlace, changes, replaced);
    }
    // Also with nothing in the collection: whoever waits for the batch (a live reply that
    // brought no aircraft after playback emptied the map) must still hear of it.
    if (!batch || !updateTree(changes)) {
        // The places were worked out before the batch: a marker it replaced or updated (not
        // the caller's rows) may be among them as it was. Rare; the rebuild then visits.
        const bool placesHold = places && batch && replaced.empty() && batch->update.empty();
        generateTreeWithObjectCollection(
            m_objectCollection, changes, placesHold ? places : nullptr, placesHold ? &batch->add : nullptr);
    }
    if (handler)
        handler();
    postOnMain(kNeedsRedrawNotification);
}

namespace {

// Which aircraft class wins when one hex address is stored in several: the seasonal class,
// then the FAA class, then the plain one (airports: 0).
int aircraftRank(const TARNAnnotation& marker)
{
    if (!marker.isPlane())
        return 0;
    switch (marker.markerKind()) {
    case TARNMarkerKind::santaPlane:
        return 3;
    case TARNMarkerKind::faaPlane:
        return 2;
    default:
        return 1;
    }
}

// Readers take copies of the collection and its class dictionaries on the collection queue,
// read them on their own threads and let them go there. Qt writes into a container in place
// once its count says that nobody else holds it, but reads that count with a relaxed load,
// which does not order the readers' last reads before the write. Taking and dropping a
// reference of our own does: the increment reads the count their releasing decrements wrote,
// and acquires what they did before. Called before the queue writes to the collection.
void synchronizeWithReleasedCopies(const TARNMarkerCollection& live)
{
    const TARNMarkerCollection collection = live;
    for (const TARNMarkerDictionary& markers : collection) {
        const TARNMarkerDictionary held = markers;
        (void)held;
    }
}

// The aircraft classes, the one whose marker wins an address first.
const std::array<QString, 3> kAircraftClasses { markerClassName(TARNMarkerKind::santaPlane),
    markerClassName(TARNMarkerKind::faaPlane), markerClassName(TARNMarkerKind::plane) };

bool isAircraftClass(const QString& name)
{
    return aircraftClassNames().contains(name);
}

bool sameBox(const QuadTreeBox& a, const QuadTreeBox& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

void TARNQuadTreeManager::indexAircraft(TARNAnnotation* marker, const QString& identifier)
{
    TARNAnnotation* current = m_aircraftByHex.find(identifier);
    if (current != marker && (!current || aircraftRank(*marker) >= aircraftRank(*current)))
        m_aircraftByHex.insert(identifier, marker);
}

void TARNQuadTreeManager::unindexAircraft(TARNAnnotation* marker, const QString& identifier)
{
    if (m_aircraftByHex.find(identifier) != marker)
        return;
    for (const QString& name : kAircraftClasses) {
        auto classEntry = m_objectCollection.constFind(name);
        if (classEntry == m_objectCollection.cend())
            continue;
        auto it = classEntry->constFind(identifier);
        if (it != classEntry->cend()) {
            m_aircraftByHex.insert(identifier, it.value().get());
            return;
        }
    }
    m_aircraftByHex.remove(identifier);
}

size_t TARNQuadTreeManager::storedAircraftCount() const
{
    qsizetype stored = 0;
    for (const QString& name : kAircraftClasses)
        stored += m_objectCollection.value(name).size();
    return size_t(stored);
}

void TARNQuadTreeManager::forEachAircraft(
    const std::function<void(TARNAnnotation*)>& block, size_t readFrom, size_t readBytes) const
{
    if (readBytes)
        m_aircraftByHex.forEach(block, readBytes, readFrom);
    else
        m_aircraftByHex.forEach(block, sizeof(TARNPlane));
    // An address stored in two aircraft classes (rare) hides the lower class's marker from the
    // hex index: visit those too.
    if (storedAircraftCount() == m_aircraftByHex.size())
        return;
    for (const QString& name : kAircraftClasses) {
        auto classEntry = m_objectCollection.constFind(name);
        if (classEntry == m_objectCollection.cend())
            continue;
        for (auto it = classEntry->cbegin(); it != classEntry->cend(); ++it) {
            if (m_aircraftByHex.find(it.key()) != it.value().get())
                block(it.value().get());
        }
    }
}

void TARNQuadTreeManager::applyBatch(const TARNMarkerBatch& batch, const std::vector<TARNAnnotation*>& inPlace,
    std::vector<Change>& changes, std::vector<TARNAnnotationPtr>& replaced)
{
    synchronizeWithReleasedCopies(m_objectCollection);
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
        if (!marker->isPlane())
            m_otherClassEntriesValid = false;
        const QString identifier = marker->uniqueID();
        if (identifier.isNull())
            return;
        TARNMarkerDictionary* markers = dictionaryFor(marker->className());
        auto stored = markers->find(identifier);
        if (stored == markers->end()) {
            markers->insert(identifier, marker);
        } else if (stored.value() != marker) {
            stored.value()->setInCollection(false);
            replaced.push_back(stored.value());
            changes.push_back({ stored.value().get(), false });
            stored.value() = marker;
        }
        marker->setInCollection(true);
        if (marker->isPlane())
            indexAircraft(marker.get(), identifier);
        changes.push_back({ marker.get(), true });
    };
    for (const TARNAnnotationPtr& marker : batch.add)
        store(marker);
    // Markers updated in place are stored already (the caller found them in the collection):
    // listed without a visit to each.
    for (TARNAnnotation* marker : inPlace) {
        Q_ASSERT(marker->inCollection());
        changes.push_back({ marker, true });
    }
    for (const TARNAnnotationPtr& marker : batch.update) {
        if (marker && !marker->isPlane())
            m_otherClassEntriesValid = false;
        // A marker updated in place is usually stored already.
        if (marker && marker->inCollection()) {
            changes.push_back({ marker.get(), true });
            continue;
        }
        store(marker);
    }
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
        if (!marker->isPlane())
            m_otherClassEntriesValid = false;
        classEntry->erase(stored);
        marker->setInCollection(false);
        if (marker->isPlane())
            unindexAircraft(marker.get(), identifier);
        changes.push_back({ marker.get(), false });
    }
}

bool TARNQuadTreeManager::updateTree(const std::vector<Change>& changes)
{
    // Playback's extent-mode index and a new filter are rebuilt in one pass, and so is an
    // index whose nodes (never merged when markers leave them) have grown well past what a
    // fresh one would hold. So is a batch that moves much of the collection (a full poll):
    // a fresh tree keeps each leaf's items side by side for the renderer's queries.
    if (!m_tree || m_tree.extentMode() || m_context.playbackActive() || filterPredicate() != m_treePredicate
        || m_tree.nodeCount() > 2 * m_nodesAfterRebuild + 64 || changes.size() > std::max<size_t>(256, m_treeItems / 4))
        return false;

    // What each listed marker needs is worked out first, off the tree queue: this queue is the
    // only writer of the tree, so reading it here is safe. The tree queue is then held only
    // for the writes, which the renderer's queries must not see half done.
    enum class Action : uint8_t { None, Move, Insert, Remove };
    struct Step {
        TARNAnnotation* marker;
        QuadTreeItem* item;
        QuadTreeBox box;
        Action action;
    };
    std::vector<Step> steps;
    steps.reserve(changes.size());
    const TARNFilterPredicate* predicate = m_treePredicate.get();
    int64_t planes = m_totalPlanes.load(std::memory_order_relaxed);
    bool membershipChanged = false;
    // Each marker's index item lies elsewhere on the heap: fetched a few changes ahead.
    constexpr size_t kItemsAhead = 8;
    auto prefetchItemOf = [&](size_t i) {
        if (i < changes.size()) {
            if (const QuadTreeItem* item = changes[i].marker->indexItem(m_treeNumber))
                __builtin_prefetch(item);
        }
    };
    for (size_t i = 0; i < kItemsAhead; ++i)
        prefetchItemOf(i);
    for (size_t i = 0; i < changes.size(); ++i) {
        prefetchItemOf(i + kItemsAhead);
        const Change& change = changes[i];
        TARNAnnotation* marker = change.marker;
        const bool passes = change.stored && (!predicate || !marker->isPlane() || (*predicate)(*marker));
        if (passes != marker->passesFilter()) {
            membershipChanged = true;
            if (marker->isPlane())
                planes += passes ? 1 : -1;
            marker->setPassesFilter(passes);
        }
        QuadTreeItem* item = marker->indexItem(m_treeNumber);
        if (!passes) {
            if (item)
                steps.push_back({ marker, item, {}, Action::Remove });
            continue;
        }
        const QuadTreeBox box = indexBoxFor(*marker);
        if (!item) {
            steps.push_back({ marker, nullptr, box, Action::Insert });
        } else if (!sameBox(item->box, box)) {
            // Whether it stays in its leaf is seen under the tree queue: an earlier step of the
            // batch may split that leaf.
            steps.push_back({ marker, item, box, Action::Move });
        }
    }

    if (!steps.empty()) {
        m_treeQueue.barrierSync([&] {
            QuadTree& tree = m_tree;
            for (const Step& step : steps) {
                switch (step.action) {
                case Action::Move:
                case Action::Insert: {
                    // An earlier step of this batch may have placed the marker already.
                    QuadTreeItem* item = step.marker->indexItem(m_treeNumber);
                    if (item) {
                        item = tree.moveItem(item, step.box);
                        if (!item)
                            --m_treeItems;
                    } else {
                        item = tree.insert(step.box, step.marker);
                        if (item)
                            ++m_treeItems;
                    }
                    step.marker->setIndexItem(item, m_treeNumber);
                    break;
                }
                case Action::Remove:
                    if (QuadTreeItem* item = step.marker->indexItem(m_treeNumber)) {
                        tree.removeItem(item);
                        --m_treeItems;
                        step.marker->setIndexItem(nullptr, m_treeNumber);
                    }
                    break;
                case Action::None:
                    break;
                }
            }
        });
    }
    m_totalPlanes.store(uint32_t(std::max<int64_t>(planes, 0)), std::memory_order_relaxed);
    if (membershipChanged)
        m_partialFilteredValid = false;
    postOnMain(kDidUpdateNotification);
    return true;
}

bool TARNQuadTreeManager::placesCoverEveryAircraft(const TARNAircraftIndexPlaces& places,
    const std::vector<TARNAnnotationPtr>& added, const TARNFilterPredicate* predicate) const
{
    if (places.predicate.get() != predicate)
        return false;
    // The places are distinct aircraft of the collection, and the additions are new markers:
    // the counts agreeing means that together they are every aircraft stored.
    size_t covered = places.passing.size() + places.failing.size();
    for (const TARNAnnotationPtr& marker : added)
        covered += marker && marker->isPlane() && marker->inCollection() ? 1 : 0;
    return covered == storedAircraftCount();
}

void TARNQuadTreeManager::generateTreeWithObjectCollection(const TARNMarkerCollection& collection,
    const std::vector<Change>& changes, TARNAircraftIndexPlaces* places, const std::vector<TARNAnnotationPtr>* added)
{
    const bool extent = m_context.playbackActive();
    const sv::MapRect world = sv::mapRectWorld();
    QuadTree tree(boxFor(world), extent, kTreeMaxDepth, kTreeCapacity);
    if (!tree)
        qCWarning(lcLiveTraffic) << "Unable to allocate the marker index; region queries answer nothing";

    // Markers that left the collection hold no place in any index.
    for (const Change& change : changes) {
        if (!change.stored) {
            change.marker->setIndexItem(nullptr, 0);
            change.marker->setPassesFilter(false);
        }
    }

    const std::shared_ptr<const TARNFilterPredicate> predicate = filterPredicate();
    const uint32_t number = m_treeNumber + 1;
    uint32_t planes = 0;
    size_t items = 0;
    // Point mode is filled in one pass over a flat array of the markers that pass; playback's
    // extent mode one marker at a time.
    std::vector<QuadTreeBulkEntry> entries;
    if (tree && !extent)
        entries.reserve(m_treeItems + 64);
    const auto take = [&](TARNAnnotation* marker) {
        const bool passes = !predicate || !marker->isPlane() || (*predicate)(*marker);
        marker->setPassesFilter(passes);
        QuadTreeItem* item = nullptr;
        if (passes) {
            if (marker->isPlane())
                ++planes;
            if (tree && !extent) {
                entries.push_back({ indexBoxFor(*marker), marker, nullptr });
                return;
            }
            if (tree)
                item = tree.insert(indexBoxFor(*marker), marker);
            if (item)
                ++items;
        }
        marker->setIndexItem(item, number);
    };
    // The aircraft, most of the collection, are visited through the hex index's flat table,
    // which holds each marker's address beside its key: the markers are fetched ahead without
    // first walking the class dictionaries. The other classes go by their dictionaries.
    const bool byHex = &collection == &m_objectCollection;
    // The places a full reply's rows worked out stand for the aircraft they cover; only the
    // batch's additions are visited.
    const bool fromPlaces
        = byHex && tree && !extent && places && added && placesCoverEveryAircraft(*places, *added, predicate.get());
    if (fromPlaces) {
        entries = std::move(places->passing);
        entries.reserve(entries.size() + added->size() + 64);
        planes += uint32_t(entries.size());
        for (TARNAnnotation* marker : places->failing) {
            marker->setPassesFilter(false);
            marker->setIndexItem(nullptr, number);
        }
        for (const TARNAnnotationPtr& marker : *added) {
            if (marker && marker->isPlane() && marker->inCollection())
                take(marker.get());
        }
    } else if (byHex) {
        forEachAircraft(take);
    }
    // The other classes (the airports) rarely change: their entries are kept from the last
    // point-mode rebuild until a batch adds, updates or removes one of them.
    const bool keepsOthers = byHex && tree && !extent;
    size_t otherMarkers = 0;
    if (keepsOthers && m_otherClassEntriesValid) {
        for (auto classEntry = collection.cbegin(); classEntry != collection.cend(); ++classEntry)
            otherMarkers += isAircraftClass(classEntry.key()) ? 0 : size_t(classEntry->size());
    }
    if (keepsOthers && m_otherClassEntriesValid && otherMarkers == m_otherClassEntries.size()) {
        entries.insert(entries.end(), m_otherClassEntries.cbegin(), m_otherClassEntries.cend());
    } else {
        const size_t firstOther = entries.size();
        // Kept only when the filter has no say over them: none is an aircraft.
        bool noAircraft = true;
        for (auto classEntry = collection.cbegin(); classEntry != collection.cend(); ++classEntry) {
            if (byHex && isAircraftClass(classEntry.key()))
                continue;
            const TARNMarkerDictionary& markers = classEntry.value();
            // Markers lie spread over the heap: each is fetched a few markers ahead of its turn.
            constexpr int kAhead = 8;
            auto ahead = markers.cbegin();
            for (int k = 0; k < kAhead && ahead != markers.cend(); ++k, ++ahead)
                prefetchMarker(ahead.value().get(), sizeof(TARNPlane));
            for (const TARNAnnotationPtr& entry : markers) {
                if (ahead != markers.cend()) {
                    prefetchMarker(ahead.value().get(), sizeof(TARNPlane));
                    ++ahead;
                }
                noAircraft = noAircraft && !entry->isPlane();
                take(entry.get());
            }
        }
        m_otherClassEntriesValid = keepsOthers && noAircraft;
        if (m_otherClassEntriesValid)
            m_otherClassEntries.assign(entries.cbegin() + std::ptrdiff_t(firstOther), entries.cend());
        else
            m_otherClassEntries = {};
    }
    if (!entries.empty()) {
        tree.bulkInsert(entries.data(), entries.data() + entries.size());
        // The markers lie spread over the heap: each marker written is fetched a few entries ahead.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < kAhead && i < entries.size(); ++i)
            entries[i].payload->prefetchIndexPlace();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + kAhead < entries.size())
                entries[i + kAhead].payload->prefetchIndexPlace();
            const QuadTreeBulkEntry& entry = entries[i];
            entry.payload->setIndexItem(entry.item, number);
            // Places from the rows were tested there; the marker learns the result here.
            entry.payload->setPassesFilter(true);
            if (entry.item)
                ++items;
        }
    }

    m_totalPlanes.store(planes, std::memory_order_relaxed);
    m_treeQueue.barrierSync([&] {
        m_tree.swap(tree);
        m_treeIsExtent.store(extent, std::memory_order_release);
    });
    tree.reset(); // the old tree, freed outside the tree queue: nothing else refers to it now
    m_treeNumber = number;
    m_treeItems = items;
    m_nodesAfterRebuild = m_tree.nodeCount();
    m_treePredicate = predicate;
    m_partialFilteredValid = false;
    m_partialFiltered = {};
    if (&collection != &m_objectCollection)
        m_objectCollection = collection;
    postOnMain(kDidUpdateNotification);
}

TARNMarkerCollection TARNQuadTreeManager::filteredCollection()
{
    // Without a filter every marker passes: the filtered collection is the full one.
    if (!m_treePredicate)
        return m_objectCollection;
    if (!m_partialFilteredValid) {
        m_partialFiltered = {};
        for (auto classEntry = m_objectCollection.cbegin(); classEntry != m_objectCollection.cend(); ++classEntry) {
            qsizetype passing = 0;
            for (const TARNAnnotationPtr& marker : *classEntry)
                passing += marker->passesFilter() ? 1 : 0;
            // A class whose markers all pass is shared from the full collection when asked for.
            if (passing == classEntry->size() || passing == 0)
                continue;
            TARNMarkerDictionary& filteredClass = m_partialFiltered[classEntry.key()];
            filteredClass.reserve(passing);
            for (auto it = classEntry->cbegin(); it != classEntry->cend(); ++it) {
                if (it.value()->passesFilter())
                    filteredClass.insert(it.key(), it.value());
            }
        }
        m_partialFilteredValid = true;
    }
    TARNMarkerCollection filtered;
    for (auto classEntry = m_objectCollection.cbegin(); classEntry != m_objectCollection.cend(); ++classEntry) {
        if (classEntry->isEmpty())
            continue;
        auto partial = m_partialFiltered.constFind(classEntry.key());
        if (partial != m_partialFiltered.cend())
            filtered.insert(classEntry.key(), partial.value());
        else if (classEntry->cbegin().value()->passesFilter())
            filtered.insert(classEntry.key(), classEntry.value());
    }
    return filtered;
}

void TARNQuadTreeManager::removeAllObjects()
{
    m_collectionQueue.barrierSync([this] {
        for (const TARNMarkerDictionary& markers : std::as_const(m_objectCollection)) {
            for (const TARNAnnotationPtr& marker : markers) {
                marker->setIndexItem(nullptr, 0);
                marker->setPassesFilter(false);
                marker->setInCollection(false);
            }
        }
        m_objectCollection = {};
        m_aircraftByHex.clear();
        m_otherClassEntriesValid = false;
        m_otherClassEntries = {};
        m_partialFiltered = {};
        m_partialFilteredValid = false;
        m_totalPlanes.store(0, std::memory_order_relaxed);
        sv::DispatchQueue::main().async([] {
            if (TARNRendererServices* services = TARNRendererServices::shared())
                services->selectAnnotation(nullptr);
        });
        QuadTree old;
        m_treeQueue.barrierSync([&] { m_tree.swap(old); });
        m_treeItems = 0;
    });
    postOnMain(kNeedsRedrawNotification);
}

bool TARNQuadTreeManager::queryTree(
    const sv::MapRect& rect, bool onCollectionQueue, std::vector<TARNAnnotationPtr>& result)
{
    struct Sink {
        std::vector<TARNAnnotationPtr> airports;
        std::vector<TARNAnnotationPtr> others;
    } sink;
    // Room for about as many markers as the last query found: a frame's query does not grow
    // its array step by step.
    static std::atomic<size_t> lastFound { 0 };
    sink.others.reserve(lastFound.load(std::memory_order_relaxed));
    bool answered = true;
    m_treeQueue.sync([&] {
        // An extent-mode query reads each marker's current map point, which rows write on
        // the collection queue: it may only run from there.
        if (m_tree.extentMode() && !onCollectionQueue) {
            answered = false;
            return;
        }
        // Only the head of each marker found is read: its own weak reference and, next to it,
        // the class flag (set when the marker is made, before it is shared).
        m_tree.query(boxFor(rect), [&sink](TARNAnnotation* payload) {
            TARNAnnotationPtr marker = payload->shared_from_this();
            if (marker->isPlane())
                sink.others.push_back(std::move(marker));
            else
                sink.airports.push_back(std::move(marker));
        });
    });
    if (!answered)
        return false;
    lastFound.store(sink.others.size(), std::memory_order_relaxed);
    // Airports are drawn beneath the aircraft: they come first, the last one found first.
    result.insert(
        result.end(), std::make_move_iterator(sink.airports.rbegin()), std::make_move_iterator(sink.airports.rend()));
    result.insert(
        result.end(), std::make_move_iterator(sink.others.begin()), std::make_move_iterator(sink.others.end()));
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

std::vector<TARNAnnotationPtr> TARNQuadTreeManager::fetchObjectsWithClasses(
    const QStringList& classNames, bool filtered)
{
    std::vector<TARNAnnotationPtr> result;
    performWithMarkers([&] {
        const bool everyMarker = !filtered || !m_treePredicate;
        for (const QString& name : classNames) {
            auto classEntry = m_objectCollection.constFind(name);
            if (classEntry == m_objectCollection.cend())
                continue;
            for (const TARNAnnotationPtr& marker : *classEntry) {
                if (everyMarker || marker->passesFilter())
                    result.push_back(marker);
            }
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
    performWithMarkers([&] { copy = filteredCollection(); });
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
    return fetchPlaneAnnotationWithFltNo(fltno, {});
}

std::shared_ptr<TARNPlane> TARNQuadTreeManager::fetchPlaneAnnotationWithFltNo(
    const QString& fltno, const std::function<bool(const TARNPlane&)>& accepts)
{
    return firstAircraftWhere({ [&](const TARNPlane& plane) { return plane.fltno() == fltno; },
                                  [&](const TARNPlane& plane) { return plane.callsign() == fltno; } },
        accepts);
}

std::shared_ptr<TARNPlane> TARNQuadTreeManager::fetchPlaneAnnotationWithIdentity(const TARNAircraftToSelect& aircraft)
{
    std::vector<std::function<bool(const TARNPlane&)>> tests;
    if (!aircraft.adshex.isEmpty())
        tests.emplace_back(
            [&](const TARNPlane& plane) { return plane.adshex().compare(aircraft.adshex, Qt::CaseInsensitive) == 0; });
    if (aircraft.flightId)
        tests.emplace_back([&](const TARNPlane& plane) { return plane.flightId() == aircraft.flightId; });
    if (!aircraft.registration.isEmpty())
        tests.emplace_back([&](const TARNPlane& plane) {
            return plane.reg().compare(aircraft.registration, Qt::CaseInsensitive) == 0;
        });
    const std::optional<RouteEnds> flown = routeEndsOf(aircraft.route);
    if (!aircraft.namesTheAircraftItself() && !aircraft.designator.isEmpty() && flown) {
        // The aircraft of the number that flies the flight's route; else one whose route is not
        // known, which may be flying it. Never one on another route: that is another flight.
        const auto designated = [&](const TARNPlane& plane) {
            return plane.fltno() == aircraft.designator || plane.callsign() == aircraft.designator;
        };
        tests.emplace_back([&, designated](const TARNPlane& plane) {
            if (!designated(plane))
                return false;
            const std::optional<RouteEnds> ends = routeEndsOf(plane.route());
            return ends && endsMeet(*ends, *flown);
        });
        tests.emplace_back(
            [&, designated](const TARNPlane& plane) { return designated(plane) && !routeEndsOf(plane.route()); });
    }
    return firstAircraftWhere(tests, {});
}

std::shared_ptr<TARNPlane> TARNQuadTreeManager::firstAircraftWhere(
    const std::vector<std::function<bool(const TARNPlane&)>>& tests,
    const std::function<bool(const TARNPlane&)>& accepts)
{
    std::shared_ptr<TARNPlane> found;
    performWithMarkers([&] {
        for (const auto& test : tests) {
            for (const TARNMarkerDictionary& markers : std::as_const(m_objectCollection)) {
                for (const TARNAnnotationPtr& marker : markers) {
                    if (!marker->isPlane())
                        continue;
                    const auto& plane = static_cast<const TARNPlane&>(*marker);
                    if (test(plane) && (!accepts || accepts(plane))) {
                        found = std::static_pointer_cast<TARNPlane>(marker);
                        return;
                    }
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
