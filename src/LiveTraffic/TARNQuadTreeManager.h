#pragma once

// The one shared collection of markers, by class name and unique identifier, with the quad
// tree that answers region queries. A batch of added, updated and removed markers is the one
// way to change it; after each batch the index and the filtered collection follow it with the
// active filter predicate, and the change is announced. A batch that touches a small part of
// the collection moves only the markers it lists within the index; a larger one, a new filter
// or a change of index mode rebuilds the index in one pass. The filtered collection is put
// together when somebody asks for it, from each marker's last filter result.
//
// In playback (the context's flag, as the data manager keeps it) the index holds each aircraft
// by the box from where it is to where it is going.
//
// Queues: "com.tarnwick.quadTree.collectionQueue" guards both collections and the marker
// fields; it may enter "com.tarnwick.quadTree.treeQueue", which guards the tree, never the
// reverse.

#include <LiveTraffic/TARNAircraftToSelect.h>
#include <LiveTraffic/TARNAnnotation.h>
#include <LiveTraffic/TARNHexIndex.h>
#include <LiveTraffic/TARNQuadTree.h>
#include <LiveTraffic/TARNQuadTreeBulk.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Map/MapGeometry.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class TARNLiveTrafficContext;
class TARNPlane;

using TARNMarkerDictionary = QHash<QString, TARNAnnotationPtr>;
// Class name ("TARNPlane", "TARNFAAPlane", "TARNSantaPlane", "TARNAirport") to markers.
using TARNMarkerCollection = QMap<QString, TARNMarkerDictionary>;

struct TARNMarkerBatch {
    std::vector<TARNAnnotationPtr> add;
    std::vector<TARNAnnotationPtr> update;
    std::vector<TARNAnnotationPtr> remove;
    // The traffic epoch the batch was built in (TARNLiveTrafficContext::trafficEpoch); 0 for
    // markers that stay through every switch (airports).
    uint64_t epoch = 0;
};

// The active filters as one test over an aircraft marker; airports are never tested.
using TARNFilterPredicate = std::function<bool(const TARNAnnotation&)>;

// The index places of every aircraft a full reply keeps, worked out by the caller as it applied
// each row, while the marker was in the cache: its index box and whether `predicate` lets it
// in. An index rebuilt after the batch takes these rather than visiting each marker again. They
// cover every aircraft of the collection apart from the batch's additions, or they are ignored.
struct TARNAircraftIndexPlaces {
    std::shared_ptr<const TARNFilterPredicate> predicate;
    std::vector<QuadTreeBulkEntry> passing; // without items
    std::vector<TARNAnnotation*> failing;
};

class TARNQuadTreeManager {
public:
    static constexpr const char* kDidUpdateNotification = "com.tarnwick.quadTree.didUpdateNotification";
    static constexpr const char* kNeedsRedrawNotification = "com.tarnwick.glMap.needsRedraw";

    // The collection of TARNLiveTrafficContext::shared().
    static TARNQuadTreeManager& sharedInstance();

    explicit TARNQuadTreeManager(const TARNLiveTrafficContext& context);
    ~TARNQuadTreeManager();
    TARNQuadTreeManager(const TARNQuadTreeManager&) = delete;
    TARNQuadTreeManager& operator=(const TARNQuadTreeManager&) = delete;

    // Applies a batch asynchronously on the collection queue, in call order; null asks for a
    // rebuild only. The handler runs on the collection queue after the rebuild. A batch of
    // another traffic epoch than the context's is dropped whole, and its handler does not run.
    void updateObjects(std::shared_ptr<const TARNMarkerBatch> batch, std::function<void()> handler = {});
    // The same for a caller already on the collection queue (inside performWithMarkers): the
    // batch is applied at once, with the effects of updateObjects in the same order. `inPlace`
    // lists markers of the collection whose fields the caller updated where they are stored, as
    // plain pointers: nothing else changes the collection while the caller holds its queue.
    // `places`, when given, may be taken over by an index rebuild.
    void applyBatchNow(const TARNMarkerBatch& batch, const std::vector<TARNAnnotation*>& inPlace,
        const std::function<void()>& handler, TARNAircraftIndexPlaces* places = nullptr);
    // Empties both collections and the index; returns when done. Main thread.
    void removeAllObjects();

