// Panning a 1920 × 1080 map from a warm tile cache, against a bare baseline that draws the
// same number of tile textures in one pass with nothing else around it. Each frame is drawn
// into the widget's framebuffer and finished on the GPU; the window system's copy to the
// screen, the same for both, is left out. Run under Xvfb on
// the xcb platform (scripts/headless.sh), never beside another GL benchmark:
//   QT_QPA_PLATFORM=xcb MESA_GLES_VERSION_OVERRIDE=2.0 scripts/headless.sh build/…/bench/Map/bench_mappan

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/OfflineBaseMap.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long long> g_allocations { 0 };

constexpr QSize kViewport(1920, 1080);
constexpr double kPanRange = 150; // widget points either side of the start
constexpr double kPanStep = 7;

} // namespace

// Every allocation of the main thread is counted, through malloc itself, so that Qt's
// containers (which allocate with malloc) count as well as operator new. The GL driver's
// own threads are left out: they are not ours to tune.
namespace {
thread_local bool t_counting = false;
}

// Sanitizer builds bring their own allocator; there the count stays at zero.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
#endif

namespace {

using namespace sv;

void waitUntilLoaded(MapView& view)
{
    for (int i = 0; i < 2000 && !view.isFullyLoaded(); ++i)
        QTest::qWait(5);
}

// Sweeps the pan range once so that every tile the measured frames need is uploaded.
void warm(MapView& view, const MapCamera::Position& start)
{
    for (double dx = -kPanRange; dx <= kPanRange; dx += 50) {
        MapCamera camera = view.camera();
        camera.setPosition(start);
        camera.panBy({ dx, 0 });
        view.setCameraPosition(camera.position());
        view.repaint();
        waitUntilLoaded(view);
    }
}

// Draws one frame into the widget's framebuffer and waits for the GPU: the cost of drawing,
// without the window system's copy of the window that follows on screen.
template <typename Widget> void drawFrame(Widget& widget)
{
    widget.makeCurrent();
    widget.renderFrame();
    widget.context()->functions()->glFinish();
    widget.doneCurrent();
}

class MeasuredMapView : public MapView {
public:
    void renderFrame() { paintGL(); }
};

// Pans back and forth within the warmed range.
struct PanStepper {
    double dx = 0;
    double direction = 1;
    double next()
    {
        dx += direction * kPanStep;
        if (std::abs(dx) > kPanRange)
            direction = -direction;
        return dx;
    }
};

// The least a frame of tiles can cost: one program, one buffer of prepared quads, one draw
// per texture, nothing else.
class BareTiles : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit BareTiles(int count)
        : m_count(count)
    {
    }
    void renderFrame() { paintGL(); }
    ~BareTiles() override
    {
        makeCurrent();
        glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
        glDeleteBuffers(1, &m_buffer);
        doneCurrent();
    }
    float offset = 0;

protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        m_program.addShaderFromSourceCode(QOpenGLShader::Vertex,
            "#version 100\n#undef lowp\n#undef mediump\n#undef highp\n"
            "precision mediump float; attribute vec4 a; uniform vec2 u_size; uniform float u_offset; varying vec2 t;"
            "void main(){ t = a.zw; vec2 p = (a.xy + vec2(u_offset, 0.0)) / u_size * 2.0 - 1.0;"
            " gl_Position = vec4(p.x, -p.y, 0.0, 1.0); }");
        m_program.addShaderFromSourceCode(QOpenGLShader::Fragment,
            "#version 100\n#undef lowp\n#undef mediump\n#undef highp\n"
            "precision mediump float; uniform sampler2D s; varying vec2 t; void main(){ gl_FragColor = texture2D(s, "
            "t); }");
        m_program.bindAttributeLocation("a", 0);
        m_program.link();
        std::vector<float> quads;
        const int columns = (kViewport.width() + 255) / 256 + 1;
        for (int i = 0; i < m_count; ++i) {
            const float x = float(i % columns * 256 - 128), y = float(i / columns * 256 - 128);
            const float v[] = { x, y, 0, 0, x + 256, y, 1, 0, x, y + 256, 0, 1, x + 256, y, 1, 0, x + 256, y + 256, 1,
                1, x, y + 256, 0, 1 };
            quads.insert(quads.end(), std::begin(v), std::end(v));
        }
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(float)), quads.data(), GL_STATIC_DRAW);
        m_textures.resize(m_count);
        glGenTextures(m_count, m_textures.data());
        for (int i = 0; i < m_count; ++i) {
            const QImage tile = OfflineBaseMap::shared().renderTile({ 4, i % 16, 4 + i / 16 % 8 }, MapType::Standard);
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile.constBits());
        }
    }
    void paintGL() override
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        m_program.bind();
        m_program.setUniformValue("u_size", QVector2D(float(width()), float(height())));
        m_program.setUniformValue("u_offset", offset);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        m_program.enableAttributeArray(0);
        m_program.setAttributeBuffer(0, GL_FLOAT, 0, 4);
        for (int i = 0; i < m_count; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glDrawArrays(GL_TRIANGLES, i * 6, 6);
        }
    }

