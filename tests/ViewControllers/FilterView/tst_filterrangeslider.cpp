// The range slider: which knob a press takes, how a drag moves it, and that a press that
// never ends lets go of its knob.

#include <ViewControllers/FilterView/FilterRangeSlider.h>

#include <QTest>

namespace {

struct Recorder : FilterRangeSliderDelegate {
    QList<QPair<float, float>> reports;
    void sliderDidChangeValues(FilterRangeSlider*, float min, float max) override { reports.append({ min, max }); }
};

// Delivers a move straight to the widget, at mid-height and with the left button held. The changed
// button is NoButton, as a move changes none. x may lie outside the widget, as in a drag that has
// left it.
void move(QWidget* widget, double x)
{
    const QPointF at(x, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The numbers in these tests rest on one geometry: a knob is 16 wide, the track is the slider's
// width less 16, and a knob's left edge sits at value times track. At 216 wide, value 0.25 puts
// the edge at 50 and the centre at 58.
class tst_FilterRangeSlider : public QObject {
    Q_OBJECT

private slots:
    void pressTakesTheKnobWithin20Points_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("grabbed"); // 0 none, 1 lower, 2 upper
        // 216 wide: the track is 200, the lower knob at 0.25 spans 50..66, the upper at 0.75 150..166.
        QTest::newRow("on the lower knob") << 58.0 << 1;
        // toPoint() rounds this to 31, which is 19 points left of the knob's edge at 50.
        QTest::newRow("20 points left of the lower knob") << 30.5 << 1;
        // 21 points from the edge at 50, one too many.
        QTest::newRow("just past 20 points") << 29.0 << 0;
        // 42 points from the edge of either knob.
        QTest::newRow("between, far from both") << 108.0 << 0;
        // Rounds to 186, exactly 20 past the edge at 166, so the limit itself still counts as a
        // hit.
        QTest::newRow("20 points right of the upper knob") << 185.5 << 2;
    }

    void pressTakesTheKnobWithin20Points()
    {
        QFETCH(double, x);
        QFETCH(int, grabbed);
        FilterRangeSlider slider;
        slider.resize(216, 30);
        slider.minKnob()->setValue(0.25f);
        slider.maxKnob()->setValue(0.75f);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPointF(x, 15).toPoint());
        // Null when no knob is expected, so the comparison below also covers presses that must
        // take nothing.
        FilterRangeSlider::FilterRangeKnob* expected = grabbed == 1 ? slider.minKnob()
            : grabbed == 2                                          ? slider.maxKnob()
                                                                    : nullptr;
        QCOMPARE(slider.draggingKnob(), expected);
        if (expected)
            QVERIFY(expected->dragging());
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPointF(x, 15).toPoint());
        QVERIFY(!slider.draggingKnob());
        QVERIFY(!slider.minKnob()->dragging() && !slider.maxKnob()->dragging());
    }

    // The ends of the track and the other knob act differently: a move past an end is cut to the
    // end and still reported, while a move past the other knob is ignored and not reported.
    void dragMovesByThePointerAndNeverPastTheOtherKnob_data()
    {
        QTest::addColumn<int>("knob"); // 1 lower, 2 upper
        QTest::addColumn<QList<double>>("path"); // pointer x positions after the press
        QTest::addColumn<float>("lower");
        QTest::addColumn<float>("upper");
        QTest::addColumn<int>("reports");
        // 216 wide: a track of 200, so 20 points are 0.1. Lower at 0, upper at 1.
        QTest::newRow("lower moves with the pointer") << 1 << QList<double> { 28, 48 } << 0.2f << 1.0f << 2;
        QTest::newRow("past the left end stays at 0") << 1 << QList<double> { -40 } << 0.0f << 1.0f << 1;
        QTest::newRow("upper past the right end stays at 1") << 2 << QList<double> { 230 } << 0.2f << 1.0f << 1;
        // From the press at 8, 108 gives 100/200 = 0.5 and 188 gives 0.9. 230 would give 1.11,
        // beyond the upper knob, so the last good value stays and only two reports come.
        QTest::newRow("lower stops short of the upper knob")
            << 1 << QList<double> { 108, 188, 230 } << 0.9f << 1.0f << 2;
        // From 208 to -200 is -408/200, far below the lower knob at 0.2. The upper knob stays at 1
        // and is not moved up against the lower one.
        QTest::newRow("a jump past the other knob is dropped whole")
            << 2 << QList<double> { -200 } << 0.2f << 1.0f << 0;
    }

