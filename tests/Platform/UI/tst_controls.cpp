#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/SegmentedControl.h"
#include "Platform/UI/Switch.h"

#include <QtTest>

using namespace sv;

namespace {
// Counts the actions a control sends, by event.
struct ActionLog {
    int valueChanged = 0;
    int touchUpInside = 0;
    void attach(Control& control, QObject* context)
    {
        control.addTarget(context, ControlEvent::ValueChanged, [this](Control*) { ++valueChanged; });
        control.addTarget(context, ControlEvent::TouchUpInside, [this](Control*) { ++touchUpInside; });
    }
};

void drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}
} // namespace

class TestControls : public QObject {
    Q_OBJECT

private slots:
    void init() { AnimationDriver::shared().setManualClock(true); }
    void cleanup() { AnimationDriver::shared().setManualClock(false); }

    void switchClickFlipsItAndTellsTheTargetsOnce()
    {
        QWidget window;
        Switch control(&window);
        window.show();
        QObject context;
        ActionLog log;
        log.attach(control, &context);

        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 15));
        QVERIFY(control.isOn());
        QCOMPARE(log.valueChanged, 1);
        QCOMPARE(log.touchUpInside, 1);
        // The thumb slides over a quarter of a second, then rests on the on side.
        AnimationDriver::shared().advance(0.1);
        QVERIFY(control.thumbPosition() > 0.0 && control.thumbPosition() < 1.0);
        AnimationDriver::shared().advance(0.2);
        QCOMPARE(control.thumbPosition(), 1.0);
        QVERIFY(!AnimationDriver::shared().isActive(nullptr));
        QCOMPARE(AnimationDriver::shared().activeClientCount(), 0);

        QTest::keyClick(&control, Qt::Key_Space);
        QVERIFY(!control.isOn());
        QCOMPARE(log.valueChanged, 2);
    }

    void switchSetFromCodeTellsNoTarget()
    {
        Switch control;
        ActionLog log;
        QObject context;
        log.attach(control, &context);
        QSignalSpy toggled(&control, &Switch::toggled);
        control.setOn(true);
        control.setOn(true);
        QCOMPARE(control.thumbPosition(), 1.0);
        QCOMPARE(log.valueChanged, 0);
        QCOMPARE(toggled.count(), 1);
    }

    void switchDragLandsOnTheNearerSide_data()
    {
        QTest::addColumn<bool>("startOn");
        QTest::addColumn<int>("toX");
        QTest::addColumn<bool>("endOn");
        QTest::addColumn<int>("valueChanges");
        QTest::newRow("off dragged right turns on") << false << 48 << true << 1;
        QTest::newRow("off dragged under half way stays off") << false << 18 << false << 0;
        QTest::newRow("on dragged left turns off") << true << 2 << false << 1;
    }

    void switchDragLandsOnTheNearerSide()
    {
        QFETCH(bool, startOn);
        QFETCH(int, toX);
        QFETCH(bool, endOn);
        QFETCH(int, valueChanges);
        QWidget window;
        Switch control(&window);
        window.show();
        control.setOn(startOn);
        QObject context;
        ActionLog log;
        log.attach(control, &context);
        drag(&control, QPoint(startOn ? 40 : 10, 15), QPoint(toX, 15));
        QCOMPARE(control.isOn(), endOn);
        QCOMPARE(log.valueChanged, valueChanges);
    }

    void disabledSwitchIgnoresClicks()
    {
        QWidget window;
        Switch control(&window);
        window.show();
        control.setEnabled(false);
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 15));
        QVERIFY(!control.isOn());
    }

    void targetsGoWithTheirContextAndCanBeRemoved()
    {
        Switch control;
        int calls = 0;
        {
            QObject context;
            control.addTarget(&context, ControlEvent::ValueChanged, [&](Control*) { ++calls; });
            QCOMPARE(control.targetCount(ControlEvent::ValueChanged), 1);
        }
        control.sendActionsForControlEvents(ControlEvent::ValueChanged);
        QCOMPARE(calls, 0);
        QCOMPARE(control.targetCount(ControlEvent::ValueChanged), 0);

        // A reused cell drops every value-changed target of its switch, whoever added it.
        QObject screen;
        control.addTarget(&screen, ControlEvent::ValueChanged, [&](Control*) { ++calls; });
        control.addTarget(
            nullptr, ControlEvent::ValueChanged | ControlEvent::TouchUpInside, [&](Control*) { ++calls; });
        control.removeAllTargets(ControlEvent::ValueChanged);
        control.sendActionsForControlEvents(ControlEvent::ValueChanged);
        QCOMPARE(calls, 0);
        control.sendActionsForControlEvents(ControlEvent::TouchUpInside);
        QCOMPARE(calls, 1);
    }

    void segmentClickSelectsAndTellsOnlyOnChange()
    {
        QWidget window;
        SegmentedControl control({ "Kts", "MPH", "KM/H" }, &window);
        control.setGeometry(0, 0, 300, 29);
        window.show();
        QCOMPARE(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
        QObject context;
        ActionLog log;
        log.attach(control, &context);

        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(250, 14));
        QCOMPARE(control.selectedSegmentIndex(), 2);
        QCOMPARE(log.valueChanged, 1);
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(260, 14));
        QCOMPARE(log.valueChanged, 1);

        // A press that slides onto another segment selects the one it is released on.
        drag(&control, QPoint(150, 14), QPoint(20, 14));
        QCOMPARE(control.selectedSegmentIndex(), 0);
        QCOMPARE(log.valueChanged, 2);

        control.setEnabledForSegmentAtIndex(false, 1);
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(150, 14));
        QCOMPARE(control.selectedSegmentIndex(), 0);
        QCOMPARE(log.valueChanged, 2);

        // The arrow keys step over the disabled segment.
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_Right);
        QCOMPARE(control.selectedSegmentIndex(), 2);
        QTest::keyClick(&control, Qt::Key_Right);
        QCOMPARE(control.selectedSegmentIndex(), 2);
        QCOMPARE(log.valueChanged, 3);
    }

    void segmentSelectionFollowsInsertsAndRemovals()
    {
        SegmentedControl control({ "Standard", "Satellite", "Hybrid", "Terrain" });
        control.setSelectedSegmentIndex(3);
        control.removeSegmentAtIndex(3);
        QCOMPARE(control.numberOfSegments(), 3);
        QCOMPARE(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
        control.setSelectedSegmentIndex(1);
        control.insertSegmentWithTitle("First", 0);
        QCOMPARE(control.selectedSegmentIndex(), 2);
        QCOMPARE(control.titleForSegmentAtIndex(2), QString("Satellite"));
        control.setSelectedSegmentIndex(7);
        QCOMPARE(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
        control.setSelectedSegmentIndex(-3);
        QCOMPARE(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    }

    void segmentImageTakesThePlaceOfItsTitle()
    {
        SegmentedControl control({ "", "", "Both" });
        QImage inbound(16, 16, QImage::Format_ARGB32_Premultiplied);
        inbound.fill(Qt::black);
        control.setImageForSegmentAtIndex(inbound, 0);
        control.setSelectedSegmentIndex(0);
        control.resize(150, 29);
        const QImage shown = control.grab().toImage();
        // The selected segment is filled with the tint and its image drawn white over it.
        const QRectF segment = control.rectForSegmentAtIndex(0);
        QCOMPARE(shown.pixelColor(segment.center().toPoint()), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(QPoint(5, 5)).rgb(), QColor(0, 122, 255).rgb());
        QCOMPARE(control.imageForSegmentAtIndex(0).size(), QSize(16, 16));
    }

    void momentarySegmentsKeepNoSelection()
    {
        QWidget window;
        SegmentedControl control({ "A", "B" }, &window);
        control.setMomentary(true);
        control.setGeometry(0, 0, 100, 29);
        window.show();
        QObject context;
        ActionLog log;
        log.attach(control, &context);
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(75, 14));
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(75, 14));
        QCOMPARE(log.valueChanged, 2);
        QCOMPARE(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    }

    void imagePlacedByContentMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("expected");
        // A 50 × 25 picture in a 100 × 100 view.
        QTest::newRow("scale to fill") << int(ContentMode::ScaleToFill) << QRectF(0, 0, 100, 100);
        QTest::newRow("aspect fit") << int(ContentMode::ScaleAspectFit) << QRectF(0, 25, 100, 50);
        QTest::newRow("aspect fill") << int(ContentMode::ScaleAspectFill) << QRectF(-50, 0, 200, 100);
        QTest::newRow("centre") << int(ContentMode::Center) << QRectF(25, 37.5, 50, 25);
        QTest::newRow("bottom right") << int(ContentMode::BottomRight) << QRectF(50, 75, 50, 25);
        QTest::newRow("top left") << int(ContentMode::TopLeft) << QRectF(0, 0, 50, 25);
    }

    void imagePlacedByContentMode()
    {
        QFETCH(int, mode);
        QFETCH(QRectF, expected);
        QCOMPARE(imageRectForContentMode(ContentMode(mode), QSizeF(50, 25), QRectF(0, 0, 100, 100)), expected);
        QVERIFY(imageRectForContentMode(ContentMode(mode), QSizeF(0, 25), QRectF(0, 0, 100, 100)).isNull());
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
