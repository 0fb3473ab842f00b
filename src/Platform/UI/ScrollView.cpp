#include <Platform/UI/ScrollView.h>

#include <Platform/UI/PanGestureRecognizer.h>
#include <Platform/UI/PinchGestureRecognizer.h>

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

// How long a page-settle or an animated scroll takes.
constexpr double kScrollAnimationDuration = 0.3;
constexpr double kZoomAnimationDuration = 0.25;
// Faster than this (points per second) at release, a paging view turns to the next page.
constexpr double kPageTurnSpeed = 250.0;
constexpr double kArrowKeyStep = 40.0;
constexpr int kIndicatorHideMilliseconds = 600;
constexpr int kLargestWidgetSide = 16777215; // QWIDGETSIZE_MAX

// Content pulled past an edge moves less and less the further it goes.
double rubberBand(double overshoot, double dimension)
{
    if (dimension <= 0)
        return 0;
    const double sign = overshoot < 0 ? -1.0 : 1.0;
    const double x = std::abs(overshoot);
    return sign * (1.0 - 1.0 / (x * 0.55 / dimension + 1.0)) * dimension;
}

} // namespace

// The scroll view's own pan: it also tells the view when a finger goes down and comes up, so
// that moving content stops under the finger and springs back once it is let go.
class ScrollViewPanGestureRecognizer : public PanGestureRecognizer, public GestureRecognizerDelegate {
public:
    explicit ScrollViewPanGestureRecognizer(ScrollView* scrollView)
        : PanGestureRecognizer(Action {})
        , m_scrollView(scrollView)
    {
        setAllowedScrollTypes(ScrollType::Continuous | ScrollType::Discrete);
        setDelegate(this);
    }

    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override
    {
        Q_UNUSED(recognizer);
        if (!m_scrollView->isScrollEnabled())
            return false;
        const QPointF t = translationInView(m_scrollView);
        const bool horizontal = std::abs(t.x()) > std::abs(t.y());
        // A view that cannot move the way the finger goes leaves the gesture to the views
        // around it (the page strip around a photo, the row under a swipe).
        return horizontal ? m_scrollView->canScrollHorizontally() : m_scrollView->canScrollVertically();
    }

    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override
    {
        Q_UNUSED(recognizer);
        return m_scrollView->touchShouldBeginScrolling(touch.locationInView(m_scrollView));
    }

protected:
    void touchesBegan(const std::vector<Touch>& began) override
    {
        if (touches().size() == began.size())
            m_scrollView->touchDown();
        PanGestureRecognizer::touchesBegan(began);
    }

    void touchesEnded(const std::vector<Touch>& ended) override
    {
        const bool lastFinger = touches().size() <= ended.size();
        const bool wasPanning = state() == State::Began || state() == State::Changed || isWaitingToRecognize();
        PanGestureRecognizer::touchesEnded(ended);
        if (lastFinger && !wasPanning)
            m_scrollView->touchUpWithoutDrag();
    }

private:
    ScrollView* m_scrollView;
};

class ScrollView::Indicators : public QWidget {
public:
    explicit Indicators(ScrollView* scrollView)
        : QWidget(scrollView)
        , m_scrollView(scrollView)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_hide.setSingleShot(true);
        m_hide.setInterval(kIndicatorHideMilliseconds);
        connect(&m_hide, &QTimer::timeout, this, [this] { hide(); });
        hide();
    }

    void flash()
    {
        setGeometry(m_scrollView->rect());
        raise();
        show();
        update();
        m_hide.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        const EdgeInsets insets = m_scrollView->scrollIndicatorInsets();
        const QSizeF content = m_scrollView->contentSize();
        const QPointF offset = m_scrollView->contentOffset();
        const EdgeInsets ci = m_scrollView->contentInset();
        constexpr double thickness = 3.0;
        constexpr double margin = 2.0;
        if (m_scrollView->showsVerticalScrollIndicator() && m_scrollView->canScrollVertically()) {
            const double track = height() - insets.top() - insets.bottom() - 2 * margin;
            const double total = content.height() + ci.top() + ci.bottom();
            if (total > 0 && track > 0) {
                const double length = std::max(20.0, track * height() / std::max(total, double(height())));
                const double fraction = std::clamp((offset.y() + ci.top()) / std::max(1.0, total - height()), 0.0, 1.0);
                const double y = insets.top() + margin + (track - length) * fraction;
                painter.drawRoundedRect(
                    QRectF(width() - insets.right() - margin - thickness, y, thickness, length), 1.5, 1.5);
            }
        }
        if (m_scrollView->showsHorizontalScrollIndicator() && m_scrollView->canScrollHorizontally()) {
            const double track = width() - insets.left() - insets.right() - 2 * margin;
            const double total = content.width() + ci.left() + ci.right();
            if (total > 0 && track > 0) {
                const double length = std::max(20.0, track * width() / std::max(total, double(width())));
                const double fraction = std::clamp((offset.x() + ci.left()) / std::max(1.0, total - width()), 0.0, 1.0);
                const double x = insets.left() + margin + (track - length) * fraction;
                painter.drawRoundedRect(
                    QRectF(x, height() - insets.bottom() - margin - thickness, length, thickness), 1.5, 1.5);
            }
        }
    }

