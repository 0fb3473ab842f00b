#include "InputSupport.h"

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/PinchGestureRecognizer.h>
#include <Platform/UI/ScrollView.h>

#include <QTest>
#include <QWheelEvent>

using namespace sv;
using namespace InputSupport;

namespace {

// Counts what the scroll view tells its delegate and offers a view for zooming.
class Watcher : public ScrollViewDelegate {
public:
    QWidget* zoomView = nullptr;
    int endedDecelerating = 0;
    int endedZooming = 0;
    QList<bool> willDecelerate;
    void scrollViewDidEndDecelerating(ScrollView&) override { ++endedDecelerating; }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override { willDecelerate << decelerate; }
    QWidget* viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewDidEndZoomingWithViewAtScale(ScrollView&, QWidget*, double) override { ++endedZooming; }
};

// Keeps content smaller than the view in its middle, as a photo viewer does.
class CentringScrollView : public ScrollView {
public:
    using ScrollView::ScrollView;
    void centerContent()
    {
        const double h = std::max(0.0, (width() - contentSize().width()) / 2.0);
        const double v = std::max(0.0, (height() - contentSize().height()) / 2.0);
        setContentInset(EdgeInsetsMake(v, h, v, h));
    }
};

class CentringWatcher : public Watcher {
public:
    void scrollViewDidZoom(ScrollView& scrollView) override
    {
        static_cast<CentringScrollView&>(scrollView).centerContent();
    }
};

QWheelEvent wheel(QWidget* target, QPoint at, int notches, Qt::KeyboardModifiers modifiers = {})
{
    return QWheelEvent(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
        Qt::NoScrollPhase, false);
}

} // namespace

class TestScrollView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    ScrollView* scroll = nullptr;
    Watcher watcher;

    void make(QSizeF content, ScrollView* view = nullptr)
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 400);
        scroll = view ? view : new ScrollView;
        scroll->setParent(window.get());
        scroll->setGeometry(0, 0, 300, 400);
        auto* page = new QWidget;
        page->resize(content.toSize());
        scroll->addSubview(page);
        scroll->setContentSize(content);
        scroll->setDelegate(&watcher);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Lets the content come to rest on the test's own clock.
    void settle(double seconds = 3.0) { AnimationDriver::shared().advance(seconds); }

