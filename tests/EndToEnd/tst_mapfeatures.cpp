#include "AppHarness.h"

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/DatePicker.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <ViewControllers/MapFeatures/TARNPlaybackDateSelectorViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>

namespace {
constexpr int kPollTimeout = 60000;

// How many pixels of two pictures differ inside `area`.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// The map screen's own features as a user meets them, against the reference service.
class TestMapFeatures : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }
    sv::Window* window() const { return app->delegate->window(); }
    TARNPlaybackViewController* controls() const
    {
        return qobject_cast<TARNPlaybackViewController*>(container()->playbackVC());
    }

    void clickBarButton(sv::BarButtonItem* item)
    {
        QVERIFY(item && item->customView());
        QVERIFY(item->customView()->isVisible());
        QTest::mouseClick(item->customView(), Qt::LeftButton);
    }

    // The screen presented on top of everything, if any.
    sv::ViewController* topPresented() const
    {
        sv::ViewController* top = window()->rootViewController();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return top == window()->rootViewController() ? nullptr : top;
    }

    // On a metered connection playback warns first; the user reads it and goes on.
    void acknowledgeDataWarning()
    {
        if (auto* alert = qobject_cast<sv::AlertController*>(topPresented()))
            alert->triggerAction(0);
    }

private slots:
    void initTestCase()
    {
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        // Over south-east England, where the traffic is dense enough to see it move.
        container()->mapVC()->setCenterCoordinate({ 51.5, -0.5 }, 8.0f, false);
    }

    void cleanupTestCase() { app.reset(); }

    void playbackFromAnHourBackAdvancesAndReturnsToLive()
    {
        clickBarButton(container()->playbackBarButtonItem());
        QVERIFY(controls());
        QTRY_VERIFY(topPresented());
        acknowledgeDataWarning();
        TARNPlaybackDateSelectorViewController* selector = nullptr;
        QTRY_VERIFY((selector = qobject_cast<TARNPlaybackDateSelectorViewController*>(topPresented())));
        QTRY_VERIFY(selector->isViewLoaded() && selector->setDateButton()->isVisible());
        QVERIFY(controls()->dateLabel()->text().contains(QStringLiteral("Select a date to begin playback")));

        // An hour before the latest moment the selector offers.
        const QDateTime start = selector->datePicker()->maximumDate().addSecs(-3600);
        selector->datePicker()->setDate(start);
        QTest::mouseClick(selector->setDateButton(), Qt::LeftButton);
        QTRY_VERIFY(!topPresented());
        QVERIFY(planes().playbackActive());
        QCOMPARE(planes().playbackStartTS(), double(start.toSecsSinceEpoch()));

        // 10x: the knob's label says so while it is held.
        TARNPlaybackSlider* slider = controls()->speedSlider();
        QCOMPARE(slider->knobLayer()->labelText(), QStringLiteral("10x"));
        QCOMPARE(planes().playbackSpeed(), 10);

        // The first chunk arrives, the clock runs and the label follows it.
        QTRY_VERIFY_WITH_TIMEOUT(planes().playbackCurrentTS() > planes().playbackStartTS() + 5, kPollTimeout);
        QTRY_VERIFY(controls()->dateLabel()->text().contains(QStringLiteral("Showing historic flights")));
        const QString firstLabel = controls()->dateLabel()->text();
        const double firstClock = planes().playbackCurrentTS();
        QTRY_VERIFY_WITH_TIMEOUT(container()->mapVC()->glMapView()->drawnFrameCount() > 0, kPollTimeout);
        const QImage before = window()->grab().toImage();
        // Ten times as fast: twenty seconds of traffic pass in about two.
        QTRY_VERIFY_WITH_TIMEOUT(planes().playbackCurrentTS() > firstClock + 20, 20000);
        QTRY_VERIFY(controls()->dateLabel()->text() != firstLabel);
        const QImage after = window()->grab().toImage();
        QVERIFY(after.save(screenshotPath(QStringLiteral("skyvane-playback.png"))));

        // The aircraft moved: the map between the bar and the strip is not what it was.
        const QWidget* strip = controls()->view();
        const QRect map(0, 80, window()->width(), strip->mapTo(window(), QPoint(0, 0)).y() - 80);
        const int moved = differingPixels(before, after, map);
        QVERIFY2(moved > 20, qPrintable(QStringLiteral("%1 pixels changed").arg(moved)));
        // The label shows the playback clock's date.
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(qint64(planes().playbackCurrentTS()));
        QVERIFY2(controls()->dateLabel()->text().contains(shown.toLocalTime().date().toString(QStringLiteral("yy"))),
            qPrintable(controls()->dateLabel()->text()));

        // Stop: the strip goes and live traffic comes back.
        QTest::mouseClick(controls()->stopButton(), Qt::LeftButton);
        QVERIFY(!planes().playbackActive());
        QTRY_VERIFY(!container()->playbackVC());
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }
};

QTEST_MAIN(TestMapFeatures)
#include "tst_mapfeatures.moc"
