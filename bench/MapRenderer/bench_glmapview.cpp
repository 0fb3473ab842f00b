// Frames of the GL map view with 1,000 / 5,000 / 25,000 visible aircraft on Mesa's software
// rasteriser (1920 × 1080, OpenGL ES 2.0), labels off and on, against a bare baseline that
// draws the same quads from one prepared buffer in one call. Each renderer frame is a panned
// frame: every marker moves, so every quad is rebuilt and uploaded. Labels are drawn only
// below 201 aircraft, so the 200-aircraft rows show what they cost.
//
// BM_PlaybackAgainstLive: the reference service's 12,000-aircraft world at the same view, live
// and played back at 60× on a 60 Hz display (the playback clock moves one second per frame,
// so a new snapshot is taken up every 60 frames), over western Europe (zoom 6.5) and over
// most of the northern hemisphere (zoom 3). The goal is a playback frame within 1.3 times a
// live frame.
//
// Run under Xvfb with a true ES 2.0 context, and never beside another GL benchmark:
//   MESA_GLES_VERSION_OVERRIDE=2.0 QT_QPA_PLATFORM=xcb scripts/headless.sh build/x/bench/MapRenderer/bench_glmapview

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNLiveReplyParser.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLLabelRenderer.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MapRenderer/TARNShader.h>
#include <MapRenderer/TARNStreamBuffers.h>
#include <MapRenderer/TARNTextureManager.h>
#include <Platform/Foundation/MediaTime.h>

#include "LiveTraffic/ApplyBatch.h"
#include "LiveTraffic/ReferencePolls.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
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
    explicit BenchDataSource(double zoom = kZoom, sv::Coordinate2D centreCoordinate = { 40, 0 })
        : m_zoom(zoom)
    {
        m_perPoint = sv::kMapWorldWidth / (256.0 * std::pow(2.0, zoom));
        const sv::MapPoint centre = sv::mapPointForCoordinate(centreCoordinate);
        m_rect = sv::mapRectMake(centre.x - kViewSize.width() / 2.0 * m_perPoint,
            centre.y - kViewSize.height() / 2.0 * m_perPoint, kViewSize.width() * m_perPoint,
            kViewSize.height() * m_perPoint);
    }
    void pan(double points) { m_rect.origin.x += points * m_perPoint; }
    double mapRotation() const override { return 0; }
    float zoomLevel() const override { return float(m_zoom); }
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
    double m_zoom;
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
        const sv::Coordinate2D c
            = sv::coordinateForMapPoint({ rect.minX() + std::uniform_real_distribution<double>(0, rect.width())(random),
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
        batch->add.push_back(std::make_shared<TARNPlane>(
            TARNPlaneDataManager::sharedInstance().context(), QString::number(0x100000 + i, 16), "0", row));
    }
    applyBatch(std::move(batch));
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
        TARNStreamBuffers::setAttribute(
            m_shader.position(), 2, sizeof(GLQuadVertex), offsetof(GLQuadVertex, geometryVertex));
        TARNStreamBuffers::setAttribute(
            m_shader.texCoord(), 2, sizeof(GLQuadVertex), offsetof(GLQuadVertex, textureVertex));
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
        f->glBindTexture(GL_TEXTURE_2D,
            TARNTextureManager::sharedInstance().glTextureWithName(QStringLiteral("TARNMarkerTextureAtlasName")).name);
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
    settings.setPlaneLabelContent(PlaneLabelContent::flightNumber);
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

// The world the playback and live rows share: the reference service's simulation, a fixed
// "now" on a chunk boundary, playback from an hour before.
constexpr int kWorldAircraft = 12000;
constexpr qint64 kWorldNow = 1765650000;
constexpr qint64 kPlaybackStart = kWorldNow - 3600;
constexpr int kPlaybackChunks = 6; // 30 minutes of snapshots, far more than a run plays
constexpr int kPlaybackSpeed = 60;
constexpr double kDisplayInterval = 1.0 / 60;

ReferencePolls& world()
{
    static ReferencePolls* made = [] {
        auto* polls = new ReferencePolls;
        takeReferencePolls(*polls, kWorldAircraft, kWorldNow);
        polls->service->setFixedTime(kWorldNow);
        return polls;
    }();
    return *made;
}

void settleCollection()
{
    TARNQuadTreeManager::sharedInstance().collectionQueue().sync([] {});
    QCoreApplication::processEvents();
}

// Fills the collection as the live poll of `now` does.
void takeLivePoll(TARNLiveReplyParser& parser)
{
    QString error;
    const TARNPlaneSnapshotPtr reply = parser.parseLiveReply(world().polls[0], &error);
    if (!reply)
        qFatal("live poll did not parse: %s", qPrintable(error));
    TARNPlaneDataManager::sharedInstance().handleLivePlaneUpdateWithData(reply, false, false);
    settleCollection();
}

// Starts playback from the service's chunks, all taken up before the first frame so that no
// frame waits on the network. (The start's own request goes nowhere: the API address
// refuses connections.)
void startPlayback(TARNLiveReplyParser& parser)
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.startPlaybackWithTimestamp(double(kPlaybackStart));
    manager.setPlaybackSpeed(kPlaybackSpeed);
    for (int i = 0; i < kPlaybackChunks; ++i) {
        const qint64 utc = kPlaybackStart + 300 * i;
        const QByteArray body = world()
                                    .service
                                    ->replyTo("GET", QStringLiteral("/APPAPIv4/playback/planeUpdate.php"),
                                        QUrlQuery(QStringLiteral("utc=%1&firstPoll=%2").arg(utc).arg(i == 0 ? 1 : 0)))
                                    .body;
        QString error;
        const std::optional<TARNPlaybackChunk> chunk = parser.parsePlaybackReply(body, &error);
        if (!chunk)
            qFatal("playback chunk did not parse: %s", qPrintable(error));
        manager.handlePlaybackUpdateWithData(*chunk);
        settleCollection();
    }
}

