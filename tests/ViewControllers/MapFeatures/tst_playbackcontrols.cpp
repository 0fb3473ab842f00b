/*
 * Drives the playback speed slider, the date selector and the playback strip on the map with
 * simulated clicks, touches and keys, then checks the state they leave behind. Slider tests work
 * on a small SliderStrip without a map, while map tests call openMap first and reach the strip
 * through controls(). Choosing a date or moving the slider there ends in TARNPlaneDataManager,
 * whose shared instance the tests read to see whether playback runs, from when and how fast. That
 * instance and the settings outlive a single test, so cleanup stops playback and the hint tests
 * set the flag they depend on. Presenting and dismissing take time, so those results are polled
 * with QTRY_VERIFY.
 */
#include "Platform/UI/InputSupport.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/DatePicker.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackDateSelectorViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace sv;

namespace {

// Dates are built and compared in UTC, so results don't depend on the time zone of the machine
// running the tests.
const QTimeZone kZone = QTimeZone::utc();

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kZone);
}

// A slider 324 points wide on a strip whose top edge runs along the bar.
struct SliderStrip {
    // Declared before the slider, whose initializer takes its address as parent. The parent also
    // deletes the slider, so nothing else may.
    TARNPlaybackBackgroundView strip;
    TARNPlaybackSlider* slider = new TARNPlaybackSlider(&strip);
    // Counts ValueChanged events. Tests compare it before and after an action rather than with a
    // fixed total.
    int changes = 0;

    SliderStrip()
    {
        // The strip's top edge is put at half the slider's height, so the upper half of the slider
        // stands above the edge and 60 points of strip lie below it. The slider sits at the
        // origin, which makes slider and strip coordinates equal.
        const int height = slider->minimumHeight();
        strip.resize(324, height / 2 + 60);
        slider->setGeometry(0, 0, 324, height);
        strip.setPlaybackSlider(slider);
        strip.setStripTop(height / 2);
        slider->addTarget(&strip, ControlEvent::ValueChanged, [this](Control*) { ++changes; });
        strip.show();
    }
    // Any x is accepted, also one outside the slider, which is how the drag test leaves either
    // end. The bar's centre is cut to a whole pixel.
    [[nodiscard]] QPoint barPoint(int x) const { return QPoint(x, int(slider->barCentre())); }
    [[nodiscard]] QPoint knobCentre() const { return slider->knobLayer()->geometry().center(); }
};

} // namespace

// QtTest runs the private slots as tests: initTestCase once at the start, cleanup after each test,
// and a slot ending in _data before its namesake, which then runs once per row. Helpers stay under
// plain "private" so that they aren't taken for tests.
class TestPlaybackControls : public QObject {
    Q_OBJECT

private:
    // Holds the application's files for the whole run. The directory is deleted together with the
    // test object.
    QTemporaryDir data;
    std::unique_ptr<Window> window;
    // Set by openMap and not cleared by cleanup, so a test must call openMap before using it or
    // controls().
    TARNMapContainerViewController* container = nullptr;

    // Builds a fresh window with the map as the root of a navigation controller. The idiom is
    // forced before the window is created and also picks its size. Waiting for exposure matters
    // because taps are later sent to the native window.
    void openMap(UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad)
    {
        Window::setForcedIdiom(idiom);
        window = std::make_unique<Window>();
        window->resize(idiom == UserInterfaceIdiom::Phone ? QSize(390, 844) : QSize(1024, 768));
        container = new TARNMapContainerViewController;
        window->setRootViewController(new TARNRootNavigationController(container));
        container->loadMapWithProvider(MapProvider::platform);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Gives null while the container has no playback controller, since qobject_cast passes null
    // through. Tests check it before use, and again through playbackVC() once the strip should be
    // gone.
    TARNPlaybackViewController* controls() const
    {
        return qobject_cast<TARNPlaybackViewController*>(container->playbackVC());
    }

    // Polled while the selector is still being presented, so each stage may be absent: no
    // controls, no selector, or a view not yet loaded. The Cancel button stands for the whole
    // selector, as isVisible() is true only when its ancestors are shown too.
    bool selectorOnScreen() const
    {
        TARNPlaybackDateSelectorViewController* selector = controls() ? controls()->dateSelector() : nullptr;
        return selector && selector->isViewLoaded() && selector->cancelButton()->isVisible();
    }

    // Leaves the open date selector as the user does: its "Cancel", or Escape as the keyboard
    // delivers it (to the view that has the focus, or to the window).
    void cancelTheDateSelector(bool withEscape)
    {
        // Callers wait for selectorOnScreen() first, as neither pointer is checked here.
        TARNPlaybackDateSelectorViewController* selector = controls()->dateSelector();
        if (!withEscape) {
            QTest::mouseClick(selector->cancelButton(), Qt::LeftButton);
            return;
        }
        // The focus may be nowhere or in another window. The key then goes to the test's own
        // window.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == window.get() ? focused : static_cast<QWidget*>(window.get()),
            Qt::Key_Escape);
    }