    void dragMovesByThePointerAndNeverPastTheOtherKnob()
    {
        QFETCH(int, knob);
        QFETCH(QList<double>, path);
        QFETCH(float, lower);
        QFETCH(float, upper);
        QFETCH(int, reports);
        FilterRangeSlider slider;
        Recorder recorder;
        slider.setDelegate(&recorder);
        slider.resize(216, 30);
        const bool upperTest = knob == 2;
        // For upper-knob rows the lower knob is moved off 0, so that there is a knob to run into
        // before the track ends.
        slider.minKnob()->setValue(upperTest ? 0.2f : 0.0f);
        slider.maxKnob()->setValue(1.0f);
        // The centres of the knobs: 1.0 * 200 + 8 = 208 and 0 * 200 + 8 = 8.
        const double start = upperTest ? 208 : 8;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(start), 15));
        for (double x : path)
            move(&slider, x);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(int(path.last()), 15));
        // A tolerance, since the value is a float worked out from pointer distances.
        QVERIFY(qAbs(slider.minKnob()->value() - lower) < 1e-4);
        QVERIFY(qAbs(slider.maxKnob()->value() - upper) < 1e-4);
        QCOMPARE(recorder.reports.size(), reports);
        if (reports) {
            // Compared exactly: the report must carry the very values the knobs hold.
            QCOMPARE(recorder.reports.last().first, slider.minKnob()->value());
            QCOMPARE(recorder.reports.last().second, slider.maxKnob()->value());
        }
        QCOMPARE(slider.min(), slider.minKnob()->value());
    }

    void valuesFromOutsideAreKeptWithinTheTrack()
    {
        FilterRangeSlider slider;
        // 116 wide leaves a track of 100, so a value cut to 1 puts the knob at x 100. Its y of 7
        // is (30 - 16) / 2.
        slider.resize(116, 30);
        slider.maxKnob()->setValue(1.5f);
        QCOMPARE(slider.maxKnob()->value(), 1.0f);
        QCOMPARE(slider.maxKnob()->frame(), QRectF(100, 7, 16, 16));
        slider.minKnob()->setValue(-0.5f);
        QCOMPARE(slider.minKnob()->frame(), QRectF(0, 7, 16, 16));
    }

    void cancelledPressLetsGoOfItsKnob()
    {
        QWidget window;
        FilterRangeSlider slider(&window);
        slider.resize(216, 30);
        window.show();
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(8, 15));
        QCOMPARE(slider.draggingKnob(), slider.minKnob());
        // Hiding in mid-press stands for a press whose release never arrives; it has to free the
        // knob by itself.
        slider.hide();
        QVERIFY(!slider.draggingKnob());
        QVERIFY(!slider.minKnob()->dragging());
        // A later move belongs to no press: nothing moves.
        slider.show();
        // If the knob were still held, this would take it to (100 - 8) / 200 = 0.46.
        move(&slider, 100);
        QCOMPARE(slider.minKnob()->value(), 0.0f);
    }

    void sliderNarrowerThanAKnobMovesNothing()
    {
        Recorder recorder;
        // The track is 0 wide at 16 and negative at 10. Dividing a pointer distance by it must not
        // put an infinite or NaN value into a knob.
        for (int width : { 16, 10 }) {
            FilterRangeSlider slider;
            slider.setDelegate(&recorder);
            slider.resize(width, 30);
            QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(2, 15));
            move(&slider, 40);
            QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(40, 15));
            QCOMPARE(slider.minKnob()->value(), 0.0f);
            QVERIFY(std::isfinite(slider.maxKnob()->value()));
        }
        QVERIFY(recorder.reports.isEmpty());
    }

    void delegateGoneIsNotCalled()
    {
        struct ScreenRecorder : QObject, Recorder { };
        FilterRangeSlider slider;
        slider.resize(216, 30);
        auto* screen = new ScreenRecorder;
        slider.setDelegate(screen);
        delete screen;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(8, 15));
        // 40 points of a 200 track is 0.2. The check that the value passed 0.1 proves that the
        // drag really ran, and so got to the point of reporting with no delegate left.
        move(&slider, 48);
        QVERIFY(!slider.delegate());
        QVERIFY(slider.minKnob()->value() > 0.1f);
    }
};

QTEST_MAIN(tst_FilterRangeSlider)
#include "tst_filterrangeslider.moc"
