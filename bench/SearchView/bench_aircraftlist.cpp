// Scrolling the list of all 25,000 aircraft (lettered sections, rows of the list's own cells
// with their self-sized height) against a plain table of as many fixed-height subtitle rows in
// the same window: the time of one scrolled frame (the offset moves, rows leave and arrive
// from the reuse pool, the visible part is painted into an image the size of the view).
//
// The list should scroll at the plain table's frame time. Release build, offscreen platform:
//   taskset -c 6,7 build/release/bench/SearchView/bench_aircraftlist --benchmark_repetitions=5

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ListView/AircraftListViewController.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "LiveTraffic/ApplyBatch.h"

#include <random>
#include <string>

namespace {

constexpr int kAircraft = 25000;
constexpr QSize kWindow(390, 844);
constexpr double kStep = 37; // points per frame: a brisk fling, never a whole row

const char* const kAirlines[]
    = { "BA", "AF", "LH", "KL", "DL", "UA", "AA", "EK", "QR", "SQ", "IB", "AZ", "LX", "OS", "SK", "AY" };
const char* const kCallsigns[] = { "BAW", "AFR", "DLH", "KLM", "DAL", "UAL", "AAL", "UAE", "QTR", "SIA", "IBE", "ITY",
    "SWR", "AUA", "SAS", "FIN" };
const char* const kAirports[] = { "LHR", "CDG", "FRA", "AMS", "ATL", "ORD", "DFW", "DXB", "DOH", "SIN", "MAD", "FCO",
    "ZRH", "VIE", "CPH", "HEL" };

// A whole-world picture in the shared marker collection, as a full poll leaves it.
void fillCollection()
{
    std::mt19937 random(42);
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add.reserve(kAircraft);
    for (int i = 0; i < kAircraft; ++i) {
        const int airline = int(random() % 16);
        const std::string number = std::to_string(random() % 9000 + 10);
        const std::string fltno = kAirlines[airline] + number;
        const std::string callsign = kCallsigns[airline] + number;
        const std::string reg = "G-" + std::to_string(1000 + i);
        const std::string route = std::string(kAirports[random() % 16]) + "-" + kAirports[random() % 16];
        TARNPlaneRow row;
        row.fltno = fltno;
        row.callsign = callsign;
        row.reg = reg;
        row.route = route;
        row.type = "A320";
        row.latitude = double(random() % 17000) / 100.0 - 85.0;
        row.longitude = double(random() % 36000) / 100.0 - 180.0;
        row.altitude = double(random() % 41000);
        row.speed = double(random() % 520);
        row.mtime = 1765650000;
        const QString hex = QStringLiteral("%1").arg(0x400000 + i * 37, 6, 16, QLatin1Char('0')).toUpper();
        batch->add.push_back(
            std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), hex, "A", row));
    }
    applyBatch(std::move(batch));
}

class PlainRows : public sv::TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(sv::TableView&, int) override { return kAircraft; }
    sv::TableViewCell* tableViewCellForRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath) override
    {
        sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("Row"), indexPath);
        cell->textLabel()->setText(
            QStringLiteral("BAW%1 (BA%1/G-%2)").arg(indexPath.row()).arg(1000 + indexPath.row()));
        cell->detailTextLabel()->setText(QStringLiteral("37,000 ft · 480 kt · LHR-JFK"));
        return cell;
    }
};

// Scrolls back and forth through the middle of the table, over 3,000 rows' worth.
void scroll(benchmark::State& state, sv::TableView& table)
{
    table.layoutIfNeeded();
    const double height = table.contentSize().height();
    const double start = std::max(0.0, height / 2.0 - 96000.0);
    const double span = std::min(height - table.height(), 192000.0);
    double offset = start;
    double direction = 1;
    table.setContentOffset(QPointF(0, offset));
    table.layoutIfNeeded();
    QImage frame(table.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        offset += direction * kStep;
        if (offset > start + span || offset < start) {
            direction = -direction;
            offset += 2 * direction * kStep;
        }
        table.setContentOffset(QPointF(0, offset));
        table.layoutIfNeeded();
        QPainter painter(&frame);
        table.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["live_cells"] = table.numberOfCellWidgets();
}

void BM_ScrollPlainTable(benchmark::State& state)
{
    PlainRows rows;
    QWidget window;
    window.resize(kWindow);
    auto* table = new sv::TableView(sv::TableView::Style::Plain, &window);
    table->setGeometry(QRect(QPoint(0, 0), kWindow));
    table->setRowHeight(64);
    table->registerClassForCellReuseIdentifier(
        [](const QString& id) { return new sv::TableViewCell(sv::TableViewCell::CellStyle::Subtitle, id); },
        QStringLiteral("Row"));
    table->setDataSource(&rows);
    window.show();
    scroll(state, *table);
}
BENCHMARK(BM_ScrollPlainTable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ScrollAircraftList(benchmark::State& state)
{
    auto* list = new AircraftListViewController(AircraftListType::all);
    sv::Window window;
    window.resize(kWindow);
    window.setRootViewController(new sv::NavigationController(list));
    window.makeKeyAndVisible();
    if (list->loading() || list->allAircraft().empty()) {
        QEventLoop loop;
        QObject::connect(list, &AircraftListViewController::loaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (list->allAircraft().size() != std::size_t(kAircraft)) {
        state.SkipWithError("the list did not load every aircraft");
        return;
    }
    scroll(state, *list->tableView());
    state.counters["sections"] = double(list->sectionIndexTitles().size());
}
BENCHMARK(BM_ScrollAircraftList)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir root;
    sv::ApplicationPaths::setRootForTesting(root.path());
    fillCollection();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