private:
    ScrollView* m_scrollView;
    QTimer m_hide;
};

ScrollView::ScrollView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_contentView->installEventFilter(this);
    m_indicators = new Indicators(this);
    auto* pan = new ScrollViewPanGestureRecognizer(this);
    pan->addTarget([this](GestureRecognizer&) { handlePan(); });
    m_pan = pan;
    addGestureRecognizer(this, pan);
}

ScrollView::~ScrollView() = default;

void ScrollView::addSubview(QWidget* view)
{
    if (!view)
        return;
    view->setParent(m_contentView);
    view->show();
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentView && event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            didAddSubview(static_cast<QWidget*>(child));
    }
    return QWidget::eventFilter(watched, event);
}

QPointF ScrollView::minimumContentOffset() const
{
    return { -m_contentInset.left(), -m_contentInset.top() };
}

QPointF ScrollView::maximumContentOffset() const
{
    const QPointF minimum = minimumContentOffset();
    return { std::max(minimum.x(), m_contentSize.width() + m_contentInset.right() - width()),
        std::max(minimum.y(), m_contentSize.height() + m_contentInset.bottom() - height()) };
}

bool ScrollView::canScrollHorizontally() const
{
    return m_alwaysBounceHorizontal
        || m_contentSize.width() + m_contentInset.left() + m_contentInset.right() > width() + 0.5;
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical
        || m_contentSize.height() + m_contentInset.top() + m_contentInset.bottom() > height() + 0.5;
}

QPointF ScrollView::clamped(QPointF offset) const
{
    const QPointF minimum = minimumContentOffset();
    const QPointF maximum = maximumContentOffset();
    return { std::clamp(offset.x(), minimum.x(), maximum.x()), std::clamp(offset.y(), minimum.y(), maximum.y()) };
}

QPointF ScrollView::rubberBanded(QPointF offset) const
{
    const QPointF minimum = minimumContentOffset();
    const QPointF maximum = maximumContentOffset();
    auto axis = [](double value, double low, double high, double dimension) {
        if (value < low)
            return low + rubberBand(value - low, dimension);
        if (value > high)
            return high + rubberBand(value - high, dimension);
        return value;
    };
    return { axis(offset.x(), minimum.x(), maximum.x(), width()),
        axis(offset.y(), minimum.y(), maximum.y(), height()) };
}

void ScrollView::setContentOffset(QPointF offset, bool animated)
{
    if (!animated) {
        if (m_animatingScroll || m_decelerating) {
            stopMotion();
            m_decelerating = false;
            m_animatingScroll = false;
        }
        applyOffset(offset);
        return;
    }
    m_decelerating = false;
    m_animatingScroll = true;
    m_motionX.easeTo(m_offset.x(), offset.x(), kScrollAnimationDuration);
    m_motionY.easeTo(m_offset.y(), offset.y(), kScrollAnimationDuration);
    startMotion();
}