private:
    int m_count;
    QOpenGLShaderProgram m_program;
    GLuint m_buffer = 0;
    std::vector<GLuint> m_textures;
};

int g_tilesAtZoom[32] = {};
double g_mapFrameMs[32] = {};
double g_bareFrameMs[32] = {};
double g_mapAllocations[32] = {};
double g_bareAllocations[32] = {};

void BM_MapPan(benchmark::State& state)
{
    const double zoom = double(state.range(0));
    MeasuredMapView view;
    view.resize(kViewport);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        state.SkipWithError("no window");
        return;
    }
    view.setCenterCoordinateAndZoom({ 47.0, 8.0 }, zoom);
    const MapCamera::Position start = view.camera().position();
    warm(view, start);

    PanStepper pan;
    long long allocations = 0, frames = 0, tiles = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        MapCamera camera = view.camera();
        camera.setPosition(start);
        camera.panBy({ pan.next(), 0 });
        const long long before = g_allocations.load();
        t_counting = true;
        view.setCameraPosition(camera.position());
        drawFrame(view);
        t_counting = false;
        allocations += g_allocations.load() - before;
        tiles += view.tilesDrawnLastFrame();
        ++frames;
    }
    g_mapFrameMs[int(zoom)] = double(clock.nsecsElapsed()) / 1e6 / double(std::max(1LL, frames));
    g_tilesAtZoom[int(zoom)] = int(tiles / std::max(1LL, frames));
    state.counters["tiles"] = double(tiles) / double(std::max(1LL, frames));
    state.counters["allocs/frame"] = double(allocations) / double(std::max(1LL, frames));
    g_mapAllocations[int(zoom)] = state.counters["allocs/frame"];
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_BareTiles(benchmark::State& state)
{
    // The same number of textures as the map drew at this zoom.
    const int count = std::max(1, g_tilesAtZoom[state.range(0)]);
    BareTiles bare(count);
    bare.resize(kViewport);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare)) {
        state.SkipWithError("no window");
        return;
    }
    PanStepper pan;
    long long frames = 0, allocations = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        bare.offset = float(pan.next());
        const long long before = g_allocations.load();
        t_counting = true;
        drawFrame(bare);
        t_counting = false;
        allocations += g_allocations.load() - before;
        ++frames;
    }
    g_bareFrameMs[state.range(0)] = double(clock.nsecsElapsed()) / 1e6 / double(std::max(1LL, frames));
    state.counters["tiles"] = count;
    state.counters["allocs/frame"] = double(allocations) / double(std::max(1LL, frames));
    g_bareAllocations[state.range(0)] = state.counters["allocs/frame"];
}

// Drawing one offline tile on a worker: the wait before a tile first appears.
void BM_OfflineTile(benchmark::State& state)
{
    const auto type = MapType(state.range(0));
    const int z = int(state.range(1));
    const OfflineBaseMap& map = OfflineBaseMap::shared();
    // A tile over western Europe at each zoom.
    const MapPoint europe = mapPointForCoordinate({ 48.0, 4.0 });
    const double span = kMapWorldWidth / (1 << z);
    const TileID tile { z, int(europe.x / span), int(europe.y / span) };
    for (auto _ : state)
        benchmark::DoNotOptimize(map.renderTile(tile, type));
}

} // namespace

BENCHMARK(BM_OfflineTile)
    ->ArgsProduct({ { int(MapType::Standard), int(MapType::Satellite) }, { 2, 6, 10 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPan)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareTiles)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    QTemporaryDir root;
    ApplicationPaths::setRootForTesting(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The GL driver allocates on the calling thread for each draw; what the map adds beyond
    // the bare baseline is its own share, and must not grow with the number of tiles.
    std::printf("\nzoom  tiles  map ms/frame  bare ms/frame  ratio (goal <= 1.5)  allocs/frame beyond bare\n");
    for (int zoom : { 4, 8, 12 })
        if (g_mapFrameMs[zoom] > 0 && g_bareFrameMs[zoom] > 0)
            std::printf("%4d  %5d  %12.2f  %13.2f  %5.2f  %24.1f\n", zoom, g_tilesAtZoom[zoom], g_mapFrameMs[zoom],
                g_bareFrameMs[zoom], g_mapFrameMs[zoom] / g_bareFrameMs[zoom],
                g_mapAllocations[zoom] - g_bareAllocations[zoom]);
    return 0;
}
