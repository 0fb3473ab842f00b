// The live traffic model's hot path: taking up a full poll of 25,000 aircraft (parse, update
// in place, create, remove, filter, index rebuild) against a bare simdjson parse of the same
// bytes; a viewport query of about 4,000 aircraft against a linear scan; heap per aircraft.
//
// The replies come from the reference service's simulation, taken 120 s apart so that each
// apply also creates and removes the aircraft that took off and landed in between.

#include <LiveTraffic/TARNLiveReplyParser.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include "ReferencePolls.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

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

// Where the time of one apply goes: parse, batch (rows applied to markers), collection
// (batch applied, filter, index rebuilt).
struct Phases {
    double parse = 0;
    double batch = 0;
    double collection = 0;
    int64_t count = 0;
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
    g_phases.batch += t2 - t1;
    g_phases.collection += t3 - t2;
    ++g_phases.count;
    // The three notifications wait on the main queue; let them go.
    QCoreApplication::processEvents();
}

struct Timing {
    double seconds = 0;
    int64_t iterations = 0;
    [[nodiscard]] double mean() const { return iterations ? seconds / double(iterations) : 0; }
};
Timing g_apply;
Timing g_bareParse;
Timing g_query;
Timing g_scan;

template <typename F> double timed(F&& block)
{
    const double start = cpuSeconds();
    block();
    return cpuSeconds() - start;
}

void BM_ApplyFullPoll(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    // A filter is active: the rebuild also builds the filtered collection.
    TARNQuadTreeManager::sharedInstance().setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
        [](const TARNAnnotation& marker) { return static_cast<const TARNPlane&>(marker).altitude() >= 0; }));
    applyFullPoll(parser, f.polls[0]);
    int which = 1;
    for (auto _ : state) {
        const double seconds = timed([&] { applyFullPoll(parser, f.polls[which]); });
        g_apply.seconds += seconds;
        ++g_apply.iterations;
        state.SetIterationTime(seconds);
        which ^= 1;
    }
    state.counters["aircraft"] = double(TARNQuadTreeManager::sharedInstance().totalPlanes());
    state.counters["bytes"] = double(f.polls[0].size());
}
BENCHMARK(BM_ApplyFullPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareSimdjsonParse(benchmark::State& state)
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
        g_bareParse.seconds += seconds;
        ++g_bareParse.iterations;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_BareSimdjsonParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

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

double bareParse(const QByteArray& body)
{
    static simdjson::dom::parser parser;
    const simdjson::padded_string json(body.constData(), size_t(body.size()));
    return timed([&] {
        simdjson::dom::element root;
        if (parser.parse(json).get(root))
            qFatal("bare parse failed");
        benchmark::DoNotOptimize(root);
    });
}

Timing g_delta;
Timing g_deltaParse;
Timing g_unchanged;

// 2,000 changed rows into a sky of 25,000, then the same reply again, which changes nothing.
void BM_ApplyDeltaPoll(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNLiveReplyParser parser;
    applyFullPoll(parser, f.polls[1]);
    int64_t later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray delta = deltaReply(f.polls[1], 2000, ++later);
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
        g_delta.seconds += changed;
        ++g_delta.iterations;
        g_unchanged.seconds += unchanged;
        ++g_unchanged.iterations;
        g_deltaParse.seconds += bareParse(delta);
        ++g_deltaParse.iterations;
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
        quadTree.collectionQueue().sync([] {});
        QCoreApplication::processEvents();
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
    benchmark::RunSpecifiedBenchmarks();
    if (g_apply.iterations && g_bareParse.iterations) {
        std::printf("(process CPU time per run)\n");
        std::printf("apply full poll: %.2f ms, bare simdjson parse: %.2f ms, ratio %.2f (goal: within 3)\n",
            g_apply.mean() * 1e3, g_bareParse.mean() * 1e3, g_apply.mean() / g_bareParse.mean());
    }
    if (g_phases.count) {
        const double n = double(g_phases.count);
        std::printf("apply phases: parse %.2f ms, rows into markers %.2f ms, collection, filter and index %.2f ms\n",
            g_phases.parse / n * 1e3, g_phases.batch / n * 1e3, g_phases.collection / n * 1e3);
    }
    if (g_delta.iterations && g_deltaParse.iterations) {
        std::printf(
            "apply delta poll of 2,000 rows into 25,000: %.2f ms, bare parse %.3f ms, ratio %.2f (goal: within 3); "
            "the same reply again (no change): %.2f ms\n",
            g_delta.mean() * 1e3, g_deltaParse.mean() * 1e3, g_delta.mean() / g_deltaParse.mean(),
            g_unchanged.mean() * 1e3);
    }
    if (g_query.iterations && g_scan.iterations) {
        std::printf("viewport of %zu aircraft: quad tree %.1f us, linear scan %.1f us, %.1fx faster\n",
            fixture().viewportCount, g_query.mean() * 1e6, g_scan.mean() * 1e6, g_scan.mean() / g_query.mean());
    }
    printMemoryPerMarker();
    benchmark::Shutdown();
    return 0;
}