void ScrollView::setContentSize(QSizeF size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    placeContent();
    layoutSubviews();
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    if (insets == m_contentInset)
        return;
    m_contentInset = insets;
    layoutSubviews();
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets)
{
    m_indicatorInsets = insets;
    if (m_indicators->isVisible())
        m_indicators->update();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    if (m_scrollEnabled == enabled)
        return;
    m_scrollEnabled = enabled;
    if (!enabled && m_dragging) {
        // Switching the pan off and on cancels the drag under way.
        m_pan->setEnabled(false);
        m_pan->setEnabled(true);
    }
}

void ScrollView::applyOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeContent();
    layoutSubviews();
    updateIndicators();
    QPointer<ScrollView> guard(this);
    emit didScroll();
    if (guard && m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::placeContent()
{
    const int w
        = int(std::min<double>(kLargestWidgetSide, std::ceil(std::max<double>(m_contentSize.width(), width()))));
    const int h
        = int(std::min<double>(kLargestWidgetSide, std::ceil(std::max<double>(m_contentSize.height(), height()))));
    m_contentView->setGeometry(int(-std::round(m_offset.x())), int(-std::round(m_offset.y())), w, h);
}

void ScrollView::updateIndicators()
{
    if ((m_showsVerticalIndicator || m_showsHorizontalIndicator) && (m_dragging || m_decelerating || m_zooming))
        m_indicators->flash();
}

void ScrollView::setNeedsLayout()
{
    m_needsLayout = true;
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutQueued = false;
            if (isVisible())
                layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void ScrollView::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    layoutSubviews();
}

void ScrollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutIfNeeded();
}

void ScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
    layoutSubviews();
}

void ScrollView::scrollRectToVisible(QRectF rect, bool animated)
{
    // What the insets cover (bars over the content) does not count as visible.
    const EdgeInsets inset = m_contentInset;
    const QRectF visible = bounds().adjusted(inset.left(), inset.top(), -inset.right(), -inset.bottom());
    QPointF target = visible.topLeft();
    if (rect.left() < visible.left())
        target.setX(rect.left());
    else if (rect.right() > visible.right())
        target.setX(std::min(rect.left(), rect.right() - visible.width()));
    if (rect.top() < visible.top())
        target.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        target.setY(std::min(rect.top(), rect.bottom() - visible.height()));
    target = clamped(target - QPointF(inset.left(), inset.top()));
    if (target != m_offset)
        setContentOffset(target, animated);
}

// Dragging

void ScrollView::touchDown()
{
    m_tracking = true;
    m_touchStoppedMotion = m_motionX.isMoving() || m_motionY.isMoving();
    if (m_touchStoppedMotion) {
        // Moving content stops under the finger.
        stopMotion();
        m_decelerating = false;
        m_animatingScroll = false;
    }
}

void ScrollView::touchUpWithoutDrag()
{
    m_tracking = false;
    // Content let go where it was caught (past an edge, between pages) settles as if thrown
    // without speed.
    const QPointF rest = clamped(m_offset);
    if (rest != m_offset || (m_pagingEnabled && m_touchStoppedMotion))
        endDragging({}, false);
}

void ScrollView::handlePan()
{
    const GestureRecognizer::State state = m_pan->state();
    switch (state) {
    case GestureRecognizer::State::Began: {
        beginDragging();
        // The content starts to follow once the finger has moved far enough to mean a drag;
        // from there it follows exactly. The wheel moves it from its first notch.
        const QPointF t = m_pan->translationInView(this);
        const double length = std::hypot(t.x(), t.y());
        m_dragBaseline = length > PanGestureRecognizer::kHysteresis && !m_pan->isScrolling()
            ? t * (PanGestureRecognizer::kHysteresis / length)
            : QPointF();
        m_dragStartOffset = m_offset;
        m_lockedAxis = 0;
        followPan();
        break;
    }
    case GestureRecognizer::State::Changed:
        if (m_dragging)
            followPan();
        break;
    case GestureRecognizer::State::Ended:
        if (m_dragging)
            endDragging(-m_pan->velocityInView(this), true);
        break;
    case GestureRecognizer::State::Cancelled:
        if (m_dragging)
            endDragging({}, true);
        break;
    default:
        break;
    }
}

