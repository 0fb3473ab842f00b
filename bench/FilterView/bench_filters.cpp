// What the user's filters cost: taking up a full poll of 25,000 aircraft with no filter
// against the same with three active filters of five conditions each (altitude, speed,
// sources, an airline and a type or airport term), the bare evaluation of the filters over
// the collection, and counting one filter's matches as the filter list does.
//
// Goals: the filters add under 10% to the apply without them; one filter's count under 5 ms.
// The replies come from the reference service's simulation, each 120 s newer than the last.

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <LiveTraffic/TARNLiveReplyParser.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <LiveTraffic/ReferencePolls.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kAircraft = 25000;
constexpr qint64 kNow = 1765650000;

struct Fixture : ReferencePolls {
    QTemporaryDir storeDir;
    std::unique_ptr<TARNCoreDataManager> store;
    std::unique_ptr<TARNFilterDataManager> engine;
    std::shared_ptr<TARNFilter> countedFilter;
};

void addDetail(
    sv::ManagedObjectContext& context, const std::shared_ptr<TARNFilter>& filter, int kind, const QVariantMap& values)
{
    auto detail = context.insertNewObject<TARNFilterDetail>();
    detail->setFilterDetailType(kind);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        detail->setValueForKey(it.value(), it.key());
    detail->setParentFilter(filter);
}

// Three filters as a user would make them in the editor: both ranges and the sources always,
// then a term or two.
void storeFilters(Fixture& f)
{
    sv::ManagedObjectContext& context = *f.store->managedObjectContext();
    struct Made {
        const char* name;
        float altitude[2];
        float speed[2];
        int sources;
        int kind;
        const char* term;
        int kind2;
        const char* term2;
    };
    const Made made[] = {
        { "Heavies high", { 0.5f, 1.0f }, { 0.0f, 1.0f }, 0x50, 1, "B77", 0, "BAW" },
        { "Lufthansa low", { 0.0f, 0.3f }, { 0.0f, 0.6f }, 0x08, 0, "DLH", 2, "FRA" },
        { "Emergencies", { 0.0f, 1.0f }, { 0.0f, 1.0f }, 0, 3, "7700", 1, "A3" },
    };
    for (const Made& m : made) {
        auto filter = context.insertNewObject<TARNFilter>();
        filter->setFilterName(QString::fromLatin1(m.name));
        filter->setFilterActive(true);
        addDetail(context, filter, 4,
            { { QStringLiteral("filterLowerLimit"), m.altitude[0] },
                { QStringLiteral("filterUpperLimit"), m.altitude[1] } });
        addDetail(context, filter, 5,
            { { QStringLiteral("filterLowerLimit"), m.speed[0] }, { QStringLiteral("filterUpperLimit"), m.speed[1] } });
        addDetail(context, filter, 6, { { QStringLiteral("filterSource"), m.sources } });
        QVariantMap first { { QStringLiteral("filterDetail"), QString::fromLatin1(m.term) } };
        QVariantMap second { { QStringLiteral("filterDetail"), QString::fromLatin1(m.term2) } };
        if (m.kind2 == 2)
            second.insert(QStringLiteral("filterAirportType"), 2);
        addDetail(context, filter, m.kind, first);
        addDetail(context, filter, m.kind2, second);
        if (!f.countedFilter)
            f.countedFilter = filter;
    }
    if (f.store->saveContext())
        qFatal("filters not stored");
}

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        takeReferencePolls(*made, kAircraft, kNow);
        made->store = std::make_unique<TARNCoreDataManager>(made->storeDir.path());
        made->engine = std::make_unique<TARNFilterDataManager>(
            [made] { return made->store->managedObjectContext(); }, TARNQuadTreeManager::sharedInstance());
        storeFilters(*made);
        return made;
    }();
    return *f;
}

double applyFullPoll(TARNLiveReplyParser& parser, const QByteArray& body);

