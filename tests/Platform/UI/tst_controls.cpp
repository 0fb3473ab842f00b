#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/Appearance.h>
#include <Platform/UI/BarButton.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/CardActionButton.h>
#include <Platform/UI/DatePicker.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/SearchBar.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Slider.h>
#include <Platform/UI/Stepper.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/WeakDelegate.h>
#include <Platform/UI/Window.h>

#include <QClipboard>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cmath>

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

// A control of each kind that draws a keyboard focus frame.
QWidget* makeFocusableControl(const QString& kind, QWidget* parent)
{
    QWidget* control = nullptr;
    if (kind == QLatin1String("button")) {
        auto* button = new Button(Button::Type::System, parent);
        button->setTitleForState(QStringLiteral("Close"));
        control = button;
    } else if (kind == QLatin1String("bar button")) {
        auto* button = new BarButton(parent);
        button->setText(QStringLiteral("Done"));
        control = button;
    } else if (kind == QLatin1String("segmented control")) {
        control = new SegmentedControl({ QStringLiteral("Off"), QStringLiteral("On") }, parent);
    } else if (kind == QLatin1String("card action")) {
        control = new CardActionButton(QStringLiteral("Continue"), parent);
    } else if (kind == QLatin1String("switch")) {
        control = new Switch(parent);
    } else {
        control = new Slider(parent);
    }
    control->setGeometry(QRect(QPoint(10, 50), control->sizeHint().expandedTo(QSize(60, 28))));
    return control;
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

    // As the launch sets them: tint and on tint both the tint colour. The inside of the track
    // beside the thumb tells the state: bare and ringed in the tint when off, filled when on.
    void switchTrackIsFilledOnlyWhenOn()
    {
        const QColor tint(89, 119, 230);
        Appearance::shared().switchTintColor = tint;
        Appearance::shared().switchOnTintColor = tint;
        const auto restore = qScopeGuard([] { Appearance::shared().reset(); });
        QWidget window;
        Switch control(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
                && std::abs(a.blue() - b.blue()) < 12;
        };
        // Midway between the thumb and the far end of the track; the ring at the top middle.
        const auto pixelAt = [&control](double x, double y) {
            const QImage picture = control.grab().toImage();
            const double ratio = picture.width() / double(control.width());
            return picture.pixelColor(int(x * control.width() * ratio), int(y * ratio));
        };
        const double middle = control.height() / 2.0;
        QVERIFY2(!near(pixelAt(0.88, middle), tint), qPrintable(pixelAt(0.88, middle).name()));
        QVERIFY2(near(pixelAt(0.5, 1), tint), qPrintable(pixelAt(0.5, 1).name()));
        control.setOn(true);
        QVERIFY2(near(pixelAt(0.12, middle), tint), qPrintable(pixelAt(0.12, middle).name()));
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

    void pressEndedWithoutReleaseIsCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden") << QStringLiteral("hide");
        QTest::newRow("disabled") << QStringLiteral("disable");
        QTest::newRow("touch cancelled") << QStringLiteral("touch");
    }

    void pressEndedWithoutReleaseIsCancelled()
    {
        QFETCH(QString, how);
        QWidget window;
        Button control(&window);
        control.resize(80, 30);
        window.show();
        int cancels = 0;
        int ups = 0;
        control.addTarget(nullptr, ControlEvent::TouchCancel, [&](Control*) { ++cancels; });
        control.addTarget(nullptr, ControlEvent::TouchUpInside, [&](Control*) { ++ups; });
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(10, 15));
        QVERIFY(control.isHighlighted());
        if (how == QLatin1String("hide")) {
            control.hide();
        } else if (how == QLatin1String("disable")) {
            control.setEnabled(false);
        } else {
            QEvent cancel(QEvent::TouchCancel);
            QCoreApplication::sendEvent(&control, &cancel);
        }
        QCOMPARE(cancels, 1);
        QVERIFY(!control.isHighlighted());
        QVERIFY(!control.isTracking());
        // A release that still arrives belongs to no press any more.
        control.show();
        control.setEnabled(true);
        QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(10, 15));
        QCOMPARE(ups, 0);
        QCOMPARE(cancels, 1);
    }

    void weakDelegateReadsNullOnceItsObjectIsGone()
    {
        struct Listener {
            virtual ~Listener() = default;
        };
        struct ScreenListener : QObject, Listener { };
        struct PlainListener : Listener { };
        auto* screen = new ScreenListener;
        WeakDelegate<Listener> weak = screen;
        QCOMPARE(weak.get(), static_cast<Listener*>(screen));
        delete screen;
        QVERIFY(!weak);
        PlainListener plain;
        weak = &plain;
        QCOMPARE(weak.get(), static_cast<Listener*>(&plain));
        weak = nullptr;
        QVERIFY(!weak.get());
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

    void imageTurnsClockwiseAboutItsCentre()
    {
        // An arrow pointing up (the top row of pixels set) turned a quarter clockwise points right.
        QImage arrow(20, 20, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(Qt::transparent);
        for (int x = 0; x < 20; ++x)
            arrow.setPixelColor(x, 0, Qt::black);
        ImageView view(arrow);
        view.resize(20, 20);
        view.setRotation(M_PI / 2);
        const QImage turned = view.grab().toImage();
        QVERIFY(turned.pixelColor(19, 10).lightness() < 60);
        QVERIFY(turned.pixelColor(10, 0).lightness() > 150);
    }

    void sliderKeepsItsValueWithinItsLimits()
    {
        QWidget window;
        Slider slider(&window);
        slider.setGeometry(0, 0, 228, 31);
        slider.setMinimumValue(1000.0f);
        slider.setMaximumValue(160934.0f);
        window.show();
        QCOMPARE(slider.value(), 1000.0f);
        slider.setValue(200000.0f);
        QCOMPARE(slider.value(), 160934.0f);
        slider.setValue(-5.0f);
        QCOMPARE(slider.value(), 1000.0f);

        QObject context;
        ActionLog log;
        log.attach(slider, &context);
        // A continuous slider reports while the thumb moves; the far end is the maximum.
        drag(&slider, slider.thumbRect().center().toPoint(), QPoint(400, 15));
        QCOMPARE(slider.value(), 160934.0f);
        QVERIFY(log.valueChanged >= 2);

        slider.setContinuous(false);
        log.valueChanged = 0;
        drag(&slider, slider.thumbRect().center().toPoint(), QPoint(114, 15));
        QCOMPARE(log.valueChanged, 1);
        QVERIFY(std::abs(slider.value() - (1000.0f + 159934.0f / 2)) < 2000.0f);

        slider.setFocus();
        QTest::keyClick(&slider, Qt::Key_Home);
        QCOMPARE(slider.value(), 1000.0f);
        QCOMPARE(log.valueChanged, 2);
    }

    void stepperStepsWithinItsLimitsOrWraps()
    {
        QWidget window;
        Stepper stepper(&window);
        stepper.setMinimumValue(0);
        stepper.setMaximumValue(2);
        stepper.setStepValue(1);
        window.show();
        QObject context;
        ActionLog log;
        log.attach(stepper, &context);
        const QPoint minus(20, 14), plus(74, 14);
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, minus);
        QCOMPARE(stepper.value(), 0.0);
        QCOMPARE(log.valueChanged, 0);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&stepper, Qt::LeftButton, {}, plus);
        QCOMPARE(stepper.value(), 2.0);
        QCOMPARE(log.valueChanged, 2);
        stepper.setWraps(true);
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, plus);
        QCOMPARE(stepper.value(), 0.0);
        QCOMPARE(log.valueChanged, 3);
        stepper.setValue(7);
        QCOMPARE(stepper.value(), 2.0);
        QCOMPARE(log.valueChanged, 3);
    }

    void pageControlMovesOnePageTowardTheClick()
    {
        QWidget window;
        PageControl pages(&window);
        pages.setNumberOfPages(3);
        pages.setGeometry(0, 0, 200, 37);
        window.show();
        QObject context;
        ActionLog log;
        log.attach(pages, &context);
        QTest::mouseClick(&pages, Qt::LeftButton, {}, QPoint(190, 18));
        QCOMPARE(pages.currentPage(), 1);
        QTest::mouseClick(&pages, Qt::LeftButton, {}, QPoint(190, 18));
        QTest::mouseClick(&pages, Qt::LeftButton, {}, QPoint(190, 18));
        QCOMPARE(pages.currentPage(), 2);
        QCOMPARE(log.valueChanged, 2);
        QTest::mouseClick(&pages, Qt::LeftButton, {}, QPoint(5, 18));
        QCOMPARE(pages.currentPage(), 1);
        pages.setCurrentPage(9);
        QCOMPARE(pages.currentPage(), 2);
        pages.setHidesForSinglePage(true);
        pages.setNumberOfPages(1);
        QVERIFY(pages.isHidden());
    }

    void datePickerKeepsWithinItsLimitsAndStepsByItsInterval()
    {
        QWidget window;
        DatePicker picker(&window);
        const QTimeZone zone("Europe/London");
        picker.setTimeZone(zone);
        const QDateTime minimum(QDate(2011, 4, 1), QTime(14, 15), zone);
        const QDateTime maximum(QDate(2024, 6, 3), QTime(10, 0), zone);
        picker.setMinimumDate(minimum);
        picker.setMaximumDate(maximum);
        window.show();
        // A date from code keeps its seconds and is brought within the limits.
        picker.setDate(QDateTime(QDate(2024, 6, 2), QTime(10, 7, 30), zone));
        QCOMPARE(picker.date(), QDateTime(QDate(2024, 6, 2), QTime(10, 7, 30), zone));
        picker.setDate(QDateTime(QDate(2012, 2, 10), QTime(10, 7), zone).addYears(-1));
        QCOMPARE(picker.date(), minimum);
        picker.setDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0), zone));
        QCOMPARE(picker.date(), maximum);

        QObject context;
        ActionLog log;
        log.attach(picker, &context);
        picker.setMinuteInterval(15);
        picker.setDate(QDateTime(QDate(2020, 5, 5), QTime(9, 7), zone));
        picker.stepSection(QDateTimeEdit::MinuteSection, 1);
        QCOMPARE(picker.date().time(), QTime(9, 15));
        picker.stepSection(QDateTimeEdit::MinuteSection, 1);
        QCOMPARE(picker.date().time(), QTime(9, 30));
        QCOMPARE(log.valueChanged, 2);
        // A step past the maximum lands on it.
        picker.setDate(maximum.addSecs(-60 * 60 * 24));
        picker.stepSection(QDateTimeEdit::YearSection, 1);
        QCOMPARE(picker.date(), maximum);
        picker.setMinuteInterval(7);
        QCOMPARE(picker.minuteInterval(), 1);
    }

    void textFieldAsksItsDelegateAndShowsItsClearButton()
    {
        struct Delegate : TextFieldDelegate {
            QStringList changes;
            int returns = 0;
            bool textFieldShouldChangeCharactersInRangeReplacementString(
                TextField& field, int start, int length, const QString& text) override
            {
                // The field still reads as before the change while its delegate decides.
                changes << QStringLiteral("%1|%2,%3:%4").arg(field.text()).arg(start).arg(length).arg(text);
                // A change that would leave the field empty from its start is refused.
                return !(start == 0 && text.isEmpty() && length > 0);
            }
            bool textFieldShouldReturn(TextField&) override
            {
                ++returns;
                return true;
            }
        } delegate;
        QWidget window;
        TextField field(&window);
        field.setGeometry(0, 0, 240, 30);
        field.setPlaceholder("Enter part or full squawk");
        field.setClearButtonMode(TextField::ViewMode::WhileEditing);
        field.setDelegate(&delegate);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int editing = 0, exits = 0;
        QObject context;
        field.addTarget(&context, ControlEvent::EditingChanged, [&](Control*) { ++editing; });
        field.addTarget(&context, ControlEvent::EditingDidEndOnExit, [&](Control*) { ++exits; });

        QVERIFY(field.becomeFirstResponder());
        QVERIFY(field.isEditing());
        QVERIFY(field.clearButton()->isHidden());
        QTest::keyClicks(field.lineEdit(), "77");
        QCOMPARE(field.text(), QString("77"));
        QCOMPARE(delegate.changes, (QStringList { "|0,0:7", "7|1,0:7" }));
        QCOMPARE(editing, 2);
        QVERIFY(!field.clearButton()->isHidden());
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(field.text(), QString("7"));
        // The delegate refuses emptying the field by typing.
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(field.text(), QString("7"));
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(delegate.returns, 1);
        QCOMPARE(exits, 1);

        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        QCOMPARE(field.text(), QString());
        QCOMPARE(editing, 4);
        QVERIFY(field.clearButton()->isHidden());
        QCOMPARE(field.lineEdit()->placeholderText(), QString("Enter part or full squawk"));
    }

    // A field told to give up the keyboard while another window holds it stays without it when
    // its own window comes forward again: it would otherwise still be that window's focus, take
    // the keyboard back and begin editing anew.
    void textFieldResignedInTheBackgroundStaysResignedWhenItsWindowComesForward()
    {
        Window window;
        window.resize(300, 200);
        TextField field(&window);
        field.setGeometry(0, 0, 240, 30);
        int began = 0;
        QObject context;
        field.addTarget(&context, ControlEvent::EditingDidBegin, [&](Control*) { ++began; });
        QWidget other;
        window.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(field.becomeFirstResponder());
        QVERIFY(field.isEditing());
        const int beganBefore = began;

        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow() && !window.isActiveWindow());
        QVERIFY(!field.isEditing());
        QVERIFY(field.resignFirstResponder());
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(window.focusWidget() != field.lineEdit());
        QVERIFY(!field.isEditing());
        QCOMPARE(began, beganBefore);
    }

    void secureTextIsNeverShownCopiedOrUndone()
    {
        QWidget window;
        TextField field(&window);
        field.setGeometry(0, 0, 240, 30);
        field.setSecureTextEntry(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field.becomeFirstResponder();
        QTest::keyClicks(field.lineEdit(), "hunter2");
        QCOMPARE(field.text(), QString("hunter2"));
        QVERIFY(!field.lineEdit()->displayText().contains("hunter2"));
        QGuiApplication::clipboard()->setText("before");
        field.lineEdit()->selectAll();
        QTest::keyClick(field.lineEdit(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(field.lineEdit(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(field.text(), QString("hunter2"));
        QTest::keyClick(field.lineEdit(), Qt::Key_End);
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(field.lineEdit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.text(), QString("hunter"));
        QVERIFY(field.lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
        QCOMPARE(field.lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    }

    void searchBarTellsItsDelegateOfTextSearchAndCancel()
    {
        struct Delegate : SearchBarDelegate {
            QStringList calls;
            void searchBarTextDidChange(SearchBar&, const QString& text) override { calls << "change:" + text; }
            void searchBarSearchButtonClicked(SearchBar&) override { calls << "search"; }
            void searchBarCancelButtonClicked(SearchBar&) override { calls << "cancel"; }
        } delegate;
        QWidget window;
        SearchBar bar(&window);
        bar.setGeometry(0, 0, 320, 44);
        bar.setPlaceholder("Search airports");
        bar.setDelegate(&delegate);
        bar.setShowsCancelButton(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar.becomeFirstResponder();
        QTest::keyClicks(bar.searchTextField()->lineEdit(), "LH");
        QTest::keyClick(bar.searchTextField()->lineEdit(), Qt::Key_Return);
        QTest::mouseClick(bar.cancelButton(), Qt::LeftButton, {}, bar.cancelButton()->rect().center());
        QCOMPARE(delegate.calls, (QStringList { "change:L", "change:LH", "search", "cancel" }));
        QCOMPARE(bar.searchTextField()->placeholder(), QString("Search airports"));
        QVERIFY(bar.cancelButton()->geometry().left() >= bar.searchTextField()->geometry().right());
    }

    // Loading swaps the magnifying glass (or whatever the owner put there) for a turning
    // indicator, and back when it ends; saying the same twice changes nothing.
    void searchBarLoadingShowsItsIndicatorInThePlaceOfTheGlass()
    {
        QWidget window;
        SearchBar bar(&window);
        bar.setGeometry(0, 0, 320, 44);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* glass = bar.searchTextField()->leftView();
        QVERIFY(glass && glass->isVisible());
        QVERIFY(!bar.loading());
        QVERIFY(bar.activityIndicator()->isHidden());

        bar.setLoading(true);
        bar.setLoading(true);
        QVERIFY(bar.loading());
        QCOMPARE(bar.searchTextField()->leftView(), static_cast<QWidget*>(bar.activityIndicator()));
        QVERIFY(bar.activityIndicator()->isVisible());
        QVERIFY(bar.activityIndicator()->isTurning());
        QVERIFY(!glass->isVisible());
        const QRect where = bar.activityIndicator()->geometry();
        QVERIFY(where.left() < bar.searchTextField()->lineEdit()->geometry().left());

        bar.setLoading(false);
        QVERIFY(!bar.loading());
        QCOMPARE(bar.searchTextField()->leftView(), glass);
        QVERIFY(glass->isVisible());
        QVERIFY(bar.activityIndicator()->isHidden());
        QVERIFY(!bar.activityIndicator()->isTurning());
    }

    void activityIndicatorTurnsOnlyWhileAnimatingOnScreen()
    {
        QWidget window;
        ActivityIndicatorView spinner(&window);
        window.show();
        QVERIFY(spinner.isHidden());
        spinner.startAnimating();
        QVERIFY(spinner.isVisible());
        QVERIFY(spinner.isTurning());
        window.hide();
        QVERIFY(!spinner.isTurning());
        window.show();
        QVERIFY(spinner.isTurning());
        spinner.stopAnimating();
        QVERIFY(spinner.isHidden());
        QVERIFY(!spinner.isTurning());
    }

    void focusFrameShowsOnlyWhileTheKeyboardMovesTheFocus_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : { "button", "bar button", "card action", "segmented control", "switch", "slider" })
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void focusFrameShowsOnlyWhileTheKeyboardMovesTheFocus()
    {
        QFETCH(QString, kind);
        QWidget window;
        window.resize(320, 140);
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 10, 120, 24);
        QWidget* control = makeFocusableControl(kind, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(field->hasFocus());
        const QImage unfocused = control->grab().toImage();

        // Clicked away, the field hands the focus on to the control, as a bar's button that
        // goes when clicked hands it to the one that takes its place: no frame.
        field->hide();
        QTRY_VERIFY(control->hasFocus());
        QCOMPARE(control->grab().toImage(), unfocused);

        // Tab away and back: the frame shows.
        field->show();
        QTest::keyClick(control, Qt::Key_Tab);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(control->grab().toImage() != unfocused);

        // A click anywhere takes the frame away; the control keeps the keyboard.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 130));
        QVERIFY(control->hasFocus());
        QCOMPARE(control->grab().toImage(), unfocused);

        // One that a click focuses shows no frame either, straight after the keyboard was used.
        if (control->focusPolicy() & Qt::ClickFocus) {
            QTest::keyClick(control, Qt::Key_Tab);
            QTRY_VERIFY(field->hasFocus());
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 4, control->height() / 2));
            QTRY_VERIFY(control->hasFocus());
            const QImage clicked = control->grab().toImage();
            field->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(field->hasFocus());
            QCOMPARE(clicked, control->grab().toImage());
        }
    }

    void barButtonShowsNoPanelUnderThePointerNorWhenClicked()
    {
        QWidget window;
        window.resize(200, 80);
        auto* button = new BarButton(&window);
        button->setText(QStringLiteral("Save"));
        button->setGeometry(20, 20, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage atRest = button->grab().toImage();
        // Through the window, as the pointer comes, so that the button learns it is under it.
        QWindow* handle = window.windowHandle();
        const QPoint over = button->geometry().center();
        QTest::mouseMove(handle, over);
        QTRY_VERIFY(button->underMouse());
        QCOMPARE(button->grab().toImage(), atRest);
        QTest::mousePress(handle, Qt::LeftButton, {}, over);
        QTRY_VERIFY(button->isDown());
        QVERIFY(button->grab().toImage() != atRest);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, over);
        QTRY_VERIFY(!button->isDown());
        QVERIFY(button->underMouse());
        QCOMPARE(button->grab().toImage(), atRest);
    }

    void buttonShowsTheTitleAndImageOfItsState()
    {
        QWidget window;
        Button button(Button::Type::Custom, &window);
        button.setTitleForState("Set Date");
        button.setTitleForState("Selected", ControlState::Selected);
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        button.setImageForState(image, ControlState::Selected);
        button.setGeometry(0, 0, 120, 30);
        window.show();
        QCOMPARE(button.currentTitle(), QString("Set Date"));
        QVERIFY(button.currentImage().isNull());
        button.setSelected(true);
        QCOMPARE(button.currentTitle(), QString("Selected"));
        QCOMPARE(button.currentImage().size(), QSize(10, 10));
        // Highlighted and selected together fall back to the selected state's own.
        button.setHighlighted(true);
        QCOMPARE(button.currentTitle(), QString("Selected"));
        button.setHighlighted(false);
        QObject context;
        ActionLog log;
        log.attach(button, &context);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(60, 15));
        QCOMPARE(log.touchUpInside, 1);
        // A press released far outside is no tap.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 15));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(400, 300));
        QCOMPARE(log.touchUpInside, 1);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(60, 15));
        QCOMPARE(log.touchUpInside, 1);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