    // Markers whose index box meets the rect: airports first, then aircraft; a rect across
    // the 180th meridian also answers the part beyond it.
    [[nodiscard]] std::vector<TARNAnnotationPtr> fetchObjectsWithLatLngBounds(const sv::MapRect& rect);
    [[nodiscard]] std::vector<TARNAnnotationPtr> fetchObjectsWithClasses(const QStringList& classNames, bool filtered);
    // Runs the block with the collection itself, synchronously on the collection queue.
    void iterateAllObjects(const std::function<void(const TARNMarkerCollection&)>& block);
    [[nodiscard]] TARNMarkerCollection fetchAllObjects();
    [[nodiscard]] TARNMarkerCollection fetchAllFilteredObjects();
    [[nodiscard]] TARNAnnotationPtr fetchAnnotationWithIdentifier(const QString& identifier);
    // The first aircraft whose flight number, or failing that whose callsign, is the text.
    [[nodiscard]] std::shared_ptr<TARNPlane> fetchPlaneAnnotationWithFltNo(const QString& fltno);
    // The same among the aircraft `accepts` takes; it reads each one on the collection queue.
    [[nodiscard]] std::shared_ptr<TARNPlane> fetchPlaneAnnotationWithFltNo(
        const QString& fltno, const std::function<bool(const TARNPlane&)>& accepts);
    // The aircraft a past flight's list names: the one with its hex address, else the one flying
    // its flight (by the service's number of it), else the one with its registration; none when
    // none of them is there (never one that merely carries the same flight number). A list that
    // names none of them but the flight's route: the aircraft of the designator on that route,
    // else one of the designator whose route is not known.
    [[nodiscard]] std::shared_ptr<TARNPlane> fetchPlaneAnnotationWithIdentity(const TARNAircraftToSelect& aircraft);
    [[nodiscard]] uint32_t totalPlanes() const { return m_totalPlanes.load(std::memory_order_relaxed); }

    // The aircraft stored under a hex address: the seasonal, then the FAA, then the plain class
    // holding it. Collection queue only (inside iterateAllObjects or performWithMarkers).
    [[nodiscard]] TARNAnnotation* aircraftWithHex(std::string_view hex) const { return m_aircraftByHex.find(hex); }
    // Starts fetching what aircraftWithHex will read for the address. Collection queue only.
    void prefetchAircraftWithHex(std::string_view hex) const { m_aircraftByHex.prefetch(hex); }
    // Every aircraft marker of the collection once, those aircraftWithHex finds first. A block
    // that reads only `readBytes` from `readFrom` of each marker names them, and only those
    // lines are fetched ahead (0: the whole marker). Collection queue only.
    void forEachAircraft(
        const std::function<void(TARNAnnotation*)>& block, size_t readFrom = 0, size_t readBytes = 0) const;

    // Runs the block where marker fields may be read and written: on the collection queue
    // (inline when the caller is already there). Every reader of marker fields off the
    // networking queue goes through here.
    void performWithMarkers(const std::function<void()>& block);

    void setFilterPredicate(std::shared_ptr<const TARNFilterPredicate> predicate);
    [[nodiscard]] std::shared_ptr<const TARNFilterPredicate> filterPredicate() const;
    // Whether the active filters keep the marker off the map: an aircraft of the collection that
    // the last filter pass did not let into the index. The map's selection and the search both
    // judge by this answer, so that neither offers what the other calls hidden. Collection queue
    // only (inside iterateAllObjects or performWithMarkers).
    [[nodiscard]] bool hiddenByFilters(const TARNAnnotation& marker) const
    {
        return m_treePredicate && marker.isPlane() && marker.inCollection() && !marker.passesFilter();
    }
    // Where the index keeps a marker: its map point, or in playback the box from there to its
    // target.
    [[nodiscard]] static QuadTreeBox indexBoxFor(const TARNAnnotation& marker);

