// Runs the application for a long time against the reference service while it is used the
// way people use it (panning, zooming, clicking aircraft, which opens and closes the detail
// pane, and playback on and off), and samples what would show a leak: resident memory, open
// file descriptors, threads and the map's GL objects (textures, buffers, programs). Fails when
// any of them grows beyond a small bound after the warm-up. Not a test of the suite:
// scripts/soak.sh runs it.
//
//   skyvane-soak [--minutes 60] [--aircraft 30000] [--sample-seconds 60] [--warmup-minutes 5]
//                [--rss-growth-percent 10] [--fd-growth 16] [--thread-growth 4]
//                [--gl-growth-percent 10] [--gl-growth 32]

#include "AppHarness.h"

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRandomGenerator>
#include <QSurfaceFormat>

#include <cstdio>

namespace {

struct Sample {
    double minutes = 0;
    qint64 rssKiB = 0;
    qint64 fds = 0;
    qint64 threads = 0;
    qint64 frames = 0;
    qint64 textures = -1;
    qint64 buffers = -1;
    qint64 programs = -1;
};

// The live objects of one kind in the current context. GL has no query for their number, so
// names are probed upwards from 1: up to a name freshly generated (drivers that never reuse a
// name hand out one above every name in use) and then on until a long run of free ones (drivers
// that do reuse names hand out the lowest free one).
qint64 liveNames(GLboolean (QOpenGLFunctions::*isName)(GLuint), GLuint freshName, QOpenGLFunctions& gl)
{
    constexpr GLuint kFreeRun = 4096;
    constexpr GLuint kLastName = 1u << 24;
    qint64 live = 0;
    GLuint lastLive = 0;
    for (GLuint name = 1; name < kLastName && (name <= freshName || name - lastLive <= kFreeRun); ++name) {
        if ((gl.*isName)(name) == GL_TRUE) {
            ++live;
            lastLive = name;
        }
    }
    return live;
}

void countGLObjects(sv::MapView* map, Sample& sample)
{
    map->makeCurrent();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context) {
        QOpenGLFunctions* gl = context->functions();
        GLuint texture = 0;
        gl->glGenTextures(1, &texture);
        gl->glDeleteTextures(1, &texture);
        GLuint buffer = 0;
        gl->glGenBuffers(1, &buffer);
        gl->glDeleteBuffers(1, &buffer);
        // Programs and shaders share their names.
        const GLuint program = gl->glCreateProgram();
        gl->glDeleteProgram(program);
        sample.textures = liveNames(&QOpenGLFunctions::glIsTexture, texture, *gl);
        sample.buffers = liveNames(&QOpenGLFunctions::glIsBuffer, buffer, *gl);
        sample.programs = liveNames(&QOpenGLFunctions::glIsProgram, program, *gl);
    }
    map->doneCurrent();
}

