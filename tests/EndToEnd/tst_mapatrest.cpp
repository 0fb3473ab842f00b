#include "AppHarness.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNDayNightMapOverlay.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QScopeGuard>
#include <QSurfaceFormat>

#include <cmath>
#include <map>
#include <optional>

namespace {
constexpr int kPollTimeout = 60000;
// Ticks of the map's display link: a window of about two seconds on a quiet machine, and
// however long a loaded one needs to deliver them.
constexpr quint64 kWindowTicks = 120;
// Ticks left after a data change for the frame it asks for.
constexpr quint64 kSettleTicks = 20;
// Ticks after a data change until every turn it started has ended (turns take 0.95 s).
constexpr quint64 kTurnTicks = 90;
// Points off the view's edges within which a marker still reaches into it.
constexpr double kEdgeMargin = 60;

// Counts what repaints any widget of one window: the map's frames and every ordinary widget
// repaint, which in a window holding a GL surface recomposes the whole window.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    [[nodiscard]] quint64 paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window)
            ++m_paints;
        return false;
    }

private:
    QWidget* m_window;
    quint64 m_paints = 0;
};

} // namespace

// The application left alone: once a poll's changes are drawn, nothing is drawn or repainted
// until the next poll.
class TestMapAtRest : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<PaintCounter> paints;
    std::vector<sv::NotificationObserver> observers;
    quint64 lastChangeTick = 0;

    TARNMapViewController* mapVC() const { return app->delegate->mapVC(); }
    sv::MapView* mapView() const { return mapVC()->mapView(); }
    quint64 ticks() const { return mapView()->displayLink().tickCount(); }

    struct Window {
        bool quiet = false; // no data change arrived inside it
        quint64 frames = 0;
        quint64 paints = 0;
        quint64 halfPixelsMoved = 0; // by the aircraft on screen
    };

    // Frames and repaints over a window of display-link ticks that starts once the last data
    // change has had its frame (and, with `settle` long enough, its aircraft their turns).
    Window measureWindow(quint64 settle = kSettleTicks)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ticks() >= lastChangeTick + settle, kPollTimeout); }();
        const quint64 start = ticks();
        const quint64 frames = mapView()->drawnFrameCount();
        const quint64 painted = paints->paints();
        const auto before = aircraftDrawn();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ticks() >= start + kWindowTicks, kPollTimeout); }();
        return { lastChangeTick < start, mapView()->drawnFrameCount() - frames, paints->paints() - painted,
            halfPixelsMoved(before, aircraftDrawn()) };
    }

    // A poll may land in any window; the first window no poll touched is the one that counts.
    Window quietWindow(quint64 settle = kSettleTicks)
    {
        Window window;
        for (int attempt = 0; attempt < 6 && !window.quiet; ++attempt)
            window = measureWindow(settle);
        return window;
    }

    // Where the aircraft the view draws (the padded fetch's) are, in map points.
    std::map<TARNAnnotationPtr, sv::MapPoint> aircraftDrawn() const
    {
        std::map<TARNAnnotationPtr, sv::MapPoint> where;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : mapVC()->glMapView()->visibleAnnotations())
                if (marker->isPlane())
                    where[marker] = marker->mapPoint();
        });
        return where;
    }

    // The visible map rect grown by the reach of a marker beyond the view's edges.
    sv::MapRect nearTheScreen() const
    {
        const sv::MapRect visible = mapView()->visibleMapRect();
        const double margin = kEdgeMargin * visible.width() / mapView()->width();
        return sv::mapRectInset(visible, -margin, -margin);
    }

    // The half pixels that the aircraft on screen, when first looked at or last, covered together.
    quint64 halfPixelsMoved(const std::map<TARNAnnotationPtr, sv::MapPoint>& before,
        const std::map<TARNAnnotationPtr, sv::MapPoint>& after) const
    {
        const sv::MapRect near = nearTheScreen();
        const double pixelsPerMapPoint
            = mapView()->width() * mapView()->devicePixelRatioF() / mapView()->visibleMapRect().width();
        double pixels = 0;
        for (const auto& [marker, from] : before) {
            const auto to = after.find(marker);
            if (to != after.end()
                && (sv::mapRectContainsPoint(near, from) || sv::mapRectContainsPoint(near, to->second)))
                pixels += std::hypot(to->second.x - from.x, to->second.y - from.y) * pixelsPerMapPoint;
        }
        return quint64(pixels / 0.5);
    }

    // A view of a city's size centred on an aircraft under way, so that dead reckoning has
    // something to move.
    void zoomToACityAroundAFlyingAircraft()
    {
        std::optional<sv::Coordinate2D> centre;
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : mapVC()->glMapView()->visibleAnnotations()) {
                const auto* plane = marker->isPlane() ? static_cast<const TARNPlane*>(marker.get()) : nullptr;
                if (plane && plane->altitude() > 10000 && plane->speed() > 300) {
                    centre = plane->position();
                    return;
                }
            }
        });
        QVERIFY(centre);
        mapVC()->setMapRegion({ *centre, { 0.5, 0.5 } });
        QTRY_VERIFY_WITH_TIMEOUT(mapView()->isFullyLoaded() && !mapView()->isMoving(), kPollTimeout);
    }