void stopPlayback()
{
    TARNPlaneDataManager::sharedInstance().stopPlayback();
    settleCollection();
}

// Frame times by view (0: zoom 6.5, 1: zoom 3) and mode (0: live, 1: playback).
double g_modeFrameMs[2][2] = {};

void BM_PlaybackAgainstLive(benchmark::State& state)
{
    const bool playback = state.range(0) != 0;
    const bool wide = state.range(1) != 0;
    GLBench& g = gl();
    TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    settings.setMovePlanes(true);
    settings.setShowPlaneLabels(true);
    settings.setShowNightDayOverlay(false);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // The server's clock stands at the simulation's "now"; no poll is due during the run.
    manager.setServerTimeDiff(sv::currentUnixTime() - double(kWorldNow));
    manager.setCachedCurrentServerTS(manager.currentServerTS());
    manager.setApplicationAPIBaseURL(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    TARNLiveReplyParser parser;
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    if (playback)
        startPlayback(parser);
    else
        takeLivePoll(parser);

    BenchDataSource source = wide ? BenchDataSource(3, { 30, 0 }) : BenchDataSource();
    TARNGLMapView view(nullptr, &source);
    view.setBounds(QSizeF(kViewSize));
    view.initializeGL(&g.context());
    view.startRendering();
    // Two fetches, as after a pan: the second knows how many aircraft the view holds.
    for (int i = 0; i < 2; ++i) {
        view.setNeedsDataReload(true);
        if (view.render())
            view.drawInRect(QSizeF(kViewSize));
    }
    const double playbackFrom = manager.playbackCurrentTS();

    long long frames = 0;
    long long markers = 0;
    double worst = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto frameStart = std::chrono::steady_clock::now();
        // One display interval since the last tick; polls are never due.
        manager.setLastTimerUpdateTS(sv::currentUnixTime() - kDisplayInterval);
        manager.setFullPollTS(0);
        manager.setDeltaPollTS(0);
        // A live frame is drawn when something changed; the same view, drawn again.
        view.setNeedsRedraw(true);
        g.f()->glClear(GL_COLOR_BUFFER_BIT);
        if (view.render())
            view.drawInRect(QSizeF(kViewSize));
        g.f()->glFinish();
        // What the event loop does between frames: take up the notifications of snapshots.
        QCoreApplication::processEvents();
        markers += static_cast<long long>(view.visibleAnnotations().size());
        ++frames;
        worst = std::max(worst, secondsSince(frameStart));
    }
    const double ms = secondsSince(start) * 1000 / double(std::max(1LL, frames));
    g_modeFrameMs[wide ? 1 : 0][playback ? 1 : 0] = ms;
    state.counters["frame_ms"] = ms;
    // In playback, the frames that take up a new snapshot.
    state.counters["worst_ms"] = worst * 1000;
    state.counters["markers"] = double(markers) / double(std::max(1LL, frames));
    state.counters["world"] = TARNQuadTreeManager::sharedInstance().totalPlanes();
    if (playback) {
        state.counters["played_s"] = manager.playbackCurrentTS() - playbackFrom;
        if (!manager.playbackActive())
            state.SkipWithError("playback ran out of snapshots");
        stopPlayback();
    }
    view.teardown();
}

} // namespace

BENCHMARK(BM_PlaybackAgainstLive)
    ->ArgNames({ "playback", "wide" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

BENCHMARK(BM_Frame)
    ->Args({ 200, 0 })
    ->Args({ 200, 1 })
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->Args({ 5000, 0 })
    ->Args({ 5000, 1 })
    ->Args({ 25000, 0 })
    ->Args({ 25000, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("MESA_GLES_VERSION_OVERRIDE", "2.0");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int wide = 0; wide < 2; ++wide) {
        const double* ms = g_modeFrameMs[wide];
        if (ms[0] > 0 && ms[1] > 0)
            std::printf("%s: live %.2f ms/frame, playback at %dx %.2f ms/frame: ratio %.2f (goal <= 1.3)\n",
                wide ? "zoom 3" : "zoom 6.5", ms[0], kPlaybackSpeed, ms[1], ms[1] / ms[0]);
    }
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    g_gl.reset();
    return 0;
}
