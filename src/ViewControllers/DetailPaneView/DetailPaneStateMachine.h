#pragma once

#include <ViewControllers/DetailPaneView/DetailPaneState.h>

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The rules of the detail pane, apart from any widget: which state a gesture or a call leads
// to, what the move tells the content and the map, where the pane rests in each state, the
// lines and forces that carry the phone's pane there, and the decorations that follow the pane
// as it moves. The pane controller is a thin shell that carries out what this answers.
class DetailPaneStateMachine {
public:
    // The visible strip of the phone's pane in preview.
    static constexpr double kPreviewHeight = 170.0;
    // The tablet's side pane: its width and its inset from the top and bottom of the screen.
    static constexpr double kSidePaneWidth = 375.0;
    static constexpr double kSidePaneInset = 40.0;
    static constexpr double kTabBarHeight = 44.0;
    // The margin the map keeps clear of the pane in focus mode.
    static constexpr double kFocusMargin = 40.0;
    static constexpr double kGravityMagnitude = 6.0;
    // The phone's pan gives way to a scrolled list below this depth in the pane.
    static constexpr double kDragHandleDepth = 75.0;
    // A release this fast downwards (after halving the finger's speed) closes the pane.
    static constexpr double kFlingCloseSpeed = 800.0;
    static constexpr double kMaximumBackdropAlpha = 0.75;

    // The screen the pane lies over.
    struct Screen {
        QSizeF bounds;
        bool pad = false;
        // The horizontal size class is compact (a narrow window): the tablet's pane takes the
        // whole screen.
        bool compactWidth = false;
        bool compactHeight = false;
    };

    // What one move between states asks of the content, the map and the pane.
    struct Move {
        PaneState from = PaneState::Closed;
        PaneState to = PaneState::Closed;
        double velocity = 0;
        // The content hears viewWillTransitionToPreview before the state changes.
        bool contentWillTransitionToPreview = false;
        // The content scrolls and takes touches only in an open pane.
        bool contentInteractionEnabled = false;
        // Phone only: the map's drawing is paused under an open pane, running otherwise.
        std::optional<bool> mapRenderingPaused;
        // Tablet only: the content is told it is full screen before the spring moves the pane.
        std::optional<double> contentFullscreenProgress;
        // Tablet only: the pane controller goes once the spring has brought the pane in.
        bool dismissWhenSettled = false;
    };

    // The phone's dynamics for a move: gravity towards the target, two horizontal collision
    // lines that catch the pane exactly in the target state, and the push of the release.
    struct Dynamics {
        double gravityDirectionY = -1; // +1 down, -1 up
        double gravityMagnitude = kGravityMagnitude;
        double topLineY = 0;
        double bottomLineY = 0;
        // No push when the pane was not thrown.
        std::optional<double> pushMagnitude;
    };

    // What follows the pane as it moves, from its top y in the root view.
    struct Decorations {
        // Phone only, with content.
        std::optional<double> backdropAlpha;
        std::optional<double> progress;
        // Both idioms.
        double chevronRotation = 0; // radians
        double tabBarShadowOpacity = 0;
        // Phone only.
        std::optional<QRectF> tabBarFrame;
        std::optional<QPointF> imageViewCenter;
    };

    // What the phone's pane pan recogniser learns when asked whether it may begin.
    struct PanQuery {
        // The content's list exists and is scrolled to the top.
        bool listAtTop = false;
        bool hasList = false;
        // Positive downwards.
        double velocityY = 0;
        bool hasContent = false;
        bool contentInteractionEnabled = false;
        // The touch's depth below the pane's top.
        double touchY = 0;
    };
    enum class PanAnswer { Begin, LeaveToContent };

    explicit DetailPaneStateMachine(bool pad)
        : m_pad(pad)
    {
    }

    [[nodiscard]] bool pad() const { return m_pad; }
    [[nodiscard]] PaneState state() const { return m_state; }

    // Stores the target and answers what the move asks for.
    Move transitionToState(PaneState target, double velocity);

    // The state a marker presented to a closed pane opens to, on a later turn of the event loop;
    // nothing when the pane is already up.
    [[nodiscard]] std::optional<PaneState> presentationTarget() const;
    // The tab bar's collapse button.
    [[nodiscard]] static PaneState toggleTarget(PaneState current);
    // The end of a phone drag: v is half the finger's vertical speed (negative upwards), y the
    // pane's top at release.
    [[nodiscard]] static PaneState releaseTarget(double v, double y, double height, PaneState current);
    // A tap on the pane opens it only from the preview strip.
    [[nodiscard]] bool tapShouldBegin() const { return !m_pad && m_state == PaneState::Preview; }
    [[nodiscard]] static PanAnswer panShouldBegin(const PanQuery& query);

    // The tablet's side: right of a marker in the left half (the middle included), else left.
    [[nodiscard]] static PaneEdge edgeForMarker(double markerX, double width);

    // Where the pane rests in a state.
    [[nodiscard]] static QRectF restingFrame(PaneState state, const Screen& screen, PaneEdge edge);
    [[nodiscard]] static double sidePaneWidth(const Screen& screen);
    // The part of the map the pane leaves uncovered, for focus mode.
    [[nodiscard]] static QMarginsF edgeInsets(const Screen& screen, PaneEdge edge);
    // The dynamics for a move to `to` of the phone's pane whose top is now at `paneTop`. They
    // are taken from where the pane is, not from the state it leaves: a pane caught on its way
    // between states (closing from open when a marker is presented) is above or below its
    // target whatever state it left.
    [[nodiscard]] static Dynamics dynamicsForMove(PaneState to, double paneTop, double velocity, QSizeF bounds);
    // From the pane's top y; `imageSize` is the floating photo's size.
    [[nodiscard]] static Decorations decorations(
        double paneTop, double paneX, double paneWidth, const Screen& screen, bool hasContent, QSizeF imageSize);

private:
    bool m_pad = false;
    PaneState m_state = PaneState::Closed;
};
