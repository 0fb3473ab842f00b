// Dragging the phone's detail pane open and shut over a map of 12,000 aircraft, against the same
// map without the pane. Every frame of both is a full live frame: the renderer fetches and
// rebuilds its markers, the GL map draws, and the window is painted and composited, so the
// ratio shows what the moving pane (its views, its decorations, the window copy they cause)
// adds to a frame. A third row moves the pane over a map that has nothing new to draw, the
// common case while the user drags.
//
// Run under Xvfb on the xcb platform, never beside another GL benchmark:
//   QT_QPA_PLATFORM=xcb scripts/headless.sh build/release/bench/ViewControllers/bench_detailpane
//
// The graph rows lay out, reduce and stroke a 2,000-sample flight profile into the graph's
// drawing.

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/GraphView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <benchmark/benchmark.h>

#include "LiveTraffic/ApplyBatch.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <malloc.h>
#include <random>

namespace {

constexpr QSize kPhone(390, 844);
constexpr int kAircraft = 12000;
constexpr double kDragStep = 23; // points per frame: a brisk drag

// A content screen of a few labels, as the aircraft detail's first rows are.
class Content : public sv::ViewController {
protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        for (const char* text : { "G-SKYV", "SV123 · LHR → JFK", "Boeing 737-800", "35,000 ft · 450 kt" })
            layout->addWidget(new QLabel(QString::fromUtf8(text), view));
        layout->addStretch();
        setView(view);
    }
};

struct Scene {
    QTemporaryDir data;
    std::unique_ptr<sv::Window> window;
    TARNMapContainerViewController* container = nullptr;
    DetailPresentationViewController* pane = nullptr;

    Scene()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        (void)sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/"));
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        DetailPresentationViewController::setContentFactory(
            DetailContentKind::Aircraft, { [](const TARNAnnotationPtr&) { return new Content; }, {} });
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
        window = std::make_unique<sv::Window>();
        window->resize(kPhone);
        container = new TARNMapContainerViewController;
        window->setRootViewController(new TARNRootNavigationController(container));
        container->loadMapWithProvider(MapProvider::platform);
        window->makeKeyAndVisible();
        if (!QTest::qWaitForWindowExposed(window.get()))
            std::abort();
        container->mapVC()->setCenterCoordinate({ 45, 5 }, 4.5f, false);
        populate();
        overlay()->startRendering();
        // Let the base map's tiles arrive before anything is timed.
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(20);
            if (container->mapVC()->mapView()->isFullyLoaded())
                break;
        }
    }

    TARNGLMapView* overlay() const { return container->mapVC()->glMapView(); }

    void populate()
    {
        const sv::MapRect rect = container->mapVC()->visibleMapRect();
        std::mt19937 random(7);
        auto batch = std::make_shared<TARNMarkerBatch>();
        for (int i = 0; i < kAircraft; ++i) {
            const sv::Coordinate2D c = sv::coordinateForMapPoint(
                { rect.minX() + std::uniform_real_distribution<double>(0, rect.width())(random),
                    rect.minY() + std::uniform_real_distribution<double>(0, rect.height())(random) });
            TARNPlaneRow row;
            row.type = "B738";
            row.fltno = "SV123";
            row.callsign = "SVA123";
            row.reg = "G-SKYV";
            row.latitude = c.latitude;
            row.longitude = c.longitude;
            row.altitude = 30000;
            row.heading = std::uniform_real_distribution<double>(0, 360)(random);
            row.speed = 420;
            row.mtime = int64_t(sv::currentUnixTime());
            batch->add.push_back(std::make_shared<TARNPlane>(
                TARNPlaneDataManager::sharedInstance().context(), QString::number(0x100000 + i, 16), "0", row));
        }
        applyBatch(std::move(batch));
        QCoreApplication::processEvents();
    }

    void openPane()
    {
        auto plane = std::dynamic_pointer_cast<TARNPlane>(
            TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(QString::number(0x100000, 16)));
        overlay()->selectAnnotation(plane);
        pane = qobject_cast<DetailPresentationViewController*>(container->detailPresentationVC());
        for (int i = 0; i < 200 && (pane->currentState() != PaneState::Preview || pane->paneIsMoving()); ++i)
            QTest::qWait(10);
    }

    // One live frame of the map: the renderer fetches and rebuilds its markers and the window
    // paints (the GL map draws, the widgets over it are composited).
    void liveFrame()
    {
        overlay()->setNeedsDataReload(true);
        overlay()->setNeedsRedraw(true);
        overlay()->render();
        container->mapVC()->mapView()->update();
        window->repaint();
    }

    // The pane one step further along a drag open and shut between the preview line and the top.
    void dragStep(double& y, double& direction)
    {
        const double H = kPhone.height();
        y += direction * kDragStep;
        if (y <= 0 || y >= H - DetailPresentationViewController::kPreviewHeight) {
            direction = -direction;
            y = std::clamp(y, 0.0, H - DetailPresentationViewController::kPreviewHeight);
        }
        QRectF frame = pane->paneView()->frame();
        frame.moveTop(y);
        pane->paneView()->setFrame(frame);
    }
};

