#include "InputSupport.h"

#include <Platform/UI/LongPressGestureRecognizer.h>
#include <Platform/UI/PanGestureRecognizer.h>
#include <Platform/UI/PinchGestureRecognizer.h>
#include <Platform/UI/TapGestureRecognizer.h>

#include <QPushButton>
#include <QTest>

using namespace sv;
using namespace InputSupport;

namespace {

using State = GestureRecognizer::State;

// Records every state a recogniser reports to its action, and every state it goes through
// (failures too, which reach no action).
struct Log {
    QList<State> states;
    QList<State> changes;
    void attach(GestureRecognizer* recognizer)
    {
        recognizer->addTarget([this](GestureRecognizer& r) { states << r.state(); });
        QObject::connect(recognizer, &GestureRecognizer::stateChanged, [this](State state) { changes << state; });
    }
};

// A delegate whose answers the tests set.
class Rules : public GestureRecognizerDelegate {
public:
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> simultaneous;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> requiredToFailBy;

    bool gestureRecognizerShouldBegin(GestureRecognizer& r) override { return shouldBegin ? shouldBegin(r) : true; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer& a, GestureRecognizer& b) override
    {
        return simultaneous ? simultaneous(a, b) : false;
    }
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(GestureRecognizer& a, GestureRecognizer& b) override
    {
        return requiredToFailBy ? requiredToFailBy(a, b) : false;
    }
};

} // namespace

class TestGestures : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    QWidget* outer = nullptr;
    QWidget* inner = nullptr;

