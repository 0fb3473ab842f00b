// Frames of the GL map view with 1,000 / 5,000 / 25,000 visible aircraft on Mesa's software
// rasteriser (1920 × 1080, OpenGL ES 2.0), labels off and on, against a bare baseline that
// draws the same quads from one prepared buffer in one call. Each renderer frame is a panned
// frame: every marker moves, so every quad is rebuilt and uploaded. Labels are drawn only
// below 201 aircraft, so the 200-aircraft rows show what they cost.
//
// Run under Xvfb with a true ES 2.0 context, and never beside another GL benchmark:
//   MESA_GLES_VERSION_OVERRIDE=2.0 QT_QPA_PLATFORM=xcb scripts/headless.sh build/x/bench/MapRenderer/bench_glmapview

#include "Application/TARNSettingsManager.h"
#include "LiveTraffic/TARNPlane.h"
#include "LiveTraffic/TARNQuadTreeManager.h"
#include "MapRenderer/TARNGLLabelRenderer.h"
#include "MapRenderer/TARNGLMapView.h"
#include "MapRenderer/TARNShader.h"
#include "MapRenderer/TARNStreamBuffers.h"
#include "MapRenderer/TARNTextureManager.h"
#include "Platform/Foundation/MediaTime.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

// Counts C++ allocations, to show that a steady frame makes none.
static std::atomic<long> g_allocations { 0 };

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

const QSize kViewSize(1920, 1080);
constexpr double kZoom = 6.5;

class BenchDataSource : public TARNGLMapViewDataSource {
public:
    BenchDataSource()
    {
        m_perPoint = sv::kMapWorldWidth / (256.0 * std::pow(2.0, kZoom));
        const sv::MapPoint centre = sv::mapPointForCoordinate({ 40, 0 });
        m_rect = sv::mapRectMake(centre.x - kViewSize.width() / 2.0 * m_perPoint,
                                 centre.y - kViewSize.height() / 2.0 * m_perPoint, kViewSize.width() * m_perPoint,
                                 kViewSize.height() * m_perPoint);
    }
    void pan(double points) { m_rect.origin.x += points * m_perPoint; }
    double mapRotation() const override { return 0; }
    float zoomLevel() const override { return float(kZoom); }
    QPointF pointForGLMapViewWithCoordinate(const TARNGLMapView&, const sv::Coordinate2D& c) const override
    {
        const sv::MapPoint p = sv::mapPointForCoordinate(c);
        return { (p.x - m_rect.origin.x) / m_perPoint, (p.y - m_rect.origin.y) / m_perPoint };
    }
    sv::MapRect visibleMapRect() const override { return m_rect; }
    sv::MapRect visibleMapRectWithMetersPadding(double meters) const override
    {
        const double pad = meters * sv::mapPointsPerMeterAtLatitude(40);
        return sv::mapRectInset(m_rect, -pad, -pad);
    }
    [[nodiscard]] sv::MapRect rect() const { return m_rect; }

private:
    double m_perPoint = 1;
    sv::MapRect m_rect;
};

class GLBench {
public:
    GLBench()
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
        m_surface.setFormat(format);
        m_surface.create();
        m_context.setFormat(format);
        if (!m_context.create() || !m_context.makeCurrent(&m_surface))
            std::abort();
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(kViewSize);
        m_fbo->bind();
        m_context.functions()->glViewport(0, 0, kViewSize.width(), kViewSize.height());
    }
    QOpenGLFunctions* f() { return m_context.functions(); }
    QOpenGLContext& context() { return m_context; }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// Made after the application object and destroyed before it.
std::unique_ptr<GLBench> g_gl;

GLBench& gl()
{
    if (!g_gl)
        g_gl = std::make_unique<GLBench>();
    return *g_gl;
}

// Fills the marker collection with `count` aircraft spread over the view.
void populate(int count, const BenchDataSource& source)
{
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    static const char* const kTypes[] = { "B738", "A320", "B77W", "A388", "E190", "AT76", "C172", "B744", "CRJ9" };
    std::mt19937 random(7);
    const sv::MapRect rect = source.rect();
    auto batch = std::make_shared<TARNMarkerBatch>();
    std::vector<std::string> hexes(size_t(count));
    for (int i = 0; i < count; ++i) {
        const sv::Coordinate2D c = sv::coordinateForMapPoint(
            { rect.minX() + std::uniform_real_distribution<double>(0, rect.width())(random),
              rect.minY() + std::uniform_real_distribution<double>(0, rect.height())(random) });
        TARNPlaneRow row;
        row.type = kTypes[i % 9];
        row.fltno = "SV123";
        row.callsign = "SVA123";
        row.reg = "G-SKYV";
        row.latitude = c.latitude;
        row.longitude = c.longitude;
        row.altitude = 30000;
        row.heading = std::uniform_real_distribution<double>(0, 360)(random);
        row.speed = 420;
        row.mtime = int64_t(sv::currentUnixTime());
        batch->add.push_back(std::make_shared<TARNPlane>(QString::number(0x100000 + i, 16), "0", row));
    }
    QSemaphore done;
    TARNQuadTreeManager::sharedInstance().updateObjects(batch, [&done] { done.release(); });
    done.acquire();
}

