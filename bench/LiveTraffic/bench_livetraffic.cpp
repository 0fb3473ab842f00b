// The live traffic model's hot path: taking up a full poll of 25,000 aircraft (parse, update
// in place, create, remove, filter, index rebuild) against the fastest bare simdjson On-Demand
// walk of the same bytes (BareWalk.h); a delta poll against the bare walk of that reply; a
// viewport query of about 4,000 aircraft against a linear scan; heap per aircraft.
//
// The replies come from the reference service's simulation, each 120 s newer than the last, so
// that every apply updates the aircraft it finds and also creates and removes the ones that
// took off and landed in between.

#include <LiveTraffic/TARNLiveReplyParser.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include "BareWalk.h"
#include "ReferencePolls.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAircraft = 25000;
constexpr qint64 kNow = 1765650000;

struct Fixture : ReferencePolls {
    sv::MapRect viewport;
    size_t viewportCount = 0;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        takeReferencePolls(*made, kAircraft, kNow);
        return made;
    }();
    return *f;
}

// Where the time of one apply goes: parse; the take-up (rows applied to markers, the batch
// applied to the collection, filter, index), which the model does in one call; and whatever
// the collection queue still had to do after that call returned.
struct Phases {
    double parse = 0;
    double takeUp = 0;
    double queue = 0;
    int64_t count = 0;
    // The quickest run of each phase: on a machine busy with other work the minimum is the
    // steadier figure (other work only ever adds time).
    double bestParse = 1e9;
    double bestTakeUp = 1e9;
    double bestQueue = 1e9;
};
Phases g_phases;

// Every figure is process CPU time. One apply runs on one thread at a time (the caller, then
// the collection queue, which the caller waits for), so this is its cost without the time a
// machine busy with other work keeps it off a core; on a quiet machine it equals wall time.
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Takes up one full reply the way a poll does, and waits for the index to be rebuilt.
void applyFullPoll(TARNLiveReplyParser& parser, const QByteArray& body)
{
    const double t0 = cpuSeconds();
    QString error;
    TARNPlaneSnapshotPtr reply = parser.parseLiveReply(body, &error);
    if (!reply)
        qFatal("poll did not parse: %s", qPrintable(error));
    const double t1 = cpuSeconds();
    TARNPlaneDataManager::sharedInstance().handleLivePlaneUpdateWithData(reply, false, false);
    const double t2 = cpuSeconds();
    TARNQuadTreeManager::sharedInstance().collectionQueue().sync([] {});
    const double t3 = cpuSeconds();
    g_phases.parse += t1 - t0;
    g_phases.takeUp += t2 - t1;
    g_phases.queue += t3 - t2;
    ++g_phases.count;
    g_phases.bestParse = std::min(g_phases.bestParse, t1 - t0);
    g_phases.bestTakeUp = std::min(g_phases.bestTakeUp, t2 - t1);
    g_phases.bestQueue = std::min(g_phases.bestQueue, t3 - t2);
    // The three notifications wait on the main queue; let them go.
    QCoreApplication::processEvents();
}

struct Timing {
    double seconds = 0;
    int64_t iterations = 0;
    double best = 1e9; // the quickest run (see Phases)
    [[nodiscard]] double mean() const { return iterations ? seconds / double(iterations) : 0; }
    void add(double run)
    {
        seconds += run;
        ++iterations;
        best = std::min(best, run);
    }
};
Timing g_apply;
Timing g_query;
Timing g_scan;

template <typename F> double timed(F&& block)
{
    const double start = cpuSeconds();
    block();
    return cpuSeconds() - start;
}

// The baseline: every On-Demand walk this CPU runs, each timed on its own; the fastest is the
// figure the apply is compared with, so that no choice of kernel can flatter the ratio.
class BareWalker {
public:
    explicit BareWalker(const BareWalk& walk)
        : m_walk(walk)
        , m_state(walk.create())
    {
    }
    ~BareWalker() { m_walk.destroy(m_state); }
    BareWalker(const BareWalker&) = delete;
    BareWalker& operator=(const BareWalker&) = delete;

    [[nodiscard]] const char* name() const { return m_walk.name; }

    // The bytes with simdjson's padding, copied before the clock starts (as a parse of bytes
    // already in memory).
    void load(const QByteArray& body)
    {
        m_size = size_t(body.size());
        m_capacity = m_size + simdjson::SIMDJSON_PADDING;
        m_padded = std::make_unique<char[]>(m_capacity);
        std::memcpy(m_padded.get(), body.constData(), m_size);
        std::memset(m_padded.get() + m_size, 0, simdjson::SIMDJSON_PADDING);
    }

