/*
 * Checks the rules that decide where a detail pane goes and what moves with it, as plain
 * calculations without a window. A machine object holds the current state, and transitionToState()
 * returns a description of the move for others to carry out. The remaining rules, such as where a
 * released pane settles, what catches it, how its decorations follow and where it rests, are
 * called as static functions that get their position and screen as arguments. Tests are driven by
 * tables, with y growing downwards and measured at the pane's top edge.
 */
#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>

#include <QTest>

#include <numbers>

Q_DECLARE_METATYPE(PaneState)
Q_DECLARE_METATYPE(PaneEdge)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// A phone screen in points. H - P is the preview line, the y of the pane's top edge in preview; a
// pane at y 0 is fully open and one at y H is just out of sight.
constexpr double W = 390;
constexpr double H = 844;
constexpr double P = DetailPaneStateMachine::kPreviewHeight;
// A phone counts as compact: the two flags after the size are the tablet and compact ones, in the
// order tablet() fills them.
DetailPaneStateMachine::Screen phone()
{
    return { QSizeF(W, H), false, true, false };
}
// The compact form is a narrow tablet window, where the pane fills the screen instead of docking
// at its side.
DetailPaneStateMachine::Screen tablet(bool compact = false)
{
    return { compact ? QSizeF(480, 800) : QSizeF(1280, 800), true, compact, false };
}
} // namespace