void ScrollView::followPan()
{
    QPointF t = m_pan->translationInView(this) - m_dragBaseline;
    if (m_directionalLock) {
        if (m_lockedAxis == 0 && std::hypot(t.x(), t.y()) > 4.0)
            m_lockedAxis = std::abs(t.x()) > std::abs(t.y()) ? 1 : 2;
        if (m_lockedAxis == 1)
            t.setY(0);
        else if (m_lockedAxis == 2)
            t.setX(0);
    }
    if (!canScrollHorizontally())
        t.setX(0);
    if (!canScrollVertically())
        t.setY(0);
    const QPointF target = m_dragStartOffset - t;
    // The wheel stops at the edges; fingers pull the content past them.
    applyOffset(m_pan->isScrolling() || !m_bounces ? clamped(target) : rubberBanded(target));
}

void ScrollView::beginDragging()
{
    stopMotion();
    m_decelerating = false;
    m_animatingScroll = false;
    m_dragging = true;
    m_tracking = true;
    if (m_keyboardDismissMode == KeyboardDismissMode::OnDrag) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(*this);
}

void ScrollView::endDragging(QPointF velocity, bool wasDragging)
{
    if (!canScrollHorizontally())
        velocity.setX(0);
    if (!canScrollVertically())
        velocity.setY(0);
    const QPointF minimum = minimumContentOffset();
    const QPointF maximum = maximumContentOffset();
    QPointF target;
    if (m_pagingEnabled) {
        auto page = [](double offset, double v, double pageSize, double low, double high) {
            if (pageSize <= 0)
                return offset;
            const double p = offset / pageSize;
            double index = std::round(p);
            if (v > kPageTurnSpeed)
                index = std::floor(p) + 1;
            else if (v < -kPageTurnSpeed)
                index = std::ceil(p) - 1;
            // One page at most per fling, as a photo strip should.
            index = std::clamp(index, std::floor(p), std::ceil(p));
            return std::clamp(index * pageSize, low, high);
        };
        target = { page(m_offset.x(), velocity.x(), width(), minimum.x(), maximum.x()),
            page(m_offset.y(), velocity.y(), height(), minimum.y(), maximum.y()) };
    } else {
        target = clamped({ ScrollAxisMotion::projectedRest(m_offset.x(), velocity.x(), m_decelerationRate),
            ScrollAxisMotion::projectedRest(m_offset.y(), velocity.y(), m_decelerationRate) });
    }
    const QPointF natural = target;
    if (!m_pagingEnabled)
        target = clamped(targetContentOffsetForProposedContentOffset(target, velocity));
    QPointer<ScrollView> guard(this);
    if (wasDragging && m_delegate)
        m_delegate->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, &target);
    if (!guard)
        return;
    m_dragging = false;
    m_tracking = false;
    if (m_pagingEnabled || target != natural) {
        m_motionX.springTo(m_offset.x(), velocity.x(), target.x());
        m_motionY.springTo(m_offset.y(), velocity.y(), target.y());
    } else {
        m_motionX.decelerate(m_offset.x(), velocity.x(), m_decelerationRate, minimum.x(), maximum.x(), m_bounces);
        m_motionY.decelerate(m_offset.y(), velocity.y(), m_decelerationRate, minimum.y(), maximum.y(), m_bounces);
    }
    const bool decelerate = m_motionX.isMoving() || m_motionY.isMoving();
    if (!decelerate) {
        // Stopped exactly where the motion would rest (a clamp or a page).
        applyOffset({ m_motionX.position(), m_motionY.position() });
    }
    if (wasDragging && m_delegate)
        m_delegate->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
    if (!guard || !decelerate)
        return;
    m_decelerating = true;
    if (m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(*this);
    if (guard)
        startMotion();
}

void ScrollView::startMotion()
{
    if (AnimationDriver::shared().isActive(this))
        return;
    m_lastTick = AnimationDriver::shared().now();
    AnimationDriver::shared().wake(this);
}

void ScrollView::stopMotion()
{
    m_motionX.stop();
    m_motionY.stop();
    m_zoomAnimating = false;
    AnimationDriver::shared().remove(this);
}