private slots:
    void init()
    {
        watcher = Watcher();
        AnimationDriver::shared().setManualClock(true);
    }

    void cleanup()
    {
        window.reset();
        AnimationDriver::shared().setManualClock(false);
    }

    void aDragMovesTheContentWithTheFinger()
    {
        make(QSizeF(300, 2000));
        dragAndHold(scroll, QPoint(150, 300), QPoint(150, 100));
        // The first ten points tell a drag from a tap; after them the content follows exactly.
        QCOMPARE(scroll->contentOffset(), QPointF(0, 190));
        QCOMPARE(watcher.willDecelerate, QList<bool> { false });
        QVERIFY(!scroll->isDecelerating());
    }

    void aFlingCoastsThenStopsInsideTheContent()
    {
        make(QSizeF(300, 20000));
        drag(scroll, QPoint(150, 350), QPoint(150, 50), 6, 16);
        const double released = scroll->contentOffset().y();
        QVERIFY(scroll->isDecelerating());
        settle(0.2);
        QVERIFY(scroll->contentOffset().y() > released + 500);
        settle(10);
        QVERIFY(!scroll->isDecelerating());
        QCOMPARE(watcher.endedDecelerating, 1);
        QVERIFY(scroll->contentOffset().y() <= scroll->maximumContentOffset().y());
        // A short content throws against its end and stops there exactly.
        make(QSizeF(300, 900));
        drag(scroll, QPoint(150, 350), QPoint(150, 50), 6, 16);
        settle(10);
        QCOMPARE(scroll->contentOffset().y(), 500.0);
    }

    void contentPulledPastAnEdgeSpringsBack()
    {
        make(QSizeF(300, 2000));
        drag(scroll, QPoint(150, 50), QPoint(150, 250), 10, 30, false);
        const double pulled = scroll->contentOffset().y();
        QVERIFY(pulled < 0);
        QVERIFY(pulled > -190); // it follows less than the finger went
        QTest::mouseMove(scroll, QPoint(150, 250), 300);
        QTest::mouseRelease(scroll, Qt::LeftButton, {}, QPoint(150, 250), 300);
        QCOMPARE(watcher.willDecelerate, QList<bool> { true });
        settle();
        QCOMPARE(scroll->contentOffset().y(), 0.0);
        QCOMPARE(watcher.endedDecelerating, 1);
    }

    void pagingSettlesOnWholePages_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<int>("expectedPage");
        QTest::newRow("short slow drag stays") << 0 << 100 << false << 0;
        QTest::newRow("slow drag past half turns") << 0 << 200 << false << 1;
        QTest::newRow("short fling turns") << 0 << 60 << true << 1;
        QTest::newRow("fling back turns back") << 2 << -60 << true << 1;
        QTest::newRow("long fling turns one page only") << 0 << 250 << true << 1;
        QTest::newRow("no page past the last") << 3 << 150 << true << 3;
    }

    void pagingSettlesOnWholePages()
    {
        QFETCH(int, startPage);
        QFETCH(int, distance);
        QFETCH(bool, fast);
        QFETCH(int, expectedPage);
        make(QSizeF(1200, 400));
        scroll->setPagingEnabled(true);
        scroll->setContentOffset(QPointF(startPage * 300, 0));
        const QPoint from(distance > 0 ? 280 : 20, 200);
        const QPoint to = from - QPoint(distance, 0);
        if (fast)
            drag(scroll, from, to, 3, 16);
        else
            dragAndHold(scroll, from, to);
        settle();
        QCOMPARE(scroll->contentOffset(), QPointF(expectedPage * 300, 0));
    }

    void zoomStaysWithinItsLimitsAndAboutItsPoint()
    {
        make(QSizeF(300, 200));
        watcher.zoomView = scroll->contentView()->findChild<QWidget*>();
        scroll->setMinimumZoomScale(1.0);
        scroll->setMaximumZoomScale(3.0);
        QVERIFY(scroll->pinchGestureRecognizer());
        scroll->setZoomScaleAboutPoint(2.0, QPointF(100, 100));
        QCOMPARE(scroll->zoomScale(), 2.0);
        QCOMPARE(watcher.zoomView->size(), QSize(600, 400));
        QCOMPARE(scroll->contentSize(), QSizeF(600, 400));
        // The content point under (100, 100) stays under it.
        QCOMPARE(scroll->contentOffset(), QPointF(100, 0)); // y is held inside the content
        scroll->setZoomScale(10.0);
        QCOMPARE(scroll->zoomScale(), 3.0);
        scroll->setZoomScale(0.2);
        QCOMPARE(scroll->zoomScale(), 1.0);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 0));
    }

    void aPinchPastTheLimitsSettlesBackOntoThem()
    {
        make(QSizeF(300, 400));
        watcher.zoomView = scroll->contentView()->findChild<QWidget*>();
        scroll->setMaximumZoomScale(2.0);
        QPointingDevice* device = touchScreen();
        const QPoint a(100, 200);
        const QPoint b(200, 200);
        QTest::touchEvent(window.get(), device).press(0, a).press(1, b);
        for (int step = 1; step <= 10; ++step)
            QTest::touchEvent(window.get(), device).move(0, a - QPoint(10 * step, 0)).move(1, b + QPoint(10 * step, 0));
        QVERIFY(scroll->isZooming());
        QVERIFY(scroll->zoomScale() > 2.0); // a reluctant overshoot while the fingers hold it
        QVERIFY(scroll->zoomScale() < 3.0);
        QTest::touchEvent(window.get(), device).release(0, a - QPoint(100, 0)).release(1, b + QPoint(100, 0));
        settle();
        QCOMPARE(scroll->zoomScale(), 2.0);
        QCOMPARE(watcher.endedZooming, 1);
        // Control and the wheel zoom out again, no further than the minimum.
        auto out = wheel(scroll, QPoint(150, 200), -10, Qt::ControlModifier);
        QApplication::sendEvent(scroll, &out);
        QVERIFY(scroll->isZooming());
        QTRY_VERIFY(!scroll->isZooming()); // the wheel's gesture ends when it is still
        settle();
        QCOMPARE(scroll->zoomScale(), 1.0);
    }

    void smallContentStaysCentredAsItZooms()
    {
        auto* centring = new CentringScrollView;
        CentringWatcher centre;
        make(QSizeF(200, 100), centring);
        scroll->setDelegate(&centre);
        centre.zoomView = scroll->contentView()->findChild<QWidget*>();
        scroll->setMaximumZoomScale(4.0);
        centring->centerContent();
        scroll->setZoomScale(1.0);
        QCOMPARE(scroll->contentInset(), EdgeInsetsMake(150, 50, 150, 50));
        QCOMPARE(scroll->contentOffset(), QPointF(-50, -150));
        scroll->setZoomScale(2.0);
        QCOMPARE(scroll->contentInset(), EdgeInsetsMake(100, 0, 100, 0));
        QCOMPARE(scroll->contentOffset(), QPointF(50, -100));
    }

    void theWheelAndTheKeysScrollWithinTheEdges()
    {
        make(QSizeF(300, 1000));
        auto down = wheel(scroll, QPoint(150, 200), -3);
        QApplication::sendEvent(scroll->contentView(), &down);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 120));
        for (int i = 0; i < 10; ++i) {
            auto more = wheel(scroll, QPoint(150, 200), -5);
            QApplication::sendEvent(scroll->contentView(), &more);
        }
        QCOMPARE(scroll->contentOffset(), QPointF(0, 600));
        QTest::keyClick(scroll, Qt::Key_Home);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 0));
        QTest::keyClick(scroll, Qt::Key_Down);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 40));
        QTest::keyClick(scroll, Qt::Key_End);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 600));
    }

    void anAnimatedScrollRunsOnlyUntilItArrives()
    {
        make(QSizeF(300, 3000));
        scroll->setContentOffset(QPointF(0, 1000), true);
        QVERIFY(AnimationDriver::shared().isRunning());
        settle(1.0);
        QCOMPARE(scroll->contentOffset(), QPointF(0, 1000));
        QVERIFY(!AnimationDriver::shared().isRunning());
    }
};

QTEST_MAIN(TestScrollView)
#include "tst_scrollview.moc"