class TestDetailPaneStateMachine : public QObject {
    Q_OBJECT

private slots:
    // The paused column has three answers: true stops the map, false starts it again, and an empty
    // value leaves it alone. The fullscreen column says just whether the move carries a progress
    // for the content, not its value.
    void movesTellTheContentAndTheMap_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<PaneState>("from");
        QTest::addColumn<PaneState>("to");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("interaction");
        QTest::addColumn<std::optional<bool>>("paused");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("dismissAfter");
        using S = PaneState;
        // Drawing is requested here although nothing paused it before, so whoever applies the move
        // must accept a repeated restart.
        QTest::newRow("phone closed to preview")
            << false << S::Closed << S::Preview << true << false << std::optional(false) << false << false;
        QTest::newRow("phone preview to open pauses the map")
            << false << S::Preview << S::Open << false << true << std::optional(true) << false << false;
        QTest::newRow("phone open to preview restarts it")
            << false << S::Open << S::Preview << true << false << std::optional(false) << false << false;
        // Not marked for dismissal on settling, unlike the tablet row below that closes.
        QTest::newRow("phone open to closed")
            << false << S::Open << S::Closed << false << false << std::optional(false) << false << false;
        // The map stays visible beside a tablet's pane, so the move carries no word on its
        // drawing.
        QTest::newRow("tablet closed to open keeps drawing")
            << true << S::Closed << S::Open << false << true << std::optional<bool>() << true << false;
        QTest::newRow("tablet open to closed goes once settled")
            << true << S::Open << S::Closed << false << false << std::optional<bool>() << true << true;
    }
    void movesTellTheContentAndTheMap()
    {
        QFETCH(bool, pad);
        QFETCH(PaneState, from);
        QFETCH(PaneState, to);
        QFETCH(bool, preview);
        QFETCH(bool, interaction);
        QFETCH(std::optional<bool>, paused);
        QFETCH(bool, fullscreen);
        QFETCH(bool, dismissAfter);
        DetailPaneStateMachine machine(pad);
        // This first move just puts the machine into the starting state, and its result is
        // dropped. The second one is checked.
        machine.transitionToState(from, 0);
        const auto move = machine.transitionToState(to, 12);
        QCOMPARE(machine.state(), to);
        QCOMPARE(move.from, from);
        // The speed is handed through unchanged for the dynamics to use.
        QCOMPARE(move.velocity, 12.0);
        QCOMPARE(move.contentWillTransitionToPreview, preview);
        QCOMPARE(move.contentInteractionEnabled, interaction);
        QCOMPARE(move.mapRenderingPaused, paused);
        QCOMPARE(move.contentFullscreenProgress.has_value(), fullscreen);
        QCOMPARE(move.dismissWhenSettled, dismissAfter);
    }

    // An empty next state means the call asks for no move: the pane is already presented, or the
    // tap is not to begin.
    void callsLeadToStates_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<PaneState>("state");
        QTest::addColumn<QString>("call");
        QTest::addColumn<std::optional<PaneState>>("next");
        using S = PaneState;
        using O = std::optional<PaneState>;
        QTest::newRow("phone present on closed opens to preview") << false << S::Closed << "present" << O(S::Preview);
        QTest::newRow("tablet present on closed opens") << true << S::Closed << "present" << O(S::Open);
        QTest::newRow("present on preview keeps the state") << false << S::Preview << "present" << O();
        QTest::newRow("present on open keeps the state") << true << S::Open << "present" << O();
        QTest::newRow("collapse from preview opens") << false << S::Preview << "toggle" << O(S::Open);
        QTest::newRow("collapse from open previews") << false << S::Open << "toggle" << O(S::Preview);
        // Toggling from closed goes to preview and not straight to open, so the toggle is not a
        // plain swap of two states.
        QTest::newRow("collapse from closed previews") << false << S::Closed << "toggle" << O(S::Preview);
        QTest::newRow("tap in preview opens") << false << S::Preview << "tap" << O(S::Open);
        QTest::newRow("tap when open does not begin") << false << S::Open << "tap" << O();
        QTest::newRow("tap on a tablet does not begin") << true << S::Open << "tap" << O();
    }
    void callsLeadToStates()
    {
        QFETCH(bool, pad);
        QFETCH(PaneState, state);
        QFETCH(QString, call);
        QFETCH(std::optional<PaneState>, next);
        DetailPaneStateMachine machine(pad);
        machine.transitionToState(state, 0);
        std::optional<PaneState> result;
        // Asking for a target does not move the machine; the caller has to pass the answer to
        // transitionToState(). For a tap the machine says just whether it may begin, and the Open
        // result is supplied here. A call name other than the first two is treated as a tap.
        if (call == QLatin1String("present"))
            result = machine.presentationTarget();
        else if (call == QLatin1String("toggle"))
            result = DetailPaneStateMachine::toggleTarget(machine.state());
        else if (machine.tapShouldBegin())
            result = PaneState::Open;
        QCOMPARE(result, next);
    }

    // Negative speeds go up. The line that matters is H - P, and the rows sit on it or close to
    // either side to fix which way a tie goes.
    void releaseSettlesByDirectionPlaceAndSpeed_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("y");
        QTest::addColumn<PaneState>("current");
        QTest::addColumn<PaneState>("target");
        using S = PaneState;
        QTest::newRow("up above the preview line opens") << -100.0 << H - P - 1 << S::Preview << S::Open;
        QTest::newRow("up below the preview line previews") << -100.0 << H - P + 20 << S::Preview << S::Preview;
        // A tie at the line counts as not above it, so even an upward release there does not open
        // the pane.
        QTest::newRow("up exactly on the line previews") << -1.0 << H - P << S::Open << S::Preview;
        // One point below the line is enough to close a pane let go without speed, whereas exactly
        // on it, in the last row, the pane stays in preview.
        QTest::newRow("still below the line closes") << 0.0 << H - P + 1 << S::Preview << S::Closed;
        QTest::newRow("down from preview closes") << 50.0 << H - P << S::Preview << S::Closed;
        // With the next row this fixes the limit: 799 is still slow and goes one step down to
        // preview, while 800 already counts as fast and closes the pane.
        QTest::newRow("slow down from open previews") << 799.0 << 200.0 << S::Open << S::Preview;
        QTest::newRow("fast down from open closes") << 800.0 << 200.0 << S::Open << S::Closed;
        QTest::newRow("still on the line from open previews") << 0.0 << H - P << S::Open << S::Preview;
    }
    void releaseSettlesByDirectionPlaceAndSpeed()
    {
        QFETCH(double, v);
        QFETCH(double, y);
        QFETCH(PaneState, current);
        QFETCH(PaneState, target);
        QCOMPARE(DetailPaneStateMachine::releaseTarget(v, y, H, current), target);
    }

    // Gravity is -1 for up and 1 for down. The pane is stopped by its top edge at the top line or
    // by its bottom edge at the bottom line. As it is H high, a pane resting in preview has its
    // top at H - P and its bottom at 2 * H - P, which is where those lines come from.
    void dynamicsCatchThePaneInItsTarget_data()
    {
        QTest::addColumn<PaneState>("to");
        QTest::addColumn<double>("paneTop");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("gravity");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("push");
        using S = PaneState;
        QTest::newRow("closed to preview") << S::Preview << H << 0.0 << -1.0 << H - P << 2 * H - P << 0.0;
        // The push is the size of the speed without its sign: -600 gives 600, its direction being
        // left out of this value.
        QTest::newRow("preview to open, thrown up") << S::Open << H - P << -600.0 << -1.0 << 0.0 << 2 * H << 600.0;
        // Falling to preview, the pane is caught by its bottom edge at 2 * H - P. The top line
        // moves out of the way to 0, since at H - P it would cut through the open pane.
        QTest::newRow("open to preview") << S::Preview << 0.0 << 0.0 << 1.0 << 0.0 << 2 * H - P << 0.0;
        QTest::newRow("preview to preview goes up") << S::Preview << H - P << 0.0 << -1.0 << H - P << 2 * H - P << 0.0;
        // The bottom line at 2 * H lets the pane fall until its top is at H, just below the
        // screen.
        QTest::newRow("open to closed, thrown down") << S::Closed << 0.0 << 900.0 << 1.0 << 0.0 << 2 * H << 900.0;
        // Caught on its way between states, the pane goes from where it is.
        QTest::newRow("to preview while closing, above the line falls to it")
            << S::Preview << 150.0 << 0.0 << 1.0 << 0.0 << 2 * H - P << 0.0;
        // The pane starts 60 below the preview line, so it has to rise, and the top line at H - P
        // stops its top edge there.
        QTest::newRow("to preview while closing, below the line rises to it")
            << S::Preview << H - P + 60 << 0.0 << -1.0 << H - P << 2 * H - P << 0.0;
        QTest::newRow("dragged from open below the line and thrown up rises to it")
            << S::Preview << H - P + 60 << -400.0 << -1.0 << H - P << 2 * H - P << 400.0;
        QTest::newRow("closed again on its way out keeps falling")
            << S::Closed << 300.0 << 0.0 << 1.0 << 0.0 << 2 * H << 0.0;
        // Already at its resting place: gravity still points down, and the bottom line at 2 * H
        // holds the pane where it is.
        QTest::newRow("closed again out of sight stays there") << S::Closed << H << 0.0 << 1.0 << 0.0 << 2 * H << 0.0;
    }
    void dynamicsCatchThePaneInItsTarget()
    {
        QFETCH(PaneState, to);
        QFETCH(double, paneTop);
        QFETCH(double, velocity);
        QFETCH(double, gravity);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, push);
        const auto dynamics = DetailPaneStateMachine::dynamicsForMove(to, paneTop, velocity, QSizeF(W, H));
        QCOMPARE(dynamics.gravityDirectionY, gravity);
        // The strength is the same in the whole table; only the direction depends on the move.
        QCOMPARE(dynamics.gravityMagnitude, 6.0);
        QCOMPARE(dynamics.topLineY, top);
        QCOMPARE(dynamics.bottomLineY, bottom);
        // A move without a push and one with a push of zero are taken as equal here.
        QCOMPARE(dynamics.pushMagnitude.value_or(0.0), push);
        // The pane, H high, rests on one of the two lines exactly where its state puts it.
        const double restingTop = DetailPaneStateMachine::restingFrame(to, phone(), PaneEdge::Left).top();
        // Both sides are raised by one because qFuzzyCompare() works relative to the values and is
        // no use near zero, which is where an open pane rests.
        QVERIFY(qFuzzyCompare(restingTop + 1, top + 1) || qFuzzyCompare(restingTop + H + 1, bottom + 1));
        // The engine keeps the pane on the side of a line that its centre is on: a line across
        // the pane must not keep it from that resting place.
        const double centre = paneTop + H / 2;
        for (const double line : { top, bottom }) {
            // Lines that touch an edge or lie clear of the pane do not cut it and cannot hold it
            // on the wrong side.
            if (line <= paneTop || line >= paneTop + H)
                continue;
            // A line below the centre keeps the pane above it, so the resting bottom edge must not
            // go past it; a line above the centre works the other way round. In the row that
            // starts 60 below the preview line, the bottom line at 2 * H - P cuts the pane 60
            // above its bottom edge, and the resting bottom is exactly that line, which passes.
            // The small margin absorbs rounding.
            if (line > centre)
                QVERIFY2(restingTop + H <= line + 1e-9, qPrintable(QString::number(line)));
            else
                QVERIFY2(restingTop >= line - 1e-9, qPrintable(QString::number(line)));
        }
    }

    // Progress falls in a straight line from 1 at the top to 0 at the preview line, as 1 - y / (H
    // - P). The chevron turns by pi times that and the shadow is 0.2 times it. The tab bar is 44
    // high and stays at the foot of the screen until the pane sinks below the preview line.
    void phoneDecorationsFollowThePane_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("backdrop");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("chevron");
        QTest::addColumn<double>("shadow");
        QTest::addColumn<double>("barY");
        QTest::newRow("at the preview line") << H - P << 0.0 << 0.0 << 0.0 << 0.0 << H - 44;
        QTest::newRow("fully open") << 0.0 << 0.75 << 1.0 << std::numbers::pi << 0.2 << H - 44;
        // Below the preview line the progress and chevron stop at 0, but the expected shadow
        // follows the same formula on to a negative value. The bar sinks by as much as the pane
        // has passed the line, here P.
        QTest::newRow("closed below the screen") << H << 0.0 << 0.0 << 0.0 << 0.2 * (1 - H / (H - P)) << H + P - 44;
        // The backdrop is already gone at this height although the progress is well above 0, so it
        // does not follow the progress in proportion.
        QTest::newRow("a third of the way down")
            << H / 3 << 0.0 << 1 - (H / 3) / (H - P) << std::numbers::pi * (1 - (H / 3) / (H - P))
            << 0.2 * (1 - (H / 3) / (H - P)) << H - 44;
    }
    void phoneDecorationsFollowThePane()
    {
        QFETCH(double, y);
        QFETCH(double, backdrop);
        QFETCH(double, progress);
        QFETCH(double, chevron);
        QFETCH(double, shadow);
        QFETCH(double, barY);
        const auto d = DetailPaneStateMachine::decorations(y, 0, W, phone(), true, QSizeF(105, 65));
        // Reading these optionals needs the call above to say that there is content; without it
        // they are empty, as the photo test checks.
        QCOMPARE(*d.backdropAlpha, backdrop);
        QCOMPARE(*d.progress, progress);
        QVERIFY(qAbs(d.chevronRotation - chevron) < 1e-9);
        QVERIFY(qAbs(d.tabBarShadowOpacity - shadow) < 1e-9);
        QCOMPARE(*d.tabBarFrame, QRectF(0, barY, W, 44));
    }

    // The photo is 105 by 65, so half of it is 52.5 by 32.5. A centre at x 62.5 leaves 10 at the
    // left, and a centre 42.5 above the pane's top edge leaves 10 between photo and pane.
    void photoRidesAboveThePaneAndStopsAtThePreviewLine_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("preview") << H - P << QPointF(62.5, H - P - 42.5);
        QTest::newRow("closing") << H - 20 << QPointF(62.5, H - 20 - 42.5);
        QTest::newRow("open: under the pane at the preview line") << 0.0 << QPointF(62.5, H - 180 - 32.5);
    }
    void photoRidesAboveThePaneAndStopsAtThePreviewLine()
    {
        QFETCH(double, y);
        QFETCH(QPointF, centre);
        const auto d = DetailPaneStateMachine::decorations(y, 0, W, phone(), false, QSizeF(105, 65));
        QCOMPARE(*d.imageViewCenter, centre);
        // Without content the backdrop and the content's progress are left alone.
        QVERIFY(!d.backdropAlpha && !d.progress);
    }

    // The middle of a 1280 wide screen is 640, and a marker there still counts as being in the
    // left half. Docking on the other side keeps the pane from covering it.
    void tabletDocksOppositeTheMarker_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<PaneEdge>("edge");
        QTest::newRow("left half docks right") << 100.0 << PaneEdge::Right;
        QTest::newRow("exactly the middle docks right") << 640.0 << PaneEdge::Right;
        QTest::newRow("one past the middle docks left") << 641.0 << PaneEdge::Left;
    }
    void tabletDocksOppositeTheMarker()
    {
        QFETCH(double, x);
        QFETCH(PaneEdge, edge);
        QCOMPARE(DetailPaneStateMachine::edgeForMarker(x, 1280), edge);
    }

    // On the 1280 by 800 tablet the pane is 375 wide and 800 - 2 * 40 = 720 high. Docked right it
    // opens at 1280 - 375 = 905 and closes to 1280, just off the screen.
    void restingFramesAndInsets_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<PaneState>("state");
        QTest::addColumn<PaneEdge>("edge");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QMarginsF>("insets");
        using S = PaneState;
        using E = PaneEdge;
        // QMarginsF takes left, top, right, bottom, so the large value is the one at the foot,
        // where a phone's pane sits.
        const QMarginsF phoneInsets(40, 40, 40, 210);
        QTest::newRow("phone closed") << false << false << S::Closed << E::Left << QRectF(0, H, W, H) << phoneInsets;
        QTest::newRow("phone preview") << false << false << S::Preview << E::Left << QRectF(0, H - P, W, H)
                                       << phoneInsets;
        QTest::newRow("phone open") << false << false << S::Open << E::Left << QRectF(0, 0, W, H) << phoneInsets;
        // The docked side is inset by the pane's width and 40 more, 375 + 40 = 415. Closed and
        // open rows share their insets because edgeInsets() is not given the state.
        QTest::newRow("tablet left closed")
            << true << false << S::Closed << E::Left << QRectF(-375, 40, 375, 720) << QMarginsF(415, 40, 40, 40);
        QTest::newRow("tablet left open")
            << true << false << S::Open << E::Left << QRectF(0, 40, 375, 720) << QMarginsF(415, 40, 40, 40);
        QTest::newRow("tablet right closed")
            << true << false << S::Closed << E::Right << QRectF(1280, 40, 375, 720) << QMarginsF(40, 40, 415, 40);
        QTest::newRow("tablet right open")
            << true << false << S::Open << E::Right << QRectF(905, 40, 375, 720) << QMarginsF(40, 40, 415, 40);
        // The pane takes the full 480 here, so the inset on its side is 480 + 40 = 520, wider than
        // the screen itself.
        QTest::newRow("tablet compact open fills")
            << true << true << S::Open << E::Right << QRectF(0, 0, 480, 800) << QMarginsF(40, 40, 520, 40);
        QTest::newRow("tablet compact closed a screen away")
            << true << true << S::Closed << E::Left << QRectF(-480, 0, 480, 800) << QMarginsF(520, 40, 40, 40);
    }
    void restingFramesAndInsets()
    {
        QFETCH(bool, pad);
        QFETCH(bool, compact);
        QFETCH(PaneState, state);
        QFETCH(PaneEdge, edge);
        QFETCH(QRectF, frame);
        QFETCH(QMarginsF, insets);
        const auto screen = pad ? tablet(compact) : phone();
        QCOMPARE(DetailPaneStateMachine::restingFrame(state, screen, edge), frame);
        QCOMPARE(DetailPaneStateMachine::edgeInsets(screen, edge), insets);
    }

    // Decides between dragging the pane and scrolling the list inside it. In an open pane a touch
    // deep inside goes to the pane only when the list is at its top and the drag goes down;
    // otherwise the list would not scroll.
    void panGivesWayToAScrolledList_data()
    {
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<bool>("atTop");
        QTest::addColumn<double>("vy");
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<bool>("open");
        QTest::addColumn<double>("touchY");
        QTest::addColumn<bool>("begins");
        QTest::newRow("list at top, dragged down deep in the pane")
            << true << true << 40.0 << true << true << 400.0 << true;
        QTest::newRow("list scrolled, touch deep in an open pane")
            << true << false << 40.0 << true << true << 400.0 << false;
        // Same scrolled list and same drag as the row above, but the touch is at 60 instead of
        // 400: near the top edge the pane can be dragged whatever the list's position.
        QTest::newRow("list scrolled, touch on the handle") << true << false << 40.0 << true << true << 60.0 << true;
        QTest::newRow("list at top, dragged up deep: content")
            << true << true << -40.0 << true << true << 400.0 << false;
        // In preview the content takes no touches, so even an upward drag over a scrolled list
        // moves the pane.
        QTest::newRow("preview pane: always the pane") << true << false << -40.0 << true << false << 400.0 << true;
        QTest::newRow("no content") << false << false << 0.0 << false << true << 400.0 << true;
    }
    void panGivesWayToAScrolledList()
    {
        QFETCH(bool, hasList);
        QFETCH(bool, atTop);
        QFETCH(double, vy);
        QFETCH(bool, hasContent);
        QFETCH(bool, open);
        QFETCH(double, touchY);
        QFETCH(bool, begins);
        DetailPaneStateMachine::PanQuery query;
        query.hasList = hasList;
        query.listAtTop = atTop;
        query.velocityY = vy;
        query.hasContent = hasContent;
        query.contentInteractionEnabled = open;
        query.touchY = touchY;
        QCOMPARE(DetailPaneStateMachine::panShouldBegin(query) == DetailPaneStateMachine::PanAnswer::Begin, begins);
    }
};

// No application object is created, which suffices for pure geometry; a test that needs windows
// cannot be added here.
QTEST_APPLESS_MAIN(TestDetailPaneStateMachine)
#include "tst_detailpanestatemachine.moc"