bool ScrollView::advanceToTime(double time)
{
    const double dt = std::clamp(time - m_lastTick, 0.0, 0.1);
    m_lastTick = time;
    QPointer<ScrollView> guard(this);
    if (m_zoomAnimating) {
        m_zoomElapsed += dt;
        const double u = std::min(1.0, m_zoomElapsed / kZoomAnimationDuration);
        const double eased = 1.0 - std::pow(1.0 - u, 3.0);
        applyZoom(m_zoomFrom + (m_zoomTo - m_zoomFrom) * eased, m_zoomAnchor, true);
        if (!guard)
            return false;
        if (u >= 1.0) {
            m_zoomAnimating = false;
            if (m_delegate)
                m_delegate->scrollViewDidEndZoomingWithViewAtScale(*this, zoomingView(), m_zoomScale);
            if (!guard)
                return false;
        }
    }
    const bool movingX = m_motionX.step(dt);
    const bool movingY = m_motionY.step(dt);
    if (m_motionX.kind() != ScrollAxisMotion::Kind::None || m_motionY.kind() != ScrollAxisMotion::Kind::None || movingX
        || movingY || m_decelerating || m_animatingScroll) {
        const QPointF now(
            m_motionX.isMoving() || m_decelerating || m_animatingScroll ? m_motionX.position() : m_offset.x(),
            m_motionY.isMoving() || m_decelerating || m_animatingScroll ? m_motionY.position() : m_offset.y());
        applyOffset(now);
        if (!guard)
            return false;
    }
    if (!m_motionX.isMoving() && !m_motionY.isMoving() && !m_zoomAnimating) {
        motionEnded();
        // A delegate told of the end may have started the next motion.
        return guard && (m_motionX.isMoving() || m_motionY.isMoving() || m_zoomAnimating);
    }
    return true;
}

void ScrollView::motionEnded()
{
    QPointer<ScrollView> guard(this);
    if (m_decelerating) {
        m_decelerating = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndDecelerating(*this);
    }
    if (guard && m_animatingScroll) {
        m_animatingScroll = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndScrollingAnimation(*this);
    }
}

// Zooming