    [[nodiscard]] sv::DispatchQueue& treeQueue() { return m_treeQueue; }
    [[nodiscard]] sv::DispatchQueue& collectionQueue() { return m_collectionQueue; }

private:
    // A marker entering (true) or leaving (false) the collection, in the order of the batch.
    struct Change {
        TARNAnnotation* marker;
        bool stored;
    };

    // Applies the batch (null: none) and updates or rebuilds the index, then runs the handler.
    void takeUpBatch(const TARNMarkerBatch* batch, const std::vector<TARNAnnotation*>& inPlace,
        const std::function<void()>& handler, TARNAircraftIndexPlaces* places = nullptr);
    void applyBatch(const TARNMarkerBatch& batch, const std::vector<TARNAnnotation*>& inPlace,
        std::vector<Change>& changes, std::vector<TARNAnnotationPtr>& replaced);
    void indexAircraft(TARNAnnotation* marker, const QString& identifier);
    void unindexAircraft(TARNAnnotation* marker, const QString& identifier);
    // The aircraft markers of every aircraft class, hidden from the hex index or not.
    [[nodiscard]] size_t storedAircraftCount() const;
    // Moves the listed markers within the current index; false when the index must be rebuilt.
    bool updateTree(const std::vector<Change>& changes);
    // `places` (with the batch's additions) stand for the aircraft when they still hold.
    void generateTreeWithObjectCollection(const TARNMarkerCollection& collection, const std::vector<Change>& changes,
        TARNAircraftIndexPlaces* places = nullptr, const std::vector<TARNAnnotationPtr>* added = nullptr);
    // Whether the places and the batch's additions are every aircraft the collection holds,
    // each once, tested with the predicate the index is built with.
    [[nodiscard]] bool placesCoverEveryAircraft(const TARNAircraftIndexPlaces& places,
        const std::vector<TARNAnnotationPtr>& added, const TARNFilterPredicate* predicate) const;
    [[nodiscard]] TARNMarkerCollection filteredCollection();
    // The first aircraft that passes the first of `tests` any aircraft passes, among those
    // `accepts` (when given) takes.
    [[nodiscard]] std::shared_ptr<TARNPlane> firstAircraftWhere(
        const std::vector<std::function<bool(const TARNPlane&)>>& tests,
        const std::function<bool(const TARNPlane&)>& accepts);
    // False, with nothing added, when the tree is in extent mode and the caller is not on the
    // collection queue.
    bool queryTree(const sv::MapRect& rect, bool onCollectionQueue, std::vector<TARNAnnotationPtr>& result);

    const TARNLiveTrafficContext& m_context;
    sv::DispatchQueue m_treeQueue;
    sv::DispatchQueue m_collectionQueue;
    TARNMarkerCollection m_objectCollection;
    TARNHexIndex m_aircraftByHex;
    QuadTree m_tree;
    uint32_t m_treeNumber = 0; // markers' index items belong to the tree of this number
    size_t m_treeItems = 0;
    size_t m_nodesAfterRebuild = 0;
    // The index entries of the markers other than aircraft as the last point-mode rebuild made
    // them, while no batch has touched one since.
    std::vector<QuadTreeBulkEntry> m_otherClassEntries;
    bool m_otherClassEntriesValid = false;
    // The predicate the index was built with, and the filtered classes that lack some markers
    // of the full ones (made on demand, dropped when membership changes).
    std::shared_ptr<const TARNFilterPredicate> m_treePredicate;
    TARNMarkerCollection m_partialFiltered;
    bool m_partialFilteredValid = false;
    std::atomic<bool> m_treeIsExtent { false };
    std::atomic<uint32_t> m_totalPlanes { 0 };
    mutable std::mutex m_predicateMutex;
    std::shared_ptr<const TARNFilterPredicate> m_predicate;
};