private slots:
    void initTestCase()
    {
        const QString url = service.start({ QStringLiteral("--aircraft"), QStringLiteral("3000") });
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(app->delegate->window()->isVisible());
        paints = std::make_unique<PaintCounter>(app->delegate->window());
        sv::NotificationCenter& center = sv::NotificationCenter::defaultCenter();
        for (const char* name : { TARNPlaneDataManager::kLiveDataUpdatedNotification,
                 TARNQuadTreeManager::kDidUpdateNotification, TARNQuadTreeManager::kNeedsRedrawNotification })
            observers.push_back(center.addObserverForName(QString::fromLatin1(name), nullptr,
                &sv::DispatchQueue::main(), [this](const sv::Notification&) { lastChangeTick = ticks(); }));
        // The day/night line has its own pace (a point of drift); its rule is checked where the
        // renderer is tested, and here it would only blur the count.
        TARNSettingsManager::sharedInstance().setShowNightDayOverlay(false);
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(mapView()->isFullyLoaded() && !mapView()->isMoving(), kPollTimeout);
    }

    void cleanupTestCase()
    {
        observers.clear();
        paints.reset();
        app.reset();
    }

    void restingMapWithAircraftDrawsNothingBetweenPolls()
    {
        QTRY_VERIFY_WITH_TIMEOUT(mapVC()->glMapView()->visibleAnnotations().size() > 200, kPollTimeout);
        const Window window = quietWindow();
        QVERIFY(window.quiet);
        QCOMPARE(window.frames, quint64(0));
        QCOMPARE(window.paints, quint64(0));
    }

    void emptyMapWithDeadReckoningDrawsNothing()
    {
        TARNSettingsManager::sharedInstance().setMovePlanes(true);
        // Deep inside Antarctica: nobody flies there.
        mapVC()->setMapRegion({ { -82.0, 60.0 }, { 1.0, 1.0 } });
        QTRY_VERIFY_WITH_TIMEOUT(mapView()->isFullyLoaded() && !mapView()->isMoving(), kPollTimeout);
        TARNGLMapView* gl = mapVC()->glMapView();
        // The renderer judges the threshold by the markers it drew before each fetch, so coming
        // from a busy view it turns reckoning on at the fetch after the first empty one. A delta
        // poll that changes nothing in view fetches nothing: that can be the next full poll.
        constexpr int kNextFullPoll = int(TARNPlaneDataManager::kFullPollInterval * 1000) + 30000;
        QTRY_VERIFY_WITH_TIMEOUT(
            gl->visibleAnnotations().empty() && gl->mapIsBelowEstimationThreshold(), kNextFullPoll);
        const Window window = quietWindow();
        QVERIFY(window.quiet);
        QCOMPARE(window.frames, quint64(0));
        QCOMPARE(window.paints, quint64(0));
    }

    // Zoomed in with dead reckoning a frame is drawn only once an aircraft on screen has moved
    // half a pixel: the frames of a quiet window are no more than the half pixels the aircraft
    // on screen covered in it, and the moving aircraft are drawn moving.
    void cityWithDeadReckoningDrawsOnlyAsItsAircraftMoveOnScreen()
    {
        TARNSettingsManager::sharedInstance().setMovePlanes(true);
        mapVC()->setMapRegion({ { 20.0, 0.0 }, { 140.0, 360.0 } });
        QTRY_VERIFY_WITH_TIMEOUT(mapVC()->glMapView()->visibleAnnotations().size() > 200, kPollTimeout);
        zoomToACityAroundAFlyingAircraft();
        TARNGLMapView* gl = mapVC()->glMapView();
        // The renderer judges the threshold by the markers it drew before each fetch.
        gl->setNeedsDataReload(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            gl->mapIsBelowEstimationThreshold() && !gl->visibleAnnotations().empty(), kPollTimeout);
        const Window window = quietWindow(kTurnTicks);
        QVERIFY(window.quiet);
        QVERIFY2(window.halfPixelsMoved >= 2, "no aircraft on screen moved a pixel");
        // The window's first frame may draw a move begun before it.
        QVERIFY2(window.frames >= 1 && window.frames <= window.halfPixelsMoved + 1,
            qPrintable(QStringLiteral("%1 frames for %2 half pixels").arg(window.frames).arg(window.halfPixelsMoved)));
    }

    // Without dead reckoning nothing moves between polls; zoomed in, the day/night line lies
    // far off the view (London near midnight): nothing is drawn or repainted between polls.
    void cityWithoutDeadReckoningDrawsNothingBetweenPolls()
    {
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setMovePlanes(false);
        settings.setShowNightDayOverlay(true);
        const auto hideLine = qScopeGuard([&settings] { settings.setShowNightDayOverlay(false); });
        mapVC()->setMapRegion({ { 51.47, -0.45 }, { 0.3, 0.6 } });
        QTRY_VERIFY_WITH_TIMEOUT(mapView()->isFullyLoaded() && !mapView()->isMoving(), kPollTimeout);
        QVERIFY(!mapVC()->glMapView()->dayNightMapOverlay()->lineInView());
        const Window window = quietWindow();
        QVERIFY(window.quiet);
        QCOMPARE(window.frames, quint64(0));
        QCOMPARE(window.paints, quint64(0));
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestMapAtRest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapatrest.moc"
