#pragma once

// The filter engine: fetches the stored filters, turns the active ones into the one predicate
// the marker collection applies when it rebuilds its index (airports always pass), counts the
// aircraft one filter matches, and draws the filter button's image with its badge.
//
// Threads: everything but counting runs on the GUI thread, where the main store context lives.
// The predicate may be read from any thread; it is replaced whole, never changed.

#include <ViewControllers/FilterView/TARNPlanePredicate.h>

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TARNFilter;
class TARNQuadTreeManager;

namespace sv {
class ManagedObjectContext;
}

class TARNFilterDataManager {
public:
    using ContextProvider = std::function<sv::ManagedObjectContext*()>;
    using Filters = std::vector<std::shared_ptr<TARNFilter>>;

    // Made on first use over the application's store and marker collection; its first recache
    // is queued on the main queue, so the stored active filters apply shortly after.
    static TARNFilterDataManager& sharedInstance();

    // An engine over the main context `context` gives (none: no store) feeding `quadTree`.
    TARNFilterDataManager(ContextProvider context, TARNQuadTreeManager& quadTree);
    // Waits for counts still running off the GUI thread: they read the marker collection
    // this engine was given, which may go with it.
    ~TARNFilterDataManager();
    TARNFilterDataManager(const TARNFilterDataManager&) = delete;
    TARNFilterDataManager& operator=(const TARNFilterDataManager&) = delete;

    // The main store context the filters live in; none without a store.
    [[nodiscard]] sv::ManagedObjectContext* managedObjectContext() const { return m_context ? m_context() : nullptr; }

    // All filters (or the active ones) by sort order, then name; none when there is no store
    // or the fetch failed.
    [[nodiscard]] std::optional<Filters> filtersIncludingInactive(bool includeInactive) const;
    // The filter's own test; null when it has no condition.
    [[nodiscard]] static TARNPlanePredicatePtr predicateForFilter(const TARNFilter& filter);

    // Recomputes the predicate from the active filters and has the marker collection rebuild
    // its index with it. A failed fetch keeps the last predicate: showing every aircraft
    // while filters are on would be the wrong answer.
    void recacheFilters();
    // The number of aircraft (of the whole collection, passing or not) the filter matches,
    // counted off the GUI thread; `callback` runs once, on the main queue.
    void calculateNumberOfPlanes(const TARNFilter& filter, std::function<void(int)> callback);
    // The same, synchronously on the calling thread (not the collection queue).
    [[nodiscard]] int numberOfPlanesMatching(const TARNPlanePredicatePtr& predicate) const;

    // The filter button's image with the number of active filters as its badge; the bare
    // template image when none is active.
    [[nodiscard]] QImage filterIconWithBadge() const;
    [[nodiscard]] static QImage filterIconWithBadgeValue(const QString& value);

    // Null when no filter is active (every aircraft passes).
    [[nodiscard]] TARNPlanePredicatePtr predicate() const;

    static constexpr double kAltitudeScale = 60000.0;
    static constexpr double kSpeedScale = 700.0;

private:
    void setPredicate(TARNPlanePredicatePtr predicate);

    ContextProvider m_context;
    TARNQuadTreeManager& m_quadTree;
    mutable std::mutex m_predicateMutex;
    TARNPlanePredicatePtr m_predicate;
    std::mutex m_countsMutex;
    std::condition_variable m_countsDone;
    int m_countsRunning = 0;
};