    double timedWalk()
    {
        uint64_t checksum = 0;
        const double seconds = timed([&] {
            if (m_walk.walk(m_state, m_padded.get(), m_size, m_capacity, checksum))
                qFatal("bare walk failed");
            benchmark::DoNotOptimize(checksum);
        });
        return seconds;
    }

private:
    const BareWalk& m_walk;
    BareWalkState* m_state;
    std::unique_ptr<char[]> m_padded;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Every walk the CPU runs, the widest first.
std::vector<const BareWalk*> runnableWalks()
{
    std::vector<const BareWalk*> walks;
    const auto runs = [](const char* name) {
        const simdjson::implementation* implementation = simdjson::get_available_implementations()[name];
        return implementation && implementation->supported_by_runtime_system();
    };
    if (const BareWalk* walk = BareWalks::icelake(); walk && runs("icelake"))
        walks.push_back(walk);
    if (const BareWalk* walk = BareWalks::haswell(); walk && runs("haswell"))
        walks.push_back(walk);
    walks.push_back(BareWalks::portable());
    return walks;
}

struct NamedTiming {
    std::string name;
    Timing timing;
};
std::vector<NamedTiming> g_bareWalks;
// The same walks, each run on every poll the full-poll benchmark applies.
std::vector<NamedTiming> g_fullWalks;

// Every walk the CPU runs, each run on the bytes an apply has just taken up, so that a ratio
// compares runs that met the same machine (a shared machine's speed drifts by tens of percent
// within a minute).
class WalksBeside {
public:
    explicit WalksBeside(std::vector<NamedTiming>& timings)
        : m_timings(timings)
    {
        for (const BareWalk* walk : runnableWalks())
            m_walkers.push_back(std::make_unique<BareWalker>(*walk));
        m_timings.resize(m_walkers.size());
    }

    void walk(const QByteArray& body)
    {
        for (size_t i = 0; i < m_walkers.size(); ++i) {
            m_walkers[i]->load(body);
            m_timings[i].name = m_walkers[i]->name();
            m_timings[i].timing.add(m_walkers[i]->timedWalk());
        }
    }

private:
    std::vector<NamedTiming>& m_timings;
    std::vector<std::unique_ptr<BareWalker>> m_walkers;
};

// The quickest single run of any walk.
double quickest(const std::vector<NamedTiming>& timings)
{
    double best = 1e9;
    for (const NamedTiming& candidate : timings) {
        if (candidate.timing.iterations)
            best = std::min(best, candidate.timing.best);
    }
    return best;
}

// The fastest walk's mean, and its name.
const NamedTiming* fastest(const std::vector<NamedTiming>& timings)
{
    const NamedTiming* best = nullptr;
    for (const NamedTiming& candidate : timings) {
        if (candidate.timing.iterations && (!best || candidate.timing.mean() < best->timing.mean()))
            best = &candidate;
    }
    return best;
}

void BM_BareOnDemandWalk(benchmark::State& state, const BareWalk* walk, size_t slot)
{
    BareWalker walker(*walk);
    walker.load(fixture().polls[0]);
    for (auto _ : state) {
        const double seconds = walker.timedWalk();
        g_bareWalks[slot].timing.add(seconds);
        state.SetIterationTime(seconds);
    }
}

void BM_ApplyFullPoll(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    // A filter is active: the rebuild also builds the filtered collection.
    TARNQuadTreeManager::sharedInstance().setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
        [](const TARNAnnotation& marker) { return static_cast<const TARNPlane&>(marker).altitude() >= 0; }));
    applyFullPoll(parser, f.takeNewerPoll());
    WalksBeside walks(g_fullWalks);
    double bytes = 0;
    for (auto _ : state) {
        const QByteArray poll = f.takeNewerPoll();
        const double seconds = timed([&] { applyFullPoll(parser, poll); });
        g_apply.add(seconds);
        state.SetIterationTime(seconds);
        bytes += double(poll.size());
        walks.walk(poll);
    }
    state.counters["aircraft"] = double(TARNQuadTreeManager::sharedInstance().totalPlanes());
    state.counters["bytes"] = bytes / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ApplyFullPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The model's own parse of the full poll alone (rows with their texts in the reply's arena).