QWidget* ScrollView::zoomingView()
{
    return m_delegate ? m_delegate->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::setMinimumZoomScale(double scale)
{
    m_minimumZoomScale = std::max(1e-3, scale);
    ensurePinch();
    if (m_zoomScale < m_minimumZoomScale && zoomingView())
        setZoomScale(m_minimumZoomScale);
}

void ScrollView::setMaximumZoomScale(double scale)
{
    m_maximumZoomScale = std::max(1e-3, scale);
    ensurePinch();
    if (m_zoomScale > m_maximumZoomScale && zoomingView())
        setZoomScale(m_maximumZoomScale);
}

void ScrollView::ensurePinch()
{
    if (m_pinch || m_maximumZoomScale <= m_minimumZoomScale)
        return;
    m_pinch = new PinchGestureRecognizer([this](GestureRecognizer&) { handlePinch(); });
    addGestureRecognizer(this, m_pinch);
    // Two fingers need the touch events themselves; one finger still pans through them.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    setZoomScaleAboutPoint(scale, QPointF(width() / 2.0, height() / 2.0), animated);
}

void ScrollView::setZoomScaleAboutPoint(double scale, QPointF anchor, bool animated)
{
    if (!zoomingView())
        return;
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    if (!animated) {
        m_zoomAnimating = false;
        applyZoom(scale, anchor, true);
        return;
    }
    m_zoomAnimating = true;
    m_zoomFrom = m_zoomScale;
    m_zoomTo = scale;
    m_zoomAnchor = anchor;
    m_zoomElapsed = 0;
    startMotion();
}

void ScrollView::zoomToRect(QRectF rect, bool animated)
{
    if (rect.isEmpty() || !zoomingView())
        return;
    const double scale = std::clamp(std::min(width() / rect.width(), height() / rect.height()), m_minimumZoomScale,
        std::max(m_minimumZoomScale, m_maximumZoomScale));
    // The anchor is the point that stays put: choose it so that the rect's centre ends centred.
    const QPointF centre = rect.center();
    const QPointF viewCentre(width() / 2.0, height() / 2.0);
    const QPointF now = centre * m_zoomScale - m_offset;
    QPointF anchor = viewCentre;
    if (std::abs(scale - m_zoomScale) > 1e-9)
        anchor = (viewCentre * m_zoomScale - now * scale) / (m_zoomScale - scale);
    setZoomScaleAboutPoint(scale, anchor, animated);
}

void ScrollView::applyZoom(double scale, QPointF anchor, bool clampOffset)
{
    QWidget* view = zoomingView();
    if (!view || scale <= 0)
        return;
    const QSizeF base = QSizeF(view->size()) / m_zoomScale;
    const QPointF contentPoint = (m_offset + anchor) / m_zoomScale;
    m_zoomScale = scale;
    const QSizeF scaled = base * scale;
    view->resize(int(std::round(scaled.width())), int(std::round(scaled.height())));
    m_contentSize = scaled;
    placeContent();
    QPointer<ScrollView> guard(this);
    // The delegate may recentre the content (through its insets) before the offset is settled.
    if (m_delegate)
        m_delegate->scrollViewDidZoom(*this);
    if (!guard)
        return;
    const QPointF target = contentPoint * scale - anchor;
    applyOffset(clampOffset ? clamped(target) : target);
    layoutSubviews();
}

void ScrollView::handlePinch()
{
    QWidget* view = zoomingView();
    switch (m_pinch->state()) {
    case GestureRecognizer::State::Began:
        if (!view)
            return;
        stopMotion();
        m_zooming = true;
        m_pinchStartScale = m_zoomScale;
        if (m_delegate)
            m_delegate->scrollViewWillBeginZoomingWithView(*this, view);
        followPinch();
        break;
    case GestureRecognizer::State::Changed:
        if (m_zooming && view)
            followPinch();
        break;
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled: {
        if (!m_zooming)
            return;
        m_zooming = false;
        const double high = std::max(m_minimumZoomScale, m_maximumZoomScale);
        const double settled = std::clamp(m_zoomScale, m_minimumZoomScale, high);
        if (std::abs(settled - m_zoomScale) > 1e-9) {
            setZoomScaleAboutPoint(settled, m_pinch->locationInView(this), true);
        } else if (m_delegate) {
            m_delegate->scrollViewDidEndZoomingWithViewAtScale(*this, view, m_zoomScale);
        }
        break;
    }
    default:
        break;
    }
}

void ScrollView::followPinch()
{
    double scale = m_pinchStartScale * m_pinch->scale();
    const double high = std::max(m_minimumZoomScale, m_maximumZoomScale);
    if (m_bouncesZoom) {
        // Past the limits the picture follows the fingers reluctantly.
        if (scale > high)
            scale = high * (1.0 + std::log(scale / high) * 0.4);
        else if (scale < m_minimumZoomScale)
            scale = m_minimumZoomScale / (1.0 + std::log(m_minimumZoomScale / scale) * 0.4);
    } else {
        scale = std::clamp(scale, m_minimumZoomScale, high);
    }
    applyZoom(scale, m_pinch->locationInView(this), true);
    updateIndicators();
}

// Keys and touches

void ScrollView::keyPressEvent(QKeyEvent* event)
{
    if (!m_scrollEnabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    QPointF target = m_offset;
    const double page = std::max(kArrowKeyStep, height() - kArrowKeyStep);
    switch (event->key()) {
    case Qt::Key_Up:
        target.ry() -= kArrowKeyStep;
        break;
    case Qt::Key_Down:
        target.ry() += kArrowKeyStep;
        break;
    case Qt::Key_Left:
        target.rx() -= m_pagingEnabled ? width() : kArrowKeyStep;
        break;
    case Qt::Key_Right:
        target.rx() += m_pagingEnabled ? width() : kArrowKeyStep;
        break;
    case Qt::Key_PageUp:
        target.ry() -= m_pagingEnabled ? height() : page;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        target.ry() += m_pagingEnabled ? height() : page;
        break;
    case Qt::Key_Home:
        target = minimumContentOffset();
        break;
    case Qt::Key_End:
        target.setY(maximumContentOffset().y());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (!canScrollHorizontally())
        target.setX(m_offset.x());
    if (!canScrollVertically())
        target.setY(m_offset.y());
    setContentOffset(clamped(target), m_pagingEnabled);
    event->accept();
}

bool ScrollView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // The recognisers have seen the touches already; taking them keeps the platform from
        // turning them into mouse events as well.
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        // The content's presses stop here, so no view behind the scroll view acts on them.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

} // namespace sv
