// How long the reference service takes to produce a full live poll of the world: the simulation of
// one second of traffic, and writing the reply, for 12,000 and 30,000 listed aircraft.

#include "FeedWriter.h"
#include "TrafficSimulation.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 noon = 1765627200; // 2025-12-13 12:00 UTC

const refsvc::ReferenceData& bundledData()
{
    static const refsvc::ReferenceData data = [] {
        refsvc::ReferenceData loaded;
        if (!loaded.loadAirports(QStringLiteral(SKYVANE_RESOURCES_DIR "/airports.json")))
            qFatal("resources/airports.json is missing");
        return loaded;
    }();
    return data;
}

// One simulation per size, its leg caches warmed the way a running service's are.
const refsvc::TrafficSimulation& simulationOf(int aircraft)
{
    static std::map<int, std::unique_ptr<refsvc::TrafficSimulation>> simulations;
    auto& simulation = simulations[aircraft];
    if (!simulation) {
        simulation
            = std::make_unique<refsvc::TrafficSimulation>(bundledData(), refsvc::SimulationOptions { aircraft, 1 });
        std::vector<refsvc::AircraftState> states;
        simulation->statesAt(noon, states);
    }
    return *simulation;
}

// A new second each time: what a poll costs when its snapshot is not cached yet.
void BM_SimulateAndWriteFullPoll(benchmark::State& state)
{
    const refsvc::TrafficSimulation& simulation = simulationOf(int(state.range(0)));
    const refsvc::FeedWriter writer(simulation);
    std::vector<refsvc::AircraftState> states;
    QByteArray body;
    qint64 t = noon;
    for (auto _ : state) {
        simulation.statesAt(++t, states);
        writer.writeLivePoll(states, {}, body);
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["aircraft"] = double(states.size());
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_SimulateAndWriteFullPoll)->Arg(12000)->Arg(25000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Writing the reply alone, from a snapshot already simulated.
void BM_WriteFullPoll(benchmark::State& state)
{
    const refsvc::TrafficSimulation& simulation = simulationOf(int(state.range(0)));
    const refsvc::FeedWriter writer(simulation);
    std::vector<refsvc::AircraftState> states;
    simulation.statesAt(noon, states);
    QByteArray body;
    for (auto _ : state) {
        writer.writeLivePoll(states, {}, body);
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["aircraft"] = double(states.size());
}
BENCHMARK(BM_WriteFullPoll)->Arg(12000)->Arg(25000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