Timing g_ownParse;
void BM_ParseLiveReply(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    for (auto _ : state) {
        TARNPlaneSnapshotPtr reply;
        const double seconds = timed([&] {
            QString error;
            reply = parser.parseLiveReply(f.polls[0], &error);
            if (!reply)
                qFatal("poll did not parse");
        });
        g_ownParse.add(seconds);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ParseLiveReply)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// simdjson's DOM parse (dispatched at run time to its widest kernel), the baseline of earlier
// figures; printed for comparison only.
Timing g_domParse;
void BM_BareSimdjsonDomParse(benchmark::State& state)
{
    Fixture& f = fixture();
    simdjson::dom::parser parser;
    const simdjson::padded_string json(f.polls[0].constData(), size_t(f.polls[0].size()));
    for (auto _ : state) {
        const double seconds = timed([&] {
            simdjson::dom::element root;
            if (parser.parse(json).get(root))
                qFatal("bare parse failed");
            benchmark::DoNotOptimize(root);
        });
        g_domParse.seconds += seconds;
        ++g_domParse.iterations;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_BareSimdjsonDomParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A delta reply of `rows` rows of the second poll, their positions `later` seconds newer than
// the poll's, so that every row changes the aircraft it names.
QByteArray deltaReply(const QByteArray& full, size_t rows, int64_t later)
{
    simdjson::dom::parser parser;
    simdjson::dom::object planes;
    if (parser.parse(full.constData(), size_t(full.size()))["planes"].get(planes))
        qFatal("poll without planes");
    std::string out = "{\"planes\":{";
    size_t taken = 0;
    bool firstFlag = true;
    for (auto [flag, aircraft] : planes) {
        if (taken == rows)
            break;
        out += std::string(firstFlag ? "" : ",") + "\"" + std::string(flag) + "\":{";
        firstFlag = false;
        bool firstRow = true;
        for (auto [hex, row] : simdjson::dom::object(aircraft)) {
            if (taken == rows)
                break;
            out += std::string(firstRow ? "" : ",") + "\"" + std::string(hex) + "\":[";
            firstRow = false;
            size_t index = 0;
            for (simdjson::dom::element field : simdjson::dom::array(row)) {
                if (index)
                    out += ",";
                if (index == 9) {
                    int64_t mtime = 0;
                    if (field.get_int64().get(mtime))
                        mtime = int64_t(double(field.get_double().value_unsafe()));
                    out += std::to_string(mtime + later);
                } else {
                    out += simdjson::minify(field);
                }
                ++index;
            }
            out += "]";
            ++taken;
        }
        out += "}";
    }
    out += "}}";
    return QByteArray::fromStdString(out);
}

Timing g_delta;
Timing g_unchanged;
Timing g_deltaOwnParse;
std::vector<NamedTiming> g_deltaWalks;

// 2,000 changed rows into a sky of 25,000, then the same reply again, which changes nothing.
void BM_ApplyDeltaPoll(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    // A sky newer than any applied before, so that every delta row is news.
    const QByteArray base = f.takeNewerPoll();
    applyFullPoll(parser, base);
    WalksBeside walks(g_deltaWalks);
    int64_t later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray delta = deltaReply(base, 2000, ++later);
        TARNPlaneDataManager::sharedInstance().setCachedCurrentServerTS(double(f.lastInstant + later));
        state.ResumeTiming();
        const auto apply = [&] {
            QString error;
            TARNPlaneSnapshotPtr reply = parser.parseLiveReply(delta, &error);
            TARNPlaneDataManager::sharedInstance().handleLivePlaneUpdateWithData(reply, true, false);
            TARNQuadTreeManager::sharedInstance().collectionQueue().sync([] {});
        };
        const double changed = timed(apply);
        const double unchanged = timed(apply);
        QCoreApplication::processEvents();
        g_delta.add(changed);
        g_unchanged.add(unchanged);
        {
            TARNPlaneSnapshotPtr parsed;
            g_deltaOwnParse.add(timed([&] {
                QString error;
                parsed = parser.parseLiveReply(delta, &error);
            }));
        }
        walks.walk(delta);
        state.SetIterationTime(changed);
    }
}
BENCHMARK(BM_ApplyDeltaPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A viewport around western Europe grown until it holds about 4,000 aircraft.
void chooseViewport(Fixture& f)
{
    if (f.viewportCount)
        return;
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    double low = 0.5, high = 60.0;
    for (int i = 0; i < 30; ++i) {
        const double span = (low + high) / 2;
        const sv::MapRect rect = sv::mapRectForCoordinateRegion({ { 48.0, 5.0 }, { span, span * 1.6 } });
        const size_t count = quadTree.fetchObjectsWithLatLngBounds(rect).size();
        f.viewport = rect;
        f.viewportCount = count;
        if (count > 4050)
            high = span;
        else if (count < 3950)
            low = span;
        else
            break;
    }
}

void BM_FetchViewport(benchmark::State& state)
{
    Fixture& f = fixture();
    chooseViewport(f);
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    size_t found = 0;
    for (auto _ : state) {
        const double seconds = timed([&] { found = quadTree.fetchObjectsWithLatLngBounds(f.viewport).size(); });
        g_query.seconds += seconds;
        ++g_query.iterations;
        state.SetIterationTime(seconds);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FetchViewport)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LinearScanViewport(benchmark::State& state)
{
    Fixture& f = fixture();
    chooseViewport(f);
    const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllFilteredObjects();
    size_t found = 0;
    for (auto _ : state) {
        const double seconds = timed([&] {
            std::vector<TARNAnnotationPtr> result;
            for (const TARNMarkerDictionary& markers : all) {
                for (const TARNAnnotationPtr& marker : markers) {
                    const sv::MapPoint p = marker->mapPoint();
                    if (p.x >= f.viewport.minX() && p.x <= f.viewport.maxX() && p.y >= f.viewport.minY()
                        && p.y <= f.viewport.maxY())
                        result.push_back(marker);
                }
            }
            found = result.size();
        });
        g_scan.seconds += seconds;
        ++g_scan.iterations;
        state.SetIterationTime(seconds);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_LinearScanViewport)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Resident bytes of the process, from /proc (0 where there is none).
size_t residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Whether every thread of the process but the caller is asleep (state S or D in
// /proc/self/task/N/stat). A pool thread that ran a queue's block drops the block, and with it
// what the block captured, after the queue has counted the block as finished and before it
// sleeps again: a sync on the queue does not wait for that, but this does (a thread kept off
// its core shows as runnable, not asleep).
bool otherThreadsAsleep()
{
    const pid_t self = pid_t(syscall(SYS_gettid));
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return true;
    bool asleep = true;
    while (dirent* task = readdir(tasks)) {
        const int tid = std::atoi(task->d_name);
        if (tid <= 0 || tid == self)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        std::FILE* stat = std::fopen(path, "r");
        if (!stat)
            continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // The state follows the command name, which sits in parentheses.
        const char* end = read ? std::strrchr(line, ')') : nullptr;
        if (end && end[1] == ' ' && end[2] != 'S' && end[2] != 'D')
            asleep = false;
    }
    closedir(tasks);
    return asleep;
}

// Heap taken by the model per aircraft: markers, their texts, the collection and the index;
// and, as a second figure, how much the process's resident memory grew for them (freed pages
// handed back to the system before both readings).
void printMemoryPerMarker()
{
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    quadTree.setFilterPredicate(nullptr);
    quadTree.removeAllObjects();
    QCoreApplication::processEvents();
    malloc_trim(0);
    // Nor are the data manager's start-up tables (airports, settings), made on first use.
    (void)TARNPlaneDataManager::sharedInstance();
    QCoreApplication::processEvents();
    TARNLiveReplyParser parser;
    // The parser's own buffers are not the model's: let them grow before measuring.
    QString error;
    (void)parser.parseLiveReply(fixture().polls[0], &error);
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    const size_t residentBefore = residentBytes();
    {
        TARNPlaneSnapshotPtr reply = parser.parseLiveReply(fixture().polls[0], &error);
        const size_t withReply = mallinfo2().uordblks;
        TARNPlaneDataManager::sharedInstance().handleLivePlaneUpdateWithData(reply, false, false);
        // Until the queues have taken up the batch, the main queue's notifications have run
        // and the pool thread that ran the batch has let go of it (twice in a row, so that a
        // thread just woken is seen at work).
        quadTree.collectionQueue().sync([] {});
        quadTree.treeQueue().sync([] {});
        QCoreApplication::processEvents();
        int quiet = 0;
        for (int tries = 0; quiet < 2 && tries < 5000; ++tries) {
            quiet = otherThreadsAsleep() ? quiet + 1 : 0;
            usleep(1000);
        }
        if (quiet < 2)
            std::printf("memory: (other threads still at work after 5 s: the figure may hold a batch)\n");
        reply.reset();
        const size_t after = mallinfo2().uordblks;
        malloc_trim(0);
        const size_t residentAfter = residentBytes();
        const double planes = double(quadTree.totalPlanes());
        std::printf("memory: %.0f aircraft, %.0f bytes per aircraft (markers, texts, collection and index; reply %.1f "
                    "MiB freed)\n",
            planes, double(after - before) / planes, double(withReply - before) / (1024.0 * 1024.0));
        std::printf("memory: resident memory grew by %.0f bytes per aircraft from none to %.0f (goal for both: under "
                    "512)\n",
            (double(residentAfter) - double(residentBefore)) / planes, planes);
    }
    std::printf("memory: sizeof(TARNPlane) = %zu bytes\n", sizeof(TARNPlane));
}

} // namespace

int main(int argc, char** argv)
{
    // As the application's main() does: large reply buffers and index blocks stay on the heap.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    sv::ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    const std::vector<const BareWalk*> walks = runnableWalks();
    g_bareWalks.resize(walks.size());
    for (size_t i = 0; i < walks.size(); ++i) {
        g_bareWalks[i].name = walks[i]->name;
        benchmark::RegisterBenchmark(
            (std::string("BM_BareOnDemandWalk/") + walks[i]->name).c_str(), BM_BareOnDemandWalk, walks[i], i)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("(process CPU time per run)\n");
    const NamedTiming* bare = fastest(g_bareWalks);
    if (bare) {
        std::printf("bare On-Demand walk of the full poll:");
        for (const NamedTiming& walk : g_bareWalks) {
            if (walk.timing.iterations)
                std::printf(" %s %.2f ms", walk.name.c_str(), walk.timing.mean() * 1e3);
        }
        if (g_domParse.iterations)
            std::printf("; DOM parse %.2f ms", g_domParse.mean() * 1e3);
        std::printf("\n");
    }
    const NamedTiming* fullBare = fastest(g_fullWalks);
    if (g_apply.iterations && fullBare) {
        std::printf("apply full poll: %.2f ms, bare On-Demand walk (%s) of the same polls: %.2f ms, ratio %.2f (goal: "
                    "within 3)\n",
            g_apply.mean() * 1e3, fullBare->name.c_str(), fullBare->timing.mean() * 1e3,
            g_apply.mean() / fullBare->timing.mean());
    }
    if (g_phases.count) {
        const double n = double(g_phases.count);
        std::printf("apply phases: parse %.2f ms, rows, collection, filter and index %.2f ms, left on the collection "
                    "queue %.2f ms\n",
            g_phases.parse / n * 1e3, g_phases.takeUp / n * 1e3, g_phases.queue / n * 1e3);
    }
    if (const NamedTiming* deltaBare = fastest(g_deltaWalks); g_delta.iterations && deltaBare) {
        std::printf("apply delta poll of 2,000 rows into 25,000: %.2f ms, bare On-Demand walk (%s) %.3f ms, ratio "
                    "%.2f (goal: within 3); the same reply again (no change): %.2f ms, %.2f times the walk\n",
            g_delta.mean() * 1e3, deltaBare->name.c_str(), deltaBare->timing.mean() * 1e3,
            g_delta.mean() / deltaBare->timing.mean(), g_unchanged.mean() * 1e3,
            g_unchanged.mean() / deltaBare->timing.mean());
    }
    if (g_ownParse.iterations && bare) {
        std::printf("parse of the full poll alone: %.2f ms (quickest %.2f ms), %.2f times the bare walk's mean\n",
            g_ownParse.mean() * 1e3, g_ownParse.best * 1e3, g_ownParse.mean() / bare->timing.mean());
    }
    // Under load the means move with the other work; the quickest runs of each side are the
    // steadier comparison.
    if (g_apply.iterations && fullBare && g_phases.count) {
        const double walk = quickest(g_fullWalks);
        std::printf("quickest runs: full poll %.2f ms (parse %.2f, rows to index %.2f, queue %.2f), bare walk %.2f ms, "
                    "ratio %.2f\n",
            g_apply.best * 1e3, g_phases.bestParse * 1e3, g_phases.bestTakeUp * 1e3, g_phases.bestQueue * 1e3,
            walk * 1e3, g_apply.best / walk);
    }
    if (g_delta.iterations && !g_deltaWalks.empty()) {
        const double walk = quickest(g_deltaWalks);
        std::printf("quickest runs: delta %.3f ms, its bare walk %.3f ms, ratio %.2f; the same again %.3f ms, %.2f "
                    "times the walk, %.2f times the model's own parse of it (%.3f ms)\n",
            g_delta.best * 1e3, walk * 1e3, g_delta.best / walk, g_unchanged.best * 1e3, g_unchanged.best / walk,
            g_unchanged.best / g_deltaOwnParse.best, g_deltaOwnParse.best * 1e3);
    }
    if (g_query.iterations && g_scan.iterations) {
        std::printf("viewport of %zu aircraft: quad tree %.1f us, linear scan %.1f us, %.1fx faster\n",
            fixture().viewportCount, g_query.mean() * 1e6, g_scan.mean() * 1e6, g_scan.mean() / g_query.mean());
    }
    printMemoryPerMarker();
    benchmark::Shutdown();
    return 0;
}
