#pragma once

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/EdgeInsets.h>
#include <Platform/UI/ScrollPhysics.h>

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>

namespace sv {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;

// Told of a scroll view's scrolling and zooming; every member has a default.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewDidZoom(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    // `velocity` in points per second of the content offset; the delegate may move the target.
    virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        ScrollView& scrollView, QPointF velocity, QPointF* targetContentOffset)
    {
        Q_UNUSED(scrollView);
        Q_UNUSED(velocity);
        Q_UNUSED(targetContentOffset);
    }
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate)
    {
        Q_UNUSED(scrollView);
        Q_UNUSED(decelerate);
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { Q_UNUSED(scrollView); }
    // The content view that zooming scales; none (the default) means the view does not zoom.
    virtual QWidget* viewForZoomingInScrollView(ScrollView& scrollView)
    {
        Q_UNUSED(scrollView);
        return nullptr;
    }
    virtual void scrollViewWillBeginZoomingWithView(ScrollView& scrollView, QWidget* view)
    {
        Q_UNUSED(scrollView);
        Q_UNUSED(view);
    }
    virtual void scrollViewDidEndZoomingWithViewAtScale(ScrollView& scrollView, QWidget* view, double scale)
    {
        Q_UNUSED(scrollView);
        Q_UNUSED(view);
        Q_UNUSED(scale);
    }
};

// A view larger inside than outside: its content (the widgets added with addSubview, placed
// in content coordinates) is seen through the view's bounds from `contentOffset`. Dragging,
// the wheel, the touchpad and the arrow and page keys scroll it; a fling coasts and slows,
// content pulled past its edges springs back, a paging view settles on whole pages, and a
// view whose delegate names a view for zooming zooms it between its limits about the fingers
// or the pointer (pinch, Control+wheel). The motion runs on the animation clock only while the
// content moves; a view at rest costs nothing.
class ScrollView : public QWidget, private AnimationClient {
    Q_OBJECT
public:
    enum class KeyboardDismissMode { None, OnDrag };

    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    [[nodiscard]] ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    // The widget that holds the content; its children are placed in content coordinates.
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    // Puts `view` into the content; the scroll view owns it from then on.
    void addSubview(QWidget* view);