// The collection as a full poll leaves it, for the benchmarks that only read it (also when run
// on their own with --benchmark_filter).
void ensureCollectionFilled(Fixture& f)
{
    if (TARNQuadTreeManager::sharedInstance().totalPlanes() > 0)
        return;
    TARNLiveReplyParser parser;
    applyFullPoll(parser, f.polls[0]);
}

double applyFullPoll(TARNLiveReplyParser& parser, const QByteArray& body)
{
    const auto start = std::chrono::steady_clock::now();
    QString error;
    TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
    if (!reply)
        qFatal("poll did not parse: %s", qPrintable(error));
    TARNPlaneDataManager::sharedInstance().handleLivePlaneUpdateWithData(reply, false, false);
    TARNQuadTreeManager::sharedInstance().collectionQueue().sync([] {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QCoreApplication::processEvents();
    return seconds;
}

std::vector<double> g_without;
std::vector<double> g_with;
std::vector<double> g_evaluate;
std::vector<double> g_count;
int g_passing = 0;
int g_counted = 0;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Alternates polls without and with the filters, so that both meet the same machine.
void BM_ApplyFullPollWithAndWithoutFilters(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    quadTree.setFilterPredicate(nullptr);
    applyFullPoll(parser, f.takeNewerPoll());
    for (auto _ : state) {
        quadTree.setFilterPredicate(nullptr);
        const double without = applyFullPoll(parser, f.takeNewerPoll());
        f.engine->recacheFilters();
        quadTree.collectionQueue().sync([] {});
        QCoreApplication::processEvents();
        const double with = applyFullPoll(parser, f.takeNewerPoll());
        g_without.push_back(without);
        g_with.push_back(with);
        state.SetIterationTime(with);
    }
    g_passing = int(
        quadTree.fetchObjectsWithClasses({ QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane") }, true).size());
}
BENCHMARK(BM_ApplyFullPollWithAndWithoutFilters)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

// The three filters alone over every aircraft of the collection.
void BM_EvaluateThreeFilters(benchmark::State& state)
{
    Fixture& f = fixture();
    ensureCollectionFilled(f);
    f.engine->recacheFilters();
    const TARNPlanePredicatePtr predicate = f.engine->predicate();
    int passing = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        passing = 0;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNMarkerDictionary& markers : collection)
                for (const TARNAnnotationPtr& marker : markers)
                    if (marker->isPlane() && predicate->evaluate(static_cast<const TARNPlane&>(*marker)))
                        ++passing;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_evaluate.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["passing"] = passing;
}
BENCHMARK(BM_EvaluateThreeFilters)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One filter's count, as the list asks for each row: from the call to the main-queue answer.
void BM_CountOneFilter(benchmark::State& state)
{
    Fixture& f = fixture();
    ensureCollectionFilled(f);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The main thread sleeps until the answer arrives, as the list's does, rather than
        // spinning beside the worker that counts.
        QEventLoop wait;
        f.engine->calculateNumberOfPlanes(*f.countedFilter, [&](int count) {
            g_counted = count;
            wait.quit();
        });
        wait.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_count.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_CountOneFilter)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    sv::ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!g_without.empty()) {
        const double without = median(g_without);
        const double with = median(g_with);
        std::printf("apply full poll (median of %zu): %.2f ms without filters, %.2f ms with three filters: +%.1f%% "
                    "(goal: under 10%%); %d aircraft pass\n",
            g_without.size(), without * 1e3, with * 1e3, (with / without - 1) * 100, g_passing);
        if (!g_evaluate.empty())
            std::printf("three filters over the collection: %.2f ms, %.1f%% of the apply without filters\n",
                median(g_evaluate) * 1e3, median(g_evaluate) / without * 100);
    }
    if (!g_count.empty())
        std::printf("one filter's count: %.2f ms from call to answer (goal: under 5 ms); %d aircraft\n",
            median(g_count) * 1e3, g_counted);
    benchmark::Shutdown();
    return 0;
}
