#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double P = DetailPaneStateMachine::kPreviewHeight;
// The floating photo sits this far from the left edge and above the pane's top.
constexpr double kImageMargin = 10.0;
} // namespace

DetailPaneStateMachine::Move DetailPaneStateMachine::transitionToState(PaneState target, double velocity)
{
    Move move;
    move.from = m_state;
    move.to = target;
    move.velocity = velocity;
    move.contentWillTransitionToPreview = target == PaneState::Preview;
    m_state = target;
    move.contentInteractionEnabled = target == PaneState::Open;
    if (m_pad) {
        move.contentFullscreenProgress = 1.0;
        move.dismissWhenSettled = target == PaneState::Closed;
    } else {
        move.mapRenderingPaused = target == PaneState::Open;
    }
    return move;
}

std::optional<PaneState> DetailPaneStateMachine::presentationTarget() const
{
    if (m_state != PaneState::Closed)
        return std::nullopt;
    return m_pad ? PaneState::Open : PaneState::Preview;
}

PaneState DetailPaneStateMachine::toggleTarget(PaneState current)
{
    return current == PaneState::Preview ? PaneState::Open : PaneState::Preview;
}

PaneState DetailPaneStateMachine::releaseTarget(double v, double y, double height, PaneState current)
{
    const double previewLine = height - P;
    if (v < 0)
        return y < previewLine ? PaneState::Open : PaneState::Preview;
    if (y > previewLine)
        return PaneState::Closed;
    if (std::abs(v) >= kFlingCloseSpeed)
        return PaneState::Closed;
    if (current == PaneState::Open)
        return PaneState::Preview;
    return PaneState::Closed;
}

DetailPaneStateMachine::PanAnswer DetailPaneStateMachine::panShouldBegin(const PanQuery& query)
{
    // A list scrolled to its top gives a downward drag to the pane wherever it starts.
    if (query.hasList && query.listAtTop && query.velocityY > 5)
        return PanAnswer::Begin;
    if (!query.hasContent)
        return PanAnswer::Begin;
    // In an open pane a touch below the handle belongs to the content.
    if (query.contentInteractionEnabled && query.touchY > kDragHandleDepth)
        return PanAnswer::LeaveToContent;
    return PanAnswer::Begin;
}

PaneEdge DetailPaneStateMachine::edgeForMarker(double markerX, double width)
{
    return markerX <= width * 0.5 ? PaneEdge::Right : PaneEdge::Left;
}

double DetailPaneStateMachine::sidePaneWidth(const Screen& screen)
{
    return screen.pad && screen.compactWidth ? screen.bounds.width() : kSidePaneWidth;
}

QRectF DetailPaneStateMachine::restingFrame(PaneState state, const Screen& screen, PaneEdge edge)
{
    const double W = screen.bounds.width();
    const double H = screen.bounds.height();
    if (!screen.pad) {
        // The pane's top hangs from the bottom of the screen by the state's offset.
        const double top = state == PaneState::Closed ? H : state == PaneState::Preview ? H - P : 0.0;
        return { 0, top, W, H };
    }
    const double w = sidePaneWidth(screen);
    const double inset = screen.compactWidth ? 0.0 : kSidePaneInset;
    // Closed, the panel lies just outside its edge of the screen.
    const double offset = state == PaneState::Closed ? 0.0 : (edge == PaneEdge::Left ? w : -w);
    const double x = edge == PaneEdge::Left ? offset - w : W + offset;
    return { x, inset, w, H - 2 * inset };
}

QMarginsF DetailPaneStateMachine::edgeInsets(const Screen& screen, PaneEdge edge)
{
    if (!screen.pad)
        return { kFocusMargin, kFocusMargin, kFocusMargin, P + kFocusMargin };
    const double covered = screen.compactWidth ? screen.bounds.width() + kFocusMargin : kSidePaneWidth + kFocusMargin;
    if (edge == PaneEdge::Left)
        return { covered, kFocusMargin, kFocusMargin, kFocusMargin };
    return { kFocusMargin, kFocusMargin, covered, kFocusMargin };
}

DetailPaneStateMachine::Dynamics DetailPaneStateMachine::dynamicsForMove(
    PaneState to, double paneTop, double velocity, QSizeF bounds)
{
    const double H = bounds.height();
    // Gravity pulls the pane towards where the target puts its top. A pane that closes always
    // falls: pulled up, one already on its way out would first rise over the whole map.
    const double target = to == PaneState::Closed ? H : to == PaneState::Preview ? H - P : 0.0;
    const bool falls = to == PaneState::Closed || paneTop < target;
    Dynamics dynamics;
    dynamics.gravityDirectionY = falls ? 1.0 : -1.0;
    // Resting on "top" at 0 is open; on "bottom" at 2H - P puts the top at the preview line;
    // on "bottom" at 2H puts it out of sight. Rising to the preview line, "top" catches it there.
    // The engine keeps the pane on the side of a line its centre is on: falling to the preview
    // line, no line may cross the pane above it, or the pane would be kept above that line and
    // carried off the top of the screen.
    switch (to) {
    case PaneState::Open:
    case PaneState::Closed:
        dynamics.topLineY = 0;
        dynamics.bottomLineY = 2 * H;
        break;
    case PaneState::Preview:
        dynamics.topLineY = falls ? 0 : H - P;
        dynamics.bottomLineY = 2 * H - P;
        break;
    }
    if (velocity != 0)
        dynamics.pushMagnitude = std::abs(velocity);
    return dynamics;
}

DetailPaneStateMachine::Decorations DetailPaneStateMachine::decorations(
    double paneTop, double paneX, double paneWidth, const Screen& screen, bool hasContent, QSizeF imageSize)
{
    const double y = paneTop;
    const double H = screen.bounds.height();
    const double travel = H - P;
    Decorations result;
    if (!screen.pad) {
        const double h = imageSize.height();
        const double imageY = y >= H - P ? y - (h / 2 + kImageMargin) : H - P - kImageMargin - h / 2;
        result.imageViewCenter = QPointF(imageSize.width() / 2 + kImageMargin, imageY);
        if (hasContent) {
            result.backdropAlpha = std::clamp(1.0 - 3.0 * y / H, 0.0, kMaximumBackdropAlpha);
            result.progress = travel > 0 ? std::clamp(1.0 - y / travel, 0.0, 1.0) : 1.0;
        }
    }
    const double q = travel > 0 ? 1.0 - y / travel : 1.0;
    result.chevronRotation = std::max(q * std::numbers::pi, 0.0);
    result.tabBarShadowOpacity = 0.2 * q;
    if (!screen.pad) {
        // The bar stays at the bottom of the screen above the preview line and closes the
        // bottom of the strip below it.
        const double barY = y < H - P ? H - kTabBarHeight : y + P - kTabBarHeight;
        result.tabBarFrame = QRectF(paneX, barY, paneWidth, kTabBarHeight);
    }
    return result;
}