// Made by the first benchmark that needs the map, so that the graph's benchmarks run alone
// without a map on the software renderer.
std::unique_ptr<Scene> g_scene;
Scene& sharedScene()
{
    if (!g_scene)
        g_scene = std::make_unique<Scene>();
    return *g_scene;
}
double g_baselineMilliseconds = 0;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_MapFrameWithoutPane(benchmark::State& state)
{
    Scene& scene = sharedScene();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.liveFrame();
    g_baselineMilliseconds = millisecondsSince(start) / double(state.iterations());
    state.counters["aircraft"] = kAircraft;
}

void BM_MapFrameWhileDraggingPane(benchmark::State& state)
{
    Scene& scene = sharedScene();
    scene.openPane();
    double y = kPhone.height() - DetailPresentationViewController::kPreviewHeight;
    double direction = -1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.dragStep(y, direction);
        scene.liveFrame();
    }
    const double frame = millisecondsSince(start) / double(state.iterations());
    if (g_baselineMilliseconds > 0)
        state.counters["x without pane"] = frame / g_baselineMilliseconds;
}

void BM_PaneDragOverRestingMap(benchmark::State& state)
{
    Scene& scene = sharedScene();
    scene.openPane();
    double y = kPhone.height() - DetailPresentationViewController::kPreviewHeight;
    double direction = -1;
    for (auto _ : state) {
        scene.dragStep(y, direction);
        scene.window->repaint();
    }
}

GraphRows flightProfile(int samples)
{
    GraphRows rows;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / (samples - 1);
        const double altitude = 37000 * std::min({ 1.0, t * 5, (1 - t) * 4 }) + 40 * std::sin(i * 0.9);
        const double speed = 180 + 300 * std::min({ 1.0, t * 8, (1 - t) * 6 }) + 6 * std::cos(i * 0.3);
        rows.push_back({ std::make_shared<GraphDataPoint>(altitude, 1.7e9 + 15.0 * i),
            std::make_shared<GraphDataPoint>(speed, 1.7e9 + 15.0 * i) });
    }
    return rows;
}

void BM_GraphOf2000Points(benchmark::State& state)
{
    const GraphRows rows = flightProfile(2000);
    GraphView graph;
    graph.resize(343, 160);
    QImage canvas(graph.size(), QImage::Format_ARGB32_Premultiplied);
    size_t kept = 0;
    for (auto _ : state) {
        graph.setData(rows);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        graph.renderer()->drawPaths(painter);
        painter.end();
        kept = graph.renderData()[0].size() + graph.renderData()[1].size();
    }
    state.counters["points laid out"] = double(kept);
    state.counters["vertices drawn"]
        = double(graph.renderer()->paths()[0].elementCount() + graph.renderer()->paths()[1].elementCount());
}

// The two halves of the above apart: laying out and thinning, then stroking.
void BM_GraphLayout(benchmark::State& state)
{
    const GraphRows rows = flightProfile(2000);
    GraphView graph;
    graph.resize(343, 160);
    for (auto _ : state)
        graph.setData(rows);
}

void BM_GraphStroke(benchmark::State& state)
{
    GraphView graph;
    graph.resize(343, 160);
    graph.setData(flightProfile(2000));
    QImage canvas(graph.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        graph.renderer()->drawPaths(painter);
    }
}

// A repaint of the graph with the same data, as a scrolling list or a moving pane asks for.
void BM_GraphRepaint(benchmark::State& state)
{
    GraphView graph;
    graph.resize(343, 160);
    graph.setData(flightProfile(2000));
    QImage canvas(graph.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        graph.renderer()->render(&canvas);
    }
}

} // namespace

BENCHMARK(BM_MapFrameWithoutPane)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_MapFrameWhileDraggingPane)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PaneDragOverRestingMap)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_GraphOf2000Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphStroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char* argv[])
{
    // As the application does: with a GL widget in the window every widget repaint copies the
    // whole window image.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_scene.reset();
    benchmark::Shutdown();
    return 0;
}