    // Taps `target` where the window shows it, as the idiom's user does: a finger on a phone's
    // screen, the pointer on a tablet's window.
    void tapAsTheUserDoes(QWidget* target, UserInterfaceIdiom idiom)
    {
        // Events go to the native window rather than to the widget, so Qt itself finds the
        // receiver. A widget covering the target would get the tap and the test would fail, which
        // a click sent straight to the widget would not reveal.
        QWindow* screen = window->windowHandle();
        const QPoint at = target->mapTo(window.get(), target->rect().center());
        if (idiom == UserInterfaceIdiom::Phone) {
            // The temporary touch sequence sends its event when it is destroyed at the end of the
            // statement. Press and release therefore arrive as two separate events, as from a
            // finger.
            QTest::touchEvent(screen, InputSupport::touchScreen()).press(0, at);
            QTest::touchEvent(screen, InputSupport::touchScreen()).release(0, at);
        } else {
            QTest::mouseClick(screen, Qt::LeftButton, {}, at);
        }
    }

    static void cancellationRows()
    {
        QTest::addColumn<UserInterfaceIdiom>("idiom");
        QTest::addColumn<bool>("withEscape");
        QTest::newRow("tablet, Cancel") << UserInterfaceIdiom::Pad << false;
        QTest::newRow("tablet, Escape") << UserInterfaceIdiom::Pad << true;
        QTest::newRow("phone, Cancel") << UserInterfaceIdiom::Phone << false;
        QTest::newRow("phone, Escape") << UserInterfaceIdiom::Phone << true;
    }

private slots:
    void initTestCase()
    {
        // Comes before the tests use settings or the map, so that files go to the temporary
        // directory and not to the user's own.
        ApplicationPaths::setRootForTesting(data.path());
        // Nothing listens there: playback's polls fail quietly.
        QVERIFY(!ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        // Lets the container build the real playback controller. A variant without a date becomes
        // an invalid QDateTime here, which is how controls can be created before a date is chosen.
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::PlaybackControls,
            [](const QVariant& date) { return new TARNPlaybackViewController(date.toDateTime()); });
    }

    void cleanup()
    {
        // Playback belongs to a shared instance and would run on into the next test if only the
        // window went away. It is stopped while the window still exists, and the idiom is released
        // last.
        TARNPlaneDataManager::sharedInstance().stopPlayback();
        window.reset();
        Window::setForcedIdiom(std::nullopt);
    }

    // --- The slider ---

    void sliderPlacesTheKnobByValueAlongTheBar()
    {
        SliderStrip strip;
        const TARNPlaybackSlider& slider = *strip.slider;
        QCOMPARE(slider.value(), 10.0);
        // The bar runs from 12 to 312; 10x stands at ceil(12 + 300 * 9 / 119).
        QCOMPARE(slider.positionForValue(1.0), 12.0);
        QCOMPARE(slider.positionForValue(120.0), 312.0);
        QCOMPARE(slider.positionForValue(10.0), 35.0);
        QCOMPARE(strip.knobCentre().x(), 35);
        // The knob's bottom edge lies 16 points below the bar.
        QCOMPARE(slider.knobLayer()->geometry().bottom() + 1, int(slider.barCentre()) + 16);
    }

