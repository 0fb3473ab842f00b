// What the reference-data layer costs per call: a look-up opens, queries and closes the
// lookup database each time, and the metadata header scan runs on every reply of both
// request stacks.

#include <DataManagers/MetadataManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/QueryString.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_AirportFullNameByIATA(benchmark::State& state)
{
    TARNFlightDataManager manager(QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.getAirportFullName(QStringLiteral("LHR")));
}
BENCHMARK(BM_AirportFullNameByIATA);

void BM_AircraftFullName(benchmark::State& state)
{
    TARNFlightDataManager manager(QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.getAircraftFullNameArray(QStringLiteral("B738")));
}
BENCHMARK(BM_AircraftFullName);

// A typical live reply's headers, none of them announcing a file.
void BM_MetadataHeaderScanWithoutAnnouncements(benchmark::State& state)
{
    const QVariantMap headers {
        { "Content-Type", "application/json" },
        { "Content-Length", "10485760" },
        { "Date", "Sun, 13 Dec 2026 20:00:00 GMT" },
        { "Server", "reference" },
        { "X-SV-S-TIME", "1797192000" },
        { "Cache-Control", "no-cache" },
    };
    for (auto _ : state)
        MetadataManager::updateBasedOnHeaders(headers);
}
BENCHMARK(BM_MetadataHeaderScanWithoutAnnouncements);

void BM_QueryString(benchmark::State& state)
{
    const QVariantMap parameters { { "r", "aircraftMetadata" }, { "adshex", "4CA1D3" }, { "flightno", "BA117" },
        { "callsign", "BAW117" }, { "type", "B77W" }, { "flightID", 123456789 }, { "isPoll", true } };
    for (auto _ : state)
        benchmark::DoNotOptimize(sv::queryString(parameters));
}
BENCHMARK(BM_QueryString);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir root;
    sv::ApplicationPaths::setRootForTesting(root.path());
    sv::ApplicationPaths::setBundleOverride(QStringLiteral(SKYVANE_RESOURCES_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