// The bare baseline: the frame's quads, prepared once, drawn from one buffer in one call
// with the marker program and atlas.
class Baseline {
public:
    explicit Baseline(const std::vector<TARNAnnotationPtr>& markers)
    {
        std::vector<GLQuad> quads;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : markers)
                quads.push_back(marker->quadWithViewportRect(QRectF(QPointF(0, 0), QSizeF(kViewSize))));
        });
        std::vector<unsigned> indices;
        fillQuadStripIndices(indices, quads.size());
        m_indexCount = indices.size();
        m_shader.loadShader();
        m_buffers.create();
        m_buffers.upload(quads.data(), quads.size() * sizeof(GLQuad), indices.data(), indices.size());
        TARNStreamBuffers::setAttribute(m_shader.position(), 2, sizeof(GLQuadVertex), offsetof(GLQuadVertex, geometryVertex));
        TARNStreamBuffers::setAttribute(m_shader.texCoord(), 2, sizeof(GLQuadVertex), offsetof(GLQuadVertex, textureVertex));
        m_buffers.release();
    }
    ~Baseline() { m_buffers.destroy(); }

    void draw(QOpenGLFunctions* f)
    {
        const float w = float(kViewSize.width());
        const float h = float(kViewSize.height());
        const float projection[16] = { 2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -2, 0, -1, 1, -1, 1 };
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        f->glBindTexture(GL_TEXTURE_2D, TARNTextureManager::sharedInstance()
                                            .glTextureWithName(QStringLiteral("TARNMarkerTextureAtlasName"))
                                            .name);
        m_shader.use(projection);
        m_buffers.draw(m_indexCount);
        f->glUseProgram(0);
    }

private:
    TARNAnnotationShader m_shader;
    TARNStreamBuffers m_buffers;
    size_t m_indexCount = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration draws one renderer frame and one baseline frame back to back, so that the
// ratio holds even while the machine's load drifts.
void BM_Frame(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool labels = state.range(1) != 0;
    GLBench& g = gl();
    TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    settings.setMovePlanes(false);
    settings.setShowPlaneLabels(labels);
    settings.setPlaneLabelContent(1);
    settings.setShowNightDayOverlay(false);
    BenchDataSource source;
    populate(count, source);
    TARNGLMapView view(nullptr, &source);
    view.setBounds(QSizeF(kViewSize));
    view.initializeGL(&g.context());
    view.setNeedsDataReload(true);
    view.render();
    view.drawInRect(QSizeF(kViewSize));
    Baseline baseline(view.visibleAnnotations());

    long allocations = 0;
    double rendererSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        source.pan(1);
        auto start = std::chrono::steady_clock::now();
        const long before = g_allocations.load();
        g.f()->glClear(GL_COLOR_BUFFER_BIT);
        if (view.render())
            view.drawInRect(QSizeF(kViewSize));
        g.f()->glFinish();
        allocations += g_allocations.load() - before;
        rendererSeconds += secondsSince(start);

        start = std::chrono::steady_clock::now();
        g.f()->glClear(GL_COLOR_BUFFER_BIT);
        baseline.draw(g.f());
        g.f()->glFinish();
        baselineSeconds += secondsSince(start);
    }
    const double n = double(state.iterations());
    state.counters["renderer_ms"] = rendererSeconds / n * 1000;
    state.counters["baseline_ms"] = baselineSeconds / n * 1000;
    state.counters["ratio"] = rendererSeconds / baselineSeconds;
    state.counters["allocs_per_frame"] = double(allocations) / n;
    view.teardown();
}

} // namespace

BENCHMARK(BM_Frame)
    ->Args({ 200, 0 })->Args({ 200, 1 })
    ->Args({ 1000, 0 })->Args({ 1000, 1 })
    ->Args({ 5000, 0 })->Args({ 5000, 1 })
    ->Args({ 25000, 0 })->Args({ 25000, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("MESA_GLES_VERSION_OVERRIDE", "2.0");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    g_gl.reset();
    return 0;
}