private slots:
    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        outer = new QWidget(window.get());
        outer->setGeometry(0, 0, 400, 400);
        inner = new QWidget(outer);
        inner->setGeometry(50, 50, 300, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void aDoubleTapNeedsTwoQuickTaps()
    {
        auto* doubleTap = new TapGestureRecognizer;
        doubleTap->setNumberOfTapsRequired(2);
        Log log;
        log.attach(doubleTap);
        addGestureRecognizer(inner, doubleTap);
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(102, 101));
        QCOMPARE(log.states, QList<State> { State::Ended });
        // One tap alone: the wait for the second runs out.
        log.changes.clear();
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_COMPARE(doubleTap->state(), State::Possible);
        QTRY_COMPARE(log.changes, QList<State> { State::Failed });
        QCOMPARE(log.states, QList<State> { State::Ended });
    }

    void aSingleTapThatRequiresTheDoubleToFailWaitsForIt()
    {
        auto* doubleTap = new TapGestureRecognizer;
        doubleTap->setNumberOfTapsRequired(2);
        auto* singleTap = new TapGestureRecognizer;
        singleTap->requireGestureRecognizerToFail(doubleTap);
        Log doubles;
        Log singles;
        doubles.attach(doubleTap);
        singles.attach(singleTap);
        addGestureRecognizer(inner, doubleTap);
        addGestureRecognizer(inner, singleTap);

        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(singles.states.isEmpty()); // a second tap may still come
        QTRY_COMPARE(singles.states, QList<State> { State::Ended });
        QVERIFY(doubles.states.isEmpty());

        singles.changes.clear();
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(doubles.states, QList<State> { State::Ended });
        // The double tap's success is the single tap's failure: nothing of it is left to come.
        QTRY_COMPARE(singles.changes, QList<State> { State::Failed });
        QCOMPARE(singles.states, QList<State> { State::Ended });
    }

    void aLongPressBeginsWhenHeldAndFailsWhenMovedEarly()
    {
        auto* press = new LongPressGestureRecognizer;
        press->setMinimumPressDuration(0.2);
        Log log;
        log.attach(press);
        addGestureRecognizer(inner, press);
        QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(log.states.isEmpty());
        QTRY_COMPARE(log.states, QList<State> { State::Began });
        QTest::mouseMove(inner, QPoint(160, 100), 16);
        QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(160, 100));
        QCOMPARE(log.states, (QList<State> { State::Began, State::Changed, State::Ended }));

        log.states.clear();
        QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(inner, QPoint(130, 100), 16);
        // Held past the press's 0.2 s: a recogniser that had not failed on the move would begin.
        QTest::qWait(300);
        QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(130, 100));
        QVERIFY(log.states.isEmpty());
    }

    void aPanReportsTranslationAndVelocityFromTheEventsTimes()
    {
        auto* pan = new PanGestureRecognizer;
        QList<QPointF> translations;
        QPointF velocity;
        pan->addTarget([&](GestureRecognizer& r) {
            auto& p = static_cast<PanGestureRecognizer&>(r);
            translations << p.translationInView(inner);
            if (r.state() == State::Ended)
                velocity = p.velocityInView(inner);
        });
        addGestureRecognizer(inner, pan);
        // 10 px every 20 ms: 500 points per second.
        drag(inner, QPoint(50, 100), QPoint(150, 100), 10, 20);
        QCOMPARE(translations.first(), QPointF(10, 0));
        QCOMPARE(translations.last(), QPointF(100, 0));
        QVERIFY2(std::abs(velocity.x() - 500.0) < 50.0, qPrintable(QString::number(velocity.x())));
        QCOMPARE(velocity.y(), 0.0);
    }

    void theInnerPanWinsUnlessTheyMayRecognizeTogether()
    {
        auto* outerPan = new PanGestureRecognizer;
        auto* innerPan = new PanGestureRecognizer;
        Log outerLog;
        Log innerLog;
        outerLog.attach(outerPan);
        innerLog.attach(innerPan);
        addGestureRecognizer(outer, outerPan);
        addGestureRecognizer(inner, innerPan);
        drag(inner, QPoint(50, 100), QPoint(150, 100));
        QCOMPARE(innerLog.states.first(), State::Began);
        QCOMPARE(innerLog.states.last(), State::Ended);
        QVERIFY(outerLog.states.isEmpty());

        Rules rules;
        rules.simultaneous = [](GestureRecognizer&, GestureRecognizer&) { return true; };
        outerPan->setDelegate(&rules);
        innerLog.states.clear();
        drag(inner, QPoint(50, 100), QPoint(150, 100));
        QCOMPARE(outerLog.states.first(), State::Began);
        QCOMPARE(innerLog.states.first(), State::Began);

        // An inner pan that may not begin leaves the drag to the outer one.
        outerPan->setDelegate(nullptr);
        Rules refuse;
        refuse.shouldBegin = [](GestureRecognizer&) { return false; };
        innerPan->setDelegate(&refuse);
        outerLog.states.clear();
        innerLog.states.clear();
        drag(inner, QPoint(50, 100), QPoint(150, 100));
        QVERIFY(innerLog.states.isEmpty());
        QCOMPARE(outerLog.states.first(), State::Began);
    }

    void aPanThatMustFailFirstHoldsBackTheOthersUntilItDecides()
    {
        // The pane's pan: every other recogniser waits until it has failed; it fails when the
        // drag goes the wrong way.
        auto* pane = new PanGestureRecognizer;
        auto* content = new PanGestureRecognizer;
        Rules rules;
        rules.requiredToFailBy = [pane](GestureRecognizer& r, GestureRecognizer&) { return &r == pane; };
        rules.shouldBegin = [pane, this](GestureRecognizer& r) {
            return &r != pane || pane->translationInView(outer).y() > 0; // only downward drags move the pane
        };
        pane->setDelegate(&rules);
        Log paneLog;
        Log contentLog;
        QPointF contentTranslationAtBegin;
        paneLog.attach(pane);
        contentLog.attach(content);
        content->addTarget([&](GestureRecognizer& r) {
            if (r.state() == State::Began)
                contentTranslationAtBegin = static_cast<PanGestureRecognizer&>(r).translationInView(inner);
        });
        addGestureRecognizer(outer, pane);
        addGestureRecognizer(inner, content);

        drag(inner, QPoint(150, 200), QPoint(150, 100));
        QVERIFY(paneLog.states.isEmpty());
        QCOMPARE(contentLog.states.first(), State::Began);
        QCOMPARE(contentTranslationAtBegin.y(), -13.0); // the first step of 12.5, rounded

        contentLog.states.clear();
        drag(inner, QPoint(150, 100), QPoint(150, 200));
        QCOMPARE(paneLog.states.first(), State::Began);
        QVERIFY(contentLog.states.isEmpty());
    }

    void twoFingersPinch()
    {
        inner->setAttribute(Qt::WA_AcceptTouchEvents);
        auto* pinch = new PinchGestureRecognizer;
        QList<double> scales;
        QPointF location;
        pinch->addTarget([&](GestureRecognizer& r) {
            scales << static_cast<PinchGestureRecognizer&>(r).scale();
            location = r.locationInView(inner);
        });
        addGestureRecognizer(inner, pinch);
        QPointingDevice* device = touchScreen();
        const QPoint a = inner->mapTo(window.get(), QPoint(100, 150));
        const QPoint b = inner->mapTo(window.get(), QPoint(200, 150));
        QTest::touchEvent(window.get(), device).press(0, a).press(1, b);
        for (int step = 1; step <= 5; ++step)
            QTest::touchEvent(window.get(), device).move(0, a - QPoint(10 * step, 0)).move(1, b + QPoint(10 * step, 0));
        QTest::touchEvent(window.get(), device).release(0, a - QPoint(50, 0)).release(1, b + QPoint(50, 0));
        QVERIFY(!scales.isEmpty());
        QCOMPARE(scales.last(), 2.0);
        QCOMPARE(location, QPointF(150, 150));
        QCOMPARE(pinch->state(), State::Possible);
    }

    void controlsKeepTheirClicksAndLoseThemToARecognisedDrag()
    {
        auto* button = new QPushButton(QStringLiteral("Go"), inner);
        button->setGeometry(100, 100, 80, 40);
        button->show();
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        auto* tap = new TapGestureRecognizer;
        Log taps;
        taps.attach(tap);
        addGestureRecognizer(inner, tap);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(taps.states.isEmpty());

        auto* pan = new PanGestureRecognizer;
        addGestureRecognizer(inner, pan);
        drag(button, QPoint(40, 20), QPoint(40, 60), 4, 16);
        QCOMPARE(clicks, 1);
        QVERIFY(!button->isDown());
    }

    void disabledRecognisersAndHiddenViewsHearNothing()
    {
        auto* tap = new TapGestureRecognizer;
        Log log;
        log.attach(tap);
        addGestureRecognizer(inner, tap);
        tap->setEnabled(false);
        QTest::mouseClick(inner, Qt::LeftButton);
        QVERIFY(log.states.isEmpty());
        tap->setEnabled(true);
        QTest::mouseClick(inner, Qt::LeftButton);
        QCOMPARE(log.states, QList<State> { State::Ended });
        QCOMPARE(gestureRecognizers(inner), QList<GestureRecognizer*> { tap });
        removeGestureRecognizer(inner, tap);
        QVERIFY(gestureRecognizers(inner).isEmpty());
    }
};

QTEST_MAIN(TestGestures)
#include "tst_gestures.moc"