    // Values lie close below the next whole number, so rounding would show: 1.99 must read "1x"
    // and 10.7 "10x".
    void knobLabelTruncatesTheSpeed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("1.99") << 1.99 << QStringLiteral("1x");
        QTest::newRow("10.7") << 10.7 << QStringLiteral("10x");
        QTest::newRow("right end") << 120.0 << QStringLiteral("120x");
    }

    void knobLabelTruncatesTheSpeed()
    {
        QFETCH(double, value);
        QFETCH(QString, label);
        SliderStrip strip;
        strip.slider->setValue(value);
        QCOMPARE(strip.slider->knobLayer()->labelText(), label);
    }

    void dragBeyondEitherEndPinsTheValue()
    {
        SliderStrip strip;
        // The drag has to begin on the knob, because a press elsewhere on the slider isn't taken
        // by ordinary hit-testing.
        QTest::mousePress(strip.slider, Qt::LeftButton, {}, strip.knobCentre());
        QTest::mouseMove(strip.slider, strip.barPoint(-80));
        QCOMPARE(strip.slider->value(), 1.0);
        QTest::mouseMove(strip.slider, strip.barPoint(900));
        QCOMPARE(strip.slider->value(), 120.0);
        // Read after both moves, so that the difference counts the release alone.
        const int before = strip.changes;
        QTest::mouseRelease(strip.slider, Qt::LeftButton, {}, strip.barPoint(900));
        // Releasing sends one more change, with the release position.
        QCOMPARE(strip.changes, before + 1);
        QCOMPARE(strip.slider->value(), 120.0);
        QVERIFY(!strip.slider->knobLayer()->highlighted());
    }

    // Offsets are measured from the strip's top edge, negative upwards. At x = 250 the knob, which
    // starts at 35, is far away, so only the band decides. It reaches 15 points to either side:
    // -15 and 15 are taken, -16 is not.
    void onlyTheKnobAndTheBandAlongTheStripEdgeTakePresses_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("fromEdge");
        QTest::addColumn<bool>("taken");
        QTest::newRow("on the edge far from the knob") << 250 << 0 << true;
        QTest::newRow("15 above the edge") << 250 << -15 << true;
        QTest::newRow("15 below the edge") << 250 << 15 << true;
        QTest::newRow("16 above the edge") << 250 << -16 << false;
        QTest::newRow("inside the strip") << 250 << 30 << false;
    }

    void onlyTheKnobAndTheBandAlongTheStripEdgeTakePresses()
    {
        QFETCH(int, x);
        QFETCH(int, fromEdge);
        QFETCH(bool, taken);
        SliderStrip strip;
        const QPoint point(x, strip.strip.stripTop() + fromEdge);
        // Ordinary hit-testing finds the slider on its knob only.
        QVERIFY(!strip.slider->pointInside(strip.slider->mapFrom(&strip.strip, point)));
        QVERIFY(strip.slider->pointInside(strip.knobCentre()));
        // The strip's own hitTest is what widens the slider's reach. It hands over points in the
        // band even though the slider itself, as checked above, doesn't claim them.
        QCOMPARE(strip.strip.hitTest(point) == strip.slider, taken);
        // A press there (delivered as the window would) jumps the value to its x.
        QWidget* receiver = strip.strip.childAt(point);
        // Where no child claims the point, the strip gets the press only if its mask covers it.
        // Outside the mask nobody receives it, as with a real window.
        if (!receiver)
            receiver = strip.strip.mask().contains(point) ? &strip.strip : nullptr;
        if (receiver) {
            QTest::mousePress(receiver, Qt::LeftButton, {}, receiver->mapFrom(&strip.strip, point));
            QTest::mouseRelease(receiver, Qt::LeftButton, {}, receiver->mapFrom(&strip.strip, point));
        }
        // The reverse of the placing rule, mapping 12 to 1 and 312 to 120. For x = 250 it gives 1
        // + 238 / 300 * 119, about 95.4. A press that isn't taken leaves the slider at its initial
        // 10, so the comparison must then be false.
        const double expected = 1.0 + (x - 12.0) / 300.0 * 119.0;
        QCOMPARE(qFuzzyCompare(strip.slider->value(), expected), taken);
    }

    void firstTouchEndsTheHintForGood()
    {
        // Settings are shared between tests, and another test may already have touched a knob. The
        // flag is cleared explicitly so that the outcome doesn't depend on test order.
        TARNSettingsManager::sharedInstance().setValueForSetting(
            false, QStringLiteral("kHasInteractedWithPlaybackSlider"));
        {
            SliderStrip strip;
            QVERIFY(strip.slider->knobLayer()->hintMode());
            QVERIFY(strip.slider->knobLayer()->isPulsing());
            QTest::mouseClick(strip.slider, Qt::LeftButton, {}, strip.knobCentre());
            QVERIFY(!strip.slider->knobLayer()->hintMode());
            QVERIFY(!strip.slider->knobLayer()->isPulsing());
            QVERIFY(TARNSettingsManager::sharedInstance().hasInteractedWithPlaybackSlider());
        }
        // A new slider must start without the hint, which shows that the saved flag counts and not
        // just the state of the slider that was touched.
        SliderStrip later;
        QVERIFY(!later.slider->knobLayer()->hintMode());
    }

    void hiddenKnobDoesNotPulse()
    {
        TARNSettingsManager::sharedInstance().setValueForSetting(
            false, QStringLiteral("kHasInteractedWithPlaybackSlider"));
        SliderStrip strip;
        QVERIFY(strip.slider->knobLayer()->isPulsing());
        strip.strip.hide();
        QVERIFY(!strip.slider->knobLayer()->isPulsing());
        // Puts the flag back, so that sliders made by later tests don't start in hint mode.
        TARNSettingsManager::sharedInstance().setValueForSetting(
            true, QStringLiteral("kHasInteractedWithPlaybackSlider"));
    }

    // --- The date selector ---

    void dateLimitsFollowTheServerClock()
    {
        QCOMPARE(TARNPlaybackDateLimits::minimumDate(kZone), utc(2011, 4, 1, 14, 15));
        // 10:07:30 on the server: the last whole five minutes that have ended began at 10:00.
        QCOMPARE(TARNPlaybackDateLimits::maximumDate(double(utc(2024, 6, 3, 10, 7, 30).toSecsSinceEpoch())),
            utc(2024, 6, 3, 10, 0));
        // Exactly on a boundary, the five minutes starting at 10:05 have only begun. The last ones
        // to have ended began at 10:00, so the answer equals the one for 10:07:30.
        QCOMPARE(TARNPlaybackDateLimits::maximumDate(double(utc(2024, 6, 3, 10, 5, 0).toSecsSinceEpoch())),
            utc(2024, 6, 3, 10, 0));
    }

    // The clocks are pinned to 3 June 2024, 10:07:30, which makes 2011 the first year, 2024 the
    // last, and 10:00 that day the latest date. The button columns describe the state after the
    // step, whether or not it was taken.
    void yearStepsStayWithinTheRecordedYears_data()
    {
        QTest::addColumn<QDateTime>("shown");
        QTest::addColumn<int>("step");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");
        // One year back is 10 February 2011, a permitted year but before the first moment on 1
        // April, so the date is moved up to that moment.
        QTest::newRow("back to the first moment")
            << utc(2012, 2, 10, 9, 0) << -1 << utc(2011, 4, 1, 14, 15) << QStringLiteral("2011") << false << true;
        // 2010 is outside the range altogether, so the date stays as it is instead of jumping to
        // the earliest one.
        QTest::newRow("no step before 2011")
            << utc(2011, 6, 1, 9, 0) << -1 << utc(2011, 6, 1, 9, 0) << QStringLiteral("2011") << false << true;
        QTest::newRow("no step past this year")
            << utc(2024, 1, 5, 9, 0) << 1 << utc(2024, 1, 5, 9, 0) << QStringLiteral("2024") << true << false;
        QTest::newRow("forward a year") << utc(2022, 1, 5, 9, 0) << 1 << utc(2023, 1, 5, 9, 0) << QStringLiteral("2023")
                                        << true << true;
        // One year on is 3 June 2024, 12:00, two hours past the latest date, so the step ends at
        // 10:00.
        QTest::newRow("forward into the latest date")
            << utc(2023, 6, 3, 12, 0) << 1 << utc(2024, 6, 3, 10, 0) << QStringLiteral("2024") << true << false;
        // 29 February has no day in 2023: the step is not taken.
        QTest::newRow("29 February") << utc(2024, 2, 29, 9, 0) << -1 << utc(2024, 2, 29, 9, 0) << QStringLiteral("2024")
                                     << true << false;
    }

    void yearStepsStayWithinTheRecordedYears()
    {
        QFETCH(QDateTime, shown);
        QFETCH(int, step);
        QFETCH(QDateTime, expected);
        QFETCH(QString, year);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        TARNPlaybackDateSelectorViewController selector(shown);
        selector.setTimeZone(kZone);
        // Both clocks give the same fixed moment, so the expected limits hold on whatever day the
        // test runs.
        selector.setClocks([] { return double(utc(2024, 6, 3, 10, 7, 30).toSecsSinceEpoch()); },
            [] { return utc(2024, 6, 3, 10, 7, 30); });
        selector.loadViewIfNeeded();
        // Makes sure the starting date was shown unchanged. Otherwise a row that expects no step
        // could pass for the wrong reason.
        QCOMPARE(selector.datePicker()->date(), shown);
        selector.adjustDatePickerWithYearAdjustment(step);
        QCOMPARE(selector.datePicker()->date(), expected);
        QCOMPARE(selector.yearLabel()->text(), year);
        QCOMPARE(selector.prevYearButton()->isEnabled(), previousEnabled);
        QCOMPARE(selector.nextYearButton()->isEnabled(), nextEnabled);
    }

    void selectorWithoutADateOpensADayBeforeTheServerTime()
    {
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        const QDateTime server = planes.currentServerTime();
        TARNPlaybackDateSelectorViewController selector({});
        // 86400 seconds are one day. The server time is read here before the selector reads its
        // own, so the clock may tick once in between, and a second of difference is allowed.
        QVERIFY(std::abs(selector.selectedDate().toSecsSinceEpoch() - (server.toSecsSinceEpoch() - 86400)) <= 1);
    }

    // --- The controls on the map ---

    void cancellingTheFirstDateRemovesTheControls_data() { cancellationRows(); }

    void cancellingTheFirstDateRemovesTheControls()
    {
        QFETCH(UserInterfaceIdiom, idiom);
        QFETCH(bool, withEscape);
        openMap(idiom);
        // Without a date the controls first ask for one. Cancelling then leaves nothing to replay,
        // so the strip has to go along with the selector.
        container->showPlaybackControls(nullptr);
        QVERIFY(controls());
        QTRY_VERIFY(selectorOnScreen());
        cancelTheDateSelector(withEscape);
        QTRY_VERIFY(!container->playbackVC());
        QTRY_VERIFY(!window->rootViewController()->presentedViewController());
        QVERIFY(!TARNPlaneDataManager::sharedInstance().playbackActive());
    }

    void choosingADateStartsPlaybackAtIt()
    {
        openMap();
        container->showPlaybackControls(nullptr);
        QTRY_VERIFY(selectorOnScreen());
        TARNPlaybackDateSelectorViewController* selector = controls()->dateSelector();
        // Taken relative to the picker's own maximum, so it stays within the limits whatever the
        // current date is.
        const QDateTime chosen = selector->datePicker()->maximumDate().addSecs(-3600);
        selector->datePicker()->setDate(chosen);
        QTest::mouseClick(selector->setDateButton(), Qt::LeftButton);
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        QVERIFY(planes.playbackActive());
        QCOMPARE(planes.playbackStartTS(), double(chosen.toSecsSinceEpoch()));
        // The first selector must be fully dismissed before another is presented below.
        QTRY_VERIFY(!window->rootViewController()->presentedViewController());
        // Cancelling a later selection leaves playback running and the controls in place.
        TARNPlaybackViewController* strip = controls();
        strip->presentDateSelector();
        QTRY_VERIFY(selectorOnScreen());
        QTest::mouseClick(strip->dateSelector()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!window->rootViewController()->presentedViewController());
        QCOMPARE(controls(), strip);
        QVERIFY(strip->view()->isVisible());
        QVERIFY(planes.playbackActive());
        QCOMPARE(planes.playbackStartTS(), double(chosen.toSecsSinceEpoch()));
        QCOMPARE(strip->selectedDate(), chosen);
        // Stop leaves playback and takes the strip away.
        QTest::mouseClick(controls()->stopButton(), Qt::LeftButton);
        QVERIFY(!planes.playbackActive());
        QTRY_VERIFY(!container->playbackVC());
    }

    void controlsOpenedWithADateStartAtOnceAndFollowTheClock()
    {
        openMap();
        const QDateTime date = utc(2024, 5, 1, 12, 0);
        container->showPlaybackControlsWithDate(date);
        QVERIFY(controls());
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        // Playback starts as the strip appears, without asking for a date.
        QTRY_VERIFY(planes.playbackActive());
        QVERIFY(!controls()->dateSelector());
        // The strip is the bottom 60 points, with room above it for the knob.
        QWidget* strip = controls()->view();
        QCOMPARE(strip->geometry().bottom() + 1, container->view()->height());
        // The view is taller than the strip it draws. stripTop() is the room above for the knob,
        // and only what lies below it counts towards the 60 points. The cast relies on the
        // controller's view being a TARNPlaybackBackgroundView.
        QCOMPARE(strip->height() - static_cast<TARNPlaybackBackgroundView*>(strip)->stripTop(), 60);
        // The map's label (the chart warning, the count) stays readable above the strip and its knob.
        container->setMapLabelMessage(QStringLiteral("Chart data"));
        container->updateUI();
        QTRY_VERIFY(container->mapLabelView()->isVisible());
        QVERIFY(container->mapLabelView()->geometry().bottom() < strip->geometry().top());
        // Moves the replay to 12:01:30, so a label still showing the start at 12:00 would be
        // caught. The label holds the date in HTML-escaped form, so the expected text is escaped
        // too.
        planes.setPlaybackCurrentTS(double(date.addSecs(90).toSecsSinceEpoch()));
        controls()->updateUI();
        QVERIFY2(controls()->dateLabel()->text().contains(controls()->formattedDate(date.addSecs(90)).toHtmlEscaped()),
            qPrintable(controls()->dateLabel()->text()));
        QVERIFY(
            controls()->dateLabel()->text().contains(QStringLiteral("Showing historic flights. Tap to change date.")));
    }

    // The strip reads the replayed moment; a tap on it offers that moment to change from, not
    // the moment the replay began. The replay is paused, so that its date stands in the strip
    // (while its data is on its way a spinner stands there instead); on a phone the buttons
    // and the date are tapped with a finger.
    void dateSelectorOfAReplayOpensAtTheMomentTheStripShows_data()
    {
        QTest::addColumn<UserInterfaceIdiom>("idiom");
        QTest::newRow("tablet") << UserInterfaceIdiom::Pad;
        QTest::newRow("phone") << UserInterfaceIdiom::Phone;
    }

    void dateSelectorOfAReplayOpensAtTheMomentTheStripShows()
    {
        QFETCH(UserInterfaceIdiom, idiom);
        openMap(idiom);
        const QDateTime began = utc(2024, 5, 1, 12, 37);
        container->showPlaybackControlsWithDate(began);
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        QTRY_VERIFY(planes.playbackActive());
        // Playback started by itself, so the first tap on the play button pauses it.
        tapAsTheUserDoes(controls()->playButton(), idiom);
        QVERIFY(planes.playbackPaused());
        const QDateTime shown = utc(2024, 5, 1, 12, 49, 36);
        // The moment is neither the start nor a multiple of five minutes, and it carries a
        // fraction. The picker must show 12:49:36 exactly, with only the 0.4 seconds dropped.
        planes.setPlaybackCurrentTS(double(shown.toSecsSinceEpoch()) + 0.4);
        controls()->updateUI();
        // Both must be visible before the tap, since it is aimed at the place where the button
        // stands in the window.
        QTRY_VERIFY(controls()->dateLabel()->isVisible() && controls()->dateButton()->isVisible());
        QVERIFY(controls()->dateLabel()->text().contains(controls()->formattedDate(shown).toHtmlEscaped()));
        tapAsTheUserDoes(controls()->dateButton(), idiom);
        QTRY_VERIFY(selectorOnScreen());
        QCOMPARE(controls()->dateSelector()->datePicker()->date(), shown);
        cancelTheDateSelector(false);
        QTRY_VERIFY(!window->rootViewController()->presentedViewController());
    }

    void speedFollowsTheSliderAndPlayPauseToggles()
    {
        openMap();
        container->showPlaybackControlsWithDate(utc(2024, 5, 1, 12, 0));
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        QTRY_VERIFY(planes.playbackActive());
        // The playback speed is a whole number, cut off like the knob's label: 10.7 gives 10,
        // where rounding would give 11.
        controls()->speedSlider()->setValue(10.7);
        QCOMPARE(planes.playbackSpeed(), 10);
        QTest::mouseClick(controls()->playButton(), Qt::LeftButton);
        QVERIFY(planes.playbackPaused());
        QTest::mouseClick(controls()->playButton(), Qt::LeftButton);
        QVERIFY(!planes.playbackPaused());
    }

    void spinnerHidesTheDateWhileDataIsMissing()
    {
        openMap();
        container->showPlaybackControlsWithDate(utc(2024, 5, 1, 12, 0));
        QTRY_VERIFY(TARNPlaneDataManager::sharedInstance().playbackActive());
        // Set on the container, yet checked on the strip, so this also covers the passing on of
        // the state.
        container->setShowLoadingActivityIndicator(true);
        QVERIFY(controls()->activityIndicatorView()->isAnimating());
        // isHidden() looks at the label's own state, while isVisible() would also depend on its
        // ancestors being shown.
        QVERIFY(controls()->dateLabel()->isHidden());
        container->setShowLoadingActivityIndicator(false);
        QVERIFY(!controls()->activityIndicatorView()->isAnimating());
        QVERIFY(!controls()->dateLabel()->isHidden());
    }
};

// Supplies main(), which creates the application object and runs the class. The .moc include after
// it is needed because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestPlaybackControls)
#include "tst_playbackcontrols.moc"