    [[nodiscard]] QPointF contentOffset() const { return m_offset; }
    void setContentOffset(QPointF offset, bool animated = false);
    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(QSizeF size);
    [[nodiscard]] EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& insets);
    // What the content is inset by in the end; the same as contentInset here.
    [[nodiscard]] EdgeInsets adjustedContentInset() const { return m_contentInset; }
    [[nodiscard]] EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    // The part of the content in view: the offset and the view's size.
    [[nodiscard]] QRectF bounds() const { return QRectF(m_offset, QSizeF(size())); }
    // The smallest and largest offsets at rest.
    [[nodiscard]] QPointF minimumContentOffset() const;
    [[nodiscard]] QPointF maximumContentOffset() const;

    [[nodiscard]] bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    [[nodiscard]] bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    [[nodiscard]] bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    [[nodiscard]] bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    [[nodiscard]] bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    [[nodiscard]] bool isDirectionalLockEnabled() const { return m_directionalLock; }
    void setDirectionalLockEnabled(bool enabled) { m_directionalLock = enabled; }
    [[nodiscard]] double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    [[nodiscard]] bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    [[nodiscard]] bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    [[nodiscard]] KeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismissMode; }
    void setKeyboardDismissMode(KeyboardDismissMode mode) { m_keyboardDismissMode = mode; }

    [[nodiscard]] double zoomScale() const { return m_zoomScale; }
    // Scales the zooming view about the centre of what is in view.
    void setZoomScale(double scale, bool animated = false);
    // Scales the zooming view about `anchor`, a point of this view.
    void setZoomScaleAboutPoint(double scale, QPointF anchor, bool animated = false);
    // Zooms so that `rect` (in the zooming view's own, unscaled coordinates) fills the view.
    void zoomToRect(QRectF rect, bool animated);
    [[nodiscard]] double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale);
    [[nodiscard]] double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale);
    [[nodiscard]] bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool bounces) { m_bouncesZoom = bounces; }
    [[nodiscard]] bool isZooming() const { return m_zooming; }
    [[nodiscard]] bool isZoomBouncing() const { return m_zoomAnimating && !m_zooming; }

    // A finger (or the mouse) is on the content.
    [[nodiscard]] bool isTracking() const { return m_tracking; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool isDecelerating() const { return m_decelerating; }
    // Scrolling to an offset asked for with animation, until scrollViewDidEndScrollingAnimation.
    [[nodiscard]] bool isAnimatingScroll() const { return m_animatingScroll; }

    // Scrolls just enough for `rect` (content coordinates) to be in view.
    void scrollRectToVisible(QRectF rect, bool animated);

    [[nodiscard]] PanGestureRecognizer* panGestureRecognizer() const { return m_pan; }
    // Made once the view can zoom; null until then.
    [[nodiscard]] PinchGestureRecognizer* pinchGestureRecognizer() const { return m_pinch; }

    // Asks for a layout on a later turn of the event loop (once the view is shown); several
    // requests make one layout.
    void setNeedsLayout();
    // Lays out now if a layout was asked for.
    void layoutIfNeeded();

    // Whether the touch that went down last stopped moving content (such a touch selects nothing).
    [[nodiscard]] bool lastTouchStoppedMotion() const { return m_touchStoppedMotion; }

signals:
    void didScroll();

protected:
    // Lays out what depends on the visible part of the content; runs after every change of
    // offset, size or zoom. Tables and collections place their cells here.
    virtual void layoutSubviews() { }
    // Runs when a view joins the content.
    virtual void didAddSubview(QWidget* view) { Q_UNUSED(view); }
    // Where a fling let go with `velocity` should come to rest; collection views ask their layout.
    [[nodiscard]] virtual QPointF targetContentOffsetForProposedContentOffset(QPointF proposed, QPointF velocity) const
    {
        Q_UNUSED(velocity);
        return proposed;
    }
    // Whether a touch that goes down at `point` (this view's coordinates) may scroll; a table
    // keeps its reorder handles and index to themselves.
    [[nodiscard]] virtual bool touchShouldBeginScrolling(QPointF point) const
    {
        Q_UNUSED(point);
        return true;
    }
    [[nodiscard]] bool canScrollHorizontally() const;
    [[nodiscard]] bool canScrollVertically() const;
    // Puts the content view where the offset says, without telling anyone.
    void placeContent();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Indicators;
    friend class ScrollViewPanGestureRecognizer;

    void applyOffset(QPointF offset);
    void touchDown();
    void touchUpWithoutDrag();
    void handlePan();
    void followPan();
    void handlePinch();
    void followPinch();
    void beginDragging();
    void endDragging(QPointF velocity, bool wasDragging);
    void startMotion();
    void stopMotion();
    bool advanceToTime(double time) override;
    void motionEnded();
    [[nodiscard]] QPointF rubberBanded(QPointF offset) const;
    [[nodiscard]] QPointF clamped(QPointF offset) const;
    [[nodiscard]] QWidget* zoomingView();
    void ensurePinch();
    void applyZoom(double scale, QPointF anchor, bool clampOffset);
    void updateIndicators();

    ScrollViewDelegate* m_delegate = nullptr;
    bool m_needsLayout = false;
    bool m_layoutQueued = false;
    QWidget* m_contentView = nullptr;
    Indicators* m_indicators = nullptr;
    PanGestureRecognizer* m_pan = nullptr;
    PinchGestureRecognizer* m_pinch = nullptr;

    QPointF m_offset;
    QSizeF m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_directionalLock = false;
    double m_decelerationRate = ScrollAxisMotion::kNormalDecelerationRate;
    bool m_showsVerticalIndicator = true;
    bool m_showsHorizontalIndicator = true;
    KeyboardDismissMode m_keyboardDismissMode = KeyboardDismissMode::None;

    // Dragging.
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_animatingScroll = false; // setContentOffset(…, true) and friends
    bool m_touchStoppedMotion = false;
    QPointF m_dragStartOffset;
    QPointF m_dragBaseline;
    int m_lockedAxis = 0; // 0 none, 1 horizontal, 2 vertical

    // Motion.
    ScrollAxisMotion m_motionX;
    ScrollAxisMotion m_motionY;
    double m_lastTick = -1;

    // Zooming.
    double m_zoomScale = 1.0;
    double m_minimumZoomScale = 1.0;
    double m_maximumZoomScale = 1.0;
    bool m_bouncesZoom = true;
    bool m_zooming = false;
    QSizeF m_zoomBaseSize; // the zooming view's size at scale 1
    QPointer<QWidget> m_zoomView;
    double m_pinchStartScale = 1.0;
    bool m_zoomAnimating = false;
    double m_zoomFrom = 1.0;
    double m_zoomTo = 1.0;
    QPointF m_zoomAnchor;
    double m_zoomElapsed = 0;
};

} // namespace sv