qint64 statusField(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

Sample sampleNow(double minutes, qint64 frames)
{
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    const QByteArray status = file.readAll();
    return Sample { minutes, statusField(status, "VmRSS"), qint64(QDir(QStringLiteral("/proc/self/fd")).count()) - 2,
        statusField(status, "Threads"), frames };
}

} // namespace

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const auto option = [&parser](const char* name, const char* fallback) {
        parser.addOption({ QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("n"),
            QString::fromLatin1(fallback) });
    };
    option("minutes", "60");
    option("aircraft", "30000");
    option("sample-seconds", "60");
    option("warmup-minutes", "5");
    option("rss-growth-percent", "10");
    option("fd-growth", "16");
    option("thread-growth", "4");
    option("gl-growth-percent", "10");
    option("gl-growth", "32");
    parser.process(application);
    const auto number = [&parser](const char* name) { return parser.value(QString::fromLatin1(name)).toDouble(); };

    ReferenceServiceProcess service;
    // The real clock: the soak plays back the last hours as the application's own clock counts them.
    const QString url = service.start({ QStringLiteral("--aircraft"), parser.value(QStringLiteral("aircraft")),
        QStringLiteral("--clock-offset"), QStringLiteral("0") });
    if (url.isEmpty()) {
        std::fprintf(stderr, "soak: the reference service did not start\n");
        return 2;
    }
    AppHarness app(url);
    if (!app.launch())
        return 2;
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    if (!QTest::qWaitFor([&] { return planes.hasReceivedFullPoll(); }, 300000)) {
        std::fprintf(stderr, "soak: no full poll arrived\n");
        return 2;
    }

    TARNMapContainerViewController* container = app.delegate->mapContainerVC();
    TARNMapViewController* mapVC = app.delegate->mapVC();
    QRandomGenerator random(20261214);
    QElapsedTimer clock;
    clock.start();
    const double totalMinutes = number("minutes");
    std::vector<Sample> samples;
    std::printf("minute  rss-MiB  fds  threads  frames  textures  buffers  programs\n");
    std::fflush(stdout);
    double nextSample = 0;
    bool playback = false;
    for (int step = 0;; ++step) {
        const double minutes = clock.elapsed() / 60000.0;
        if (minutes >= nextSample) {
            samples.push_back(sampleNow(minutes, mapVC->glMapView()->drawnFrameCount()));
            Sample& s = samples.back();
            countGLObjects(mapVC->mapView(), s);
            std::printf("%6.1f  %7.1f  %3lld  %7lld  %6lld  %8lld  %7lld  %8lld\n", s.minutes, s.rssKiB / 1024.0, s.fds,
                s.threads, s.frames, s.textures, s.buffers, s.programs);
            std::fflush(stdout);
            nextSample += number("sample-seconds") / 60.0;
        }
        if (minutes >= totalMinutes)
            break;
        switch (step % 6) {
        case 0: // pan somewhere busy: Europe, North America or East Asia
        case 1: { // and zoom
            const double centres[3][2] = { { 50, 8 }, { 39, -95 }, { 33, 125 } };
            const auto& centre = centres[random.bounded(3)];
            const double span = step % 6 ? 4 + random.bounded(8.0) : 20 + random.bounded(30.0);
            mapVC->setMapRegion(
                { { centre[0] + random.bounded(4.0) - 2, centre[1] + random.bounded(8.0) - 4 }, { span, span } });
            break;
        }
        case 2:
        case 3: { // click: an aircraft opens the pane, the empty map closes it
            QWidget* map = mapVC->mapView();
            const QPoint point(int(random.bounded(map->width())), int(random.bounded(map->height())));
            QTest::mouseClick(map, Qt::LeftButton, {}, point);
            break;
        }
        case 4:
            break;
        default: // playback on or off, every few minutes
            if (step % 120 == 5) {
                if (playback)
                    planes.stopPlayback();
                else
                    container->startPlaybackWithDate(QDateTime::currentDateTimeUtc().addSecs(-7200));
                playback = !playback;
            }
            break;
        }
        // A user's pace: the run is about what an hour of use leaves behind, not about a state.
        QTest::qWait(2000);
    }

    // Growth from the end of the warm-up to the last sample.
    const double warmup = number("warmup-minutes");
    const auto base
        = std::find_if(samples.begin(), samples.end(), [warmup](const Sample& s) { return s.minutes >= warmup; });
    if (base == samples.end() || base == samples.end() - 1) {
        std::printf("soak: too short to judge growth after %.0f minutes of warm-up\n", warmup);
        return 0;
    }
    const Sample& last = samples.back();
    const double rssGrowth = 100.0 * double(last.rssKiB - base->rssKiB) / double(base->rssKiB);
    const qint64 fdGrowth = last.fds - base->fds;
    const qint64 threadGrowth = last.threads - base->threads;
    const bool drew = last.frames > base->frames;
    std::printf("soak: after warm-up, resident memory %+.1f %%, descriptors %+lld, threads %+lld, frames %+lld\n",
        rssGrowth, fdGrowth, threadGrowth, last.frames - base->frames);
    // The number of tiles and labels on screen moves with the camera, so GL objects may wander
    // within a band; only growth past it counts.
    const auto glFlat = [&](const char* kind, qint64 Sample::*count) {
        const qint64 allowed = qint64((*base).*count * number("gl-growth-percent") / 100.0 + number("gl-growth"));
        const qint64 growth = last.*count - (*base).*count;
        std::printf("soak: %s %lld after warm-up, %lld at the end (%+lld, %lld allowed)\n", kind, (*base).*count,
            last.*count, growth, allowed);
        return (*base).*count >= 0 && growth <= allowed;
    };
    const bool glObjectsFlat = glFlat("textures", &Sample::textures) & glFlat("buffers", &Sample::buffers)
        & glFlat("programs", &Sample::programs);
    const bool flat = rssGrowth <= number("rss-growth-percent") && fdGrowth <= qint64(number("fd-growth"))
        && threadGrowth <= qint64(number("thread-growth")) && drew && glObjectsFlat;
    std::printf("soak: %s\n", flat ? "flat" : "GROWTH BEYOND BOUNDS");
    return flat ? 0 : 1;
}
