// What chart overlays cost a panned frame: a 1920 × 1080 map panning over Europe from a warm
// tile cache, bare and with two chart layers on (transparent tiles of rings and a grid, as the
// charts draw them, loaded once and kept). The goal is at most 1.3 times the bare frame. Each
// frame is drawn into the widget's framebuffer and finished on the GPU. Run under Xvfb on the
// xcb platform, never beside another GL benchmark:
//   QT_QPA_PLATFORM=xcb MESA_GLES_VERSION_OVERRIDE=2.0 scripts/headless.sh build/…/bench/MapFeatures/bench_chartoverlays

#include "Platform/Foundation/ApplicationPaths.h"
#include "Platform/Map/MapView.h"
#include "Platform/Map/TileOverlay.h"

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

double g_frameMs[3] = {};

void BM_PannedFrameWithCharts(benchmark::State& state)
{
    const int charts = int(state.range(0));
    MeasuredMapView view;
    view.resize(kViewport);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<std::shared_ptr<TileOverlay>> overlays;
    for (int i = 0; i < charts; ++i) {
        const bool rings = i == 0;
        auto overlay = TileOverlay::withImageLoader([rings](const TileID& tile) { return chartTile(tile, rings); });
        overlay->setZoomRange(2, 11);
        overlay->setZIndex(-i);
        view.addTileOverlay(overlay);
        overlays.push_back(overlay);
    }
    view.setCenterCoordinateAndZoom({ 50.0, 5.0 }, 6.5);
    const MapCamera::Position start = view.camera().position();
    // One sweep of the pan range first, so that every tile the measured frames need is ready.
    for (double dx = -kPanRange; dx <= kPanRange; dx += 50) {
        MapCamera camera = view.camera();
        camera.setPosition(start);
        camera.panBy({ dx, 0 });
        view.setCameraPosition(camera.position());
        view.repaint();
        waitUntilLoaded(view);
    }

    double dx = 0;
    double direction = 1;
    long long frames = 0;
    long long tiles = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        dx += direction * kPanStep;
        if (std::abs(dx) > kPanRange)
            direction = -direction;
        MapCamera camera = view.camera();
        camera.setPosition(start);
        camera.panBy({ dx, 0 });
        view.setCameraPosition(camera.position());
        view.makeCurrent();
        view.renderFrame();
        view.context()->functions()->glFinish();
        view.doneCurrent();
        tiles += view.tilesDrawnLastFrame();
        ++frames;
    }
    g_frameMs[charts] = double(clock.nsecsElapsed()) / 1e6 / double(std::max(1LL, frames));
    state.counters["tiles"] = double(tiles) / double(std::max(1LL, frames));
}

} // namespace

BENCHMARK(BM_PannedFrameWithCharts)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    QTemporaryDir root;
    ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_frameMs[0] > 0 && g_frameMs[2] > 0)
        std::printf("\nbare %.2f ms/frame, two charts %.2f ms/frame: ratio %.2f (goal <= 1.3)\n", g_frameMs[0],
            g_frameMs[2], g_frameMs[2] / g_frameMs[0]);
    return 0;
}
