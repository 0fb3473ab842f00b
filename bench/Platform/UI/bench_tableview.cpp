// Scrolling a table of text-and-picture rows, 100 and 1,000 rows against 100,000: the time of one
// scrolled frame (the offset moves, rows leave and arrive from the reuse pool, the visible
// part is painted into an image the size of the view) and the number of cell widgets alive.
// Only the rows in view are widgets and every lookup is logarithmic, so the frame times
// should stay within a few percent of each other. Release build, offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/release/bench/Platform/UI/bench_tableview
// Under load, add --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true.

#include <Platform/UI/ImageView.h>
#include <Platform/UI/TableView.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr QSize kViewport(390, 844);
constexpr double kStep = 37; // points per frame: a brisk fling, never a whole row

// A picture per airline, as the aircraft list shows logos.
QImage logo(int index)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    return image;
}

class Rows : public sv::TableViewDataSource {
public:
    explicit Rows(int count)
        : m_count(count)
    {
        for (int i = 0; i < 16; ++i)
            m_logos.push_back(logo(i));
    }
    int tableViewNumberOfRowsInSection(sv::TableView&, int) override { return m_count; }
    sv::TableViewCell* tableViewCellForRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath) override
    {
        sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("Row"), indexPath);
        cell->textLabel()->setText(
            QStringLiteral("BAW%1 (BA%1/G-EUP%2)").arg(indexPath.row()).arg(indexPath.row() % 97));
        cell->detailTextLabel()->setText(QStringLiteral("37,000 ft · 480 kt · 271°"));
        cell->imageView()->setImage(m_logos[size_t(indexPath.row()) % m_logos.size()]);
        return cell;
    }

private:
    int m_count;
    std::vector<QImage> m_logos;
};

// `paint` false measures the table's own share of a frame: placing rows, reusing cells and
// filling them, without the painting that is the same for any length of table.
void scroll(benchmark::State& state, bool paint)
{
    const int count = int(state.range(0));
    Rows rows(count);
    QWidget window;
    window.resize(kViewport);
    auto* table = new sv::TableView(sv::TableView::Style::Plain, &window);
    table->setGeometry(QRect(QPoint(0, 0), kViewport));
    table->setRowHeight(64);
    table->registerClassForCellReuseIdentifier(
        [](const QString& id) { return new sv::TableViewCell(sv::TableViewCell::CellStyle::Subtitle, id); },
        QStringLiteral("Row"));
    table->setDataSource(&rows);
    window.show();
    table->layoutIfNeeded();
    QImage frame(kViewport, QImage::Format_ARGB32_Premultiplied);
    // Scroll through the middle of the table, back and forth over 3,000 rows' worth.
    const double start = std::max(0.0, count * 64.0 / 2.0 - 96000.0);
    const double span = std::min(count * 64.0 - kViewport.height(), 192000.0);
    double offset = start;
    double direction = 1;
    table->setContentOffset(QPointF(0, offset));
    int peakCells = 0;
    for (auto _ : state) {
        offset += direction * kStep;
        if (offset > start + span || offset < start) {
            direction = -direction;
            offset += 2 * direction * kStep;
        }
        table->setContentOffset(QPointF(0, offset));
        table->layoutIfNeeded();
        if (paint) {
            QPainter painter(&frame);
            table->render(&painter);
            painter.end();
            benchmark::DoNotOptimize(frame.constBits());
        }
        peakCells = std::max(peakCells, table->numberOfCellWidgets());
    }
    const int visibleRows = int(std::ceil(kViewport.height() / 64.0)) + 1;
    state.counters["live_cells"] = peakCells;
    state.counters["visible_rows"] = visibleRows;
    state.SetLabel(QStringLiteral("%1 rows").arg(count).toStdString());
}
void scrollFrame(benchmark::State& state)
{
    scroll(state, true);
}
void scrollRowsOnly(benchmark::State& state)
{
    scroll(state, false);
}
BENCHMARK(scrollFrame)->Arg(100)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(scrollRowsOnly)->Arg(100)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
