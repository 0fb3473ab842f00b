// A keystroke's live match over a whole-world picture (25,000 aircraft, 5,000 airports) against
// a plain linear scan of the same strings, and the aircraft list's sort of 25,000 aircraft.
//
// The match must stay under 5 ms and within twice the scan: both read every key of every
// marker once; the matcher adds diacritic folding for non-ASCII texts, the route test and the
// rows of the matches.

#include <Platform/Foundation/ApplicationPaths.h>
#include <ViewControllers/ListView/AircraftListModel.h>
#include <ViewControllers/SearchView/LiveSearchMatcher.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const char* const kAirlines[]
    = { "BA", "AF", "LH", "KL", "DL", "UA", "AA", "EK", "QR", "SQ", "IB", "AZ", "LX", "OS", "SK", "AY" };
const char* const kCallsigns[] = { "BAW", "AFR", "DLH", "KLM", "DAL", "UAL", "AAL", "UAE", "QTR", "SIA", "IBE", "ITY",
    "SWR", "AUA", "SAS", "FIN" };
const char* const kAirports[] = { "LHR", "CDG", "FRA", "AMS", "ATL", "ORD", "DFW", "DXB", "DOH", "SIN", "MAD", "FCO",
    "ZRH", "VIE", "CPH", "HEL" };

SearchSnapshot worldSnapshot()
{
    std::mt19937 random(42);
    auto aircraft = std::make_shared<std::vector<SearchAircraftRecord>>();
    aircraft->reserve(25000);
    for (int i = 0; i < 25000; ++i) {
        const int airline = int(random() % 16);
        const int number = int(random() % 9000) + 10;
        SearchAircraftRecord record;
        record.adshex = QStringLiteral("%1").arg(0x400000 + i * 37, 6, 16, QLatin1Char('0')).toUpper();
        record.fltno = QString::fromLatin1(kAirlines[airline]) + QString::number(number);
        record.callsign = QString::fromLatin1(kCallsigns[airline]) + QString::number(number);
        record.reg = QStringLiteral("G-%1").arg(i % 17576, 4, 36, QLatin1Char('A')).toUpper();
        record.route = QString::fromLatin1(kAirports[random() % 16]) + QLatin1Char('-')
            + QString::fromLatin1(kAirports[random() % 16]);
        aircraft->push_back(record);
    }
    auto airports = std::make_shared<std::vector<SearchAirportRecord>>();
    const char* const names[]
        = { "Heathrow", "Zürich", "Charles de Gaulle", "Schiphol", "Barajas", "Fiumicino", "Kastrup", "Vantaa" };
    for (int i = 0; i < 5000; ++i) {
        SearchAirportRecord record;
        record.name = QString::fromUtf8(names[i % 8]) + QLatin1Char(' ') + QString::number(i);
        record.iata = QStringLiteral("%1").arg(i, 3, 36, QLatin1Char('A')).toUpper();
        record.icao = QLatin1Char('K') + record.iata;
        record.city = QStringLiteral("City");
        airports->push_back(record);
    }
    SearchSnapshot snapshot;
    snapshot.aircraft = aircraft;
    snapshot.airports = airports;
    return snapshot;
}

const SearchSnapshot& snapshot()
{
    static const SearchSnapshot world = worldSnapshot();
    return world;
}

void BM_LiveMatch(benchmark::State& state, const char* term)
{
    const QString t = QString::fromUtf8(term);
    const qint64 length = characterCount(t);
    std::size_t found = 0;
    for (auto _ : state) {
        auto results = LiveSearchMatcher::performLiveSearch(t, length, snapshot());
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["results"] = double(found);
}

// The floor: every key of every marker compared once with the term, nothing built.
void BM_LinearScan(benchmark::State& state, const char* term)
{
    const QString t = QString::fromUtf8(term);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const SearchAircraftRecord& record : *snapshot().aircraft) {
            for (const QString* value : { &record.fltno, &record.callsign, &record.reg, &record.adshex })
                found += value->startsWith(t, Qt::CaseInsensitive);
            found += record.route.contains(t, Qt::CaseInsensitive);
        }
        for (const SearchAirportRecord& record : *snapshot().airports) {
            for (const QString* value : { &record.name, &record.iata, &record.icao })
                found += value->startsWith(t, Qt::CaseInsensitive);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = double(found);
}

std::vector<AircraftListEntry> listEntries()
{
    std::vector<AircraftListEntry> entries;
    for (const SearchAircraftRecord& record : *snapshot().aircraft) {
        AircraftListEntry entry;
        entry.adshex = record.adshex;
        entry.fltno = record.fltno;
        entry.reg = record.reg;
        entry.callsign = record.callsign;
        entry.squawk = QString::number(1000 + (record.adshex.size() * 131) % 6777);
        entry.speed = double(qHash(record.adshex) % 500);
        entries.push_back(entry);
    }
    return entries;
}

void BM_SortAircraft(benchmark::State& state, const char* key)
{
    const std::vector<AircraftListEntry> entries = listEntries();
    const std::optional<QString> sortKey = *key ? std::optional<QString>(QString::fromLatin1(key)) : std::nullopt;
    // The copy is made and the last one let go of outside the timing: only the sort counts.
    std::vector<AircraftListEntry> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = entries;
        state.ResumeTiming();
        AircraftListModel::sortAircraft(copy, sortKey, AircraftListSortDirection::descending);
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_LiveMatch, flight_prefix, "BA12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinearScan, flight_prefix, "BA12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveMatch, two_letters, "ba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinearScan, two_letters, "ba")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveMatch, route, "LHR-JFK")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinearScan, route, "LHR-JFK")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveMatch, diacritics, "zür")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinearScan, diacritics, "zür")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAircraft, default_order, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAircraft, by_flight_number, "fltno")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortAircraft, by_speed, "speed")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir root;
    sv::ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
