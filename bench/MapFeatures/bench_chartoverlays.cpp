// What chart overlays cost a panned frame: a 1920 × 1080 map panning over Europe from a warm
// tile cache, bare and with two chart layers on (transparent tiles of rings and a grid, as the
// charts draw them, loaded once and kept). The goal is at most 1.3 times the bare frame. Each
// frame is drawn into the widget's framebuffer and finished on the GPU; the two maps draw in
// turn, so that the ratio holds while the machine's load drifts. Run under Xvfb on the
// xcb platform, never beside another GL benchmark:
//   QT_QPA_PLATFORM=xcb MESA_GLES_VERSION_OVERRIDE=2.0 scripts/headless.sh
//   build/…/bench/MapFeatures/bench_chartoverlays

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/TileOverlay.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace sv;

constexpr QSize kViewport(1920, 1080);
constexpr double kPanRange = 150; // widget points either side of the start
constexpr double kPanStep = 7;

class MeasuredMapView : public MapView {
public:
    void renderFrame() { paintGL(); }
};

// A chart's tile: mostly transparent, with lines and rings as the charts draw them.
QImage chartTile(const TileID& tile, bool rings)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (rings) {
        painter.setPen(QPen(QColor(160, 40, 160, 200), 1.5));
        painter.setBrush(QColor(160, 40, 160, 28));
        painter.drawEllipse(QPointF(64 + tile.x % 3 * 40, 96 + tile.y % 2 * 50), 60, 60);
    } else {
        painter.setPen(QPen(QColor(30, 90, 200, 150), 1.5));
        for (int i = 0; i < 256; i += 64) {
            painter.drawLine(QPointF(i, 0), QPointF(i, 256));
            painter.drawLine(QPointF(0, i), QPointF(256, i));
        }
    }
    return image;
}

void waitUntilLoaded(MapView& view)
{
    for (int i = 0; i < 2000 && !view.isFullyLoaded(); ++i)
        QTest::qWait(5);
}

// A map on screen, panning over Europe with `charts` chart layers on.
class PanningMap {
public:
    explicit PanningMap(int charts)
    {
        m_view.resize(kViewport);
        m_view.show();
        for (int i = 0; i < charts; ++i) {
            const bool rings = i == 0;
            auto overlay = TileOverlay::withImageLoader([rings](const TileID& tile) { return chartTile(tile, rings); });
            overlay->setZoomRange(2, 11);
            overlay->setZIndex(-i);
            m_view.addTileOverlay(overlay);
            m_overlays.push_back(overlay);
        }
        m_view.setCenterCoordinateAndZoom({ 50.0, 5.0 }, 6.5);
        m_start = m_view.camera().position();
    }

    bool isExposed() { return QTest::qWaitForWindowExposed(&m_view); }

    // One sweep of the pan range, so that every tile the measured frames need is ready.
    void warmUp()
    {
        for (double dx = -kPanRange; dx <= kPanRange; dx += 50) {
            panTo(dx);
            m_view.repaint();
            waitUntilLoaded(m_view);
        }
    }

    // Draws the frame at `dx` into the widget's framebuffer and waits for the GPU; returns
    // the seconds it took.
    double drawFrame(double dx)
    {
        panTo(dx);
        QElapsedTimer clock;
        clock.start();
        m_view.makeCurrent();
        m_view.renderFrame();
        m_view.context()->functions()->glFinish();
        m_view.doneCurrent();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        m_tiles += m_view.tilesDrawnLastFrame();
        return seconds;
    }

    [[nodiscard]] long long tiles() const { return m_tiles; }

private:
    void panTo(double dx)
    {
        MapCamera camera = m_view.camera();
        camera.setPosition(m_start);
        camera.panBy({ dx, 0 });
        m_view.setCameraPosition(camera.position());
    }

    MeasuredMapView m_view;
    std::vector<std::shared_ptr<TileOverlay>> m_overlays;
    MapCamera::Position m_start;
    long long m_tiles = 0;
};

double g_ratio = 0;
double g_bareMs = 0;
double g_chartsMs = 0;

// Each iteration draws the bare frame and the frame with two charts at the same place, back
// to back, so that the ratio holds while the machine's load drifts.
void BM_PannedFrameWithTwoCharts(benchmark::State& state)
{
    PanningMap bare(0);
    PanningMap charts(2);
    if (!bare.isExposed() || !charts.isExposed()) {
        state.SkipWithError("no window");
        return;
    }
    bare.warmUp();
    charts.warmUp();

    double dx = 0;
    double direction = 1;
    double bareSeconds = 0;
    double chartSeconds = 0;
    for (auto _ : state) {
        dx += direction * kPanStep;
        if (std::abs(dx) > kPanRange)
            direction = -direction;
        bareSeconds += bare.drawFrame(dx);
        chartSeconds += charts.drawFrame(dx);
    }
    const double frames = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    g_bareMs = bareSeconds / frames * 1000;
    g_chartsMs = chartSeconds / frames * 1000;
    g_ratio = chartSeconds / std::max(1e-9, bareSeconds);
    state.counters["bare_ms"] = g_bareMs;
    state.counters["charts_ms"] = g_chartsMs;
    state.counters["ratio"] = g_ratio;
    state.counters["bare_tiles"] = double(bare.tiles()) / frames;
    state.counters["chart_tiles"] = double(charts.tiles()) / frames;
}

} // namespace

BENCHMARK(BM_PannedFrameWithTwoCharts)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    QTemporaryDir root;
    ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ratio > 0)
        std::printf("\nbare %.2f ms/frame, two charts %.2f ms/frame: ratio %.2f (goal <= 1.3)\n", g_bareMs, g_chartsMs,
            g_ratio);
    return 0;
}
