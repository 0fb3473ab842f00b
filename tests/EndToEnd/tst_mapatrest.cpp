#include "AppHarness.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QSurfaceFormat>

namespace {
constexpr int kPollTimeout = 60000;
// Ticks of the map's display link: a window of about two seconds on a quiet machine, and
// however long a loaded one needs to deliver them.
constexpr quint64 kWindowTicks = 120;
// Ticks left after a data change for the frame it asks for.
constexpr quint64 kSettleTicks = 20;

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
    };

    // Frames and repaints over a window of display-link ticks that starts once the last data
    // change has had its frame.
    Window measureWindow()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ticks() >= lastChangeTick + kSettleTicks, kPollTimeout); }();
        const quint64 start = ticks();
        const quint64 frames = mapView()->drawnFrameCount();
        const quint64 painted = paints->paints();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ticks() >= start + kWindowTicks, kPollTimeout); }();
        return { lastChangeTick < start, mapView()->drawnFrameCount() - frames, paints->paints() - painted };
    }

    // A poll may land in any window; the first window no poll touched is the one that counts.
    Window quietWindow()
    {
        Window window;
        for (int attempt = 0; attempt < 6 && !window.quiet; ++attempt)
            window = measureWindow();
        return window;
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
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestMapAtRest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapatrest.moc"
