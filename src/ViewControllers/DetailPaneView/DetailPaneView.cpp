#include <ViewControllers/DetailPaneView/DetailPaneView.h>

#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>

#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/UIKitExtensions.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
sv::TraitCollection traitsOf(const QWidget* widget)
{
    if (const auto* window = qobject_cast<const sv::Window*>(widget->window()))
        return window->traitCollection();
    if (const sv::Window* key = sv::Window::keyWindow())
        return key->traitCollection();
    return sv::Window::traitsForSize({}, sv::Window::forcedIdiom());
}
} // namespace

DetailPaneView::DetailPaneView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailPane"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_contentView = makeWhitePage(this);
    m_contentView->setObjectName(QStringLiteral("detailPaneContent"));
    auto* layout = new QVBoxLayout(m_contentView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

DetailPaneView::~DetailPaneView()
{
    // The content controller belongs to the pane controller; its view is not ours to delete.
    if (m_viewController && m_viewController->isViewLoaded())
        m_viewController->view()->setParent(nullptr);
}

void DetailPaneView::setFrame(const QRectF& frame)
{
    // Inside an animation block the frame moves there step by step, each step a move.
    QPointer<DetailPaneView> guard(this);
    if (sv::ViewAnimation::animateProperty(
            this, QByteArrayLiteral("frame"), m_frame, frame, [guard](const QVariant& v) {
                if (guard)
                    guard->applyFrame(v.toRectF());
            }))
        return;
    applyFrame(frame);
}

void DetailPaneView::applyFrame(const QRectF& frame)
{
    m_frame = frame;
    // The holder draws the card's shadow just outside it: where the card was, that edge has
    // to be drawn again, or a sliding card leaves a trail of its old edges over the map.
    const QRect shadowBefore = ShadowCaster::shadowRect(*this);
    sv::ViewAnimation::performWithoutAnimation([&] { setGeometry(frame.toRect()); });
    updateShape();
    if (parentWidget() && isVisible())
        parentWidget()->update(QRegion(shadowBefore).united(ShadowCaster::shadowRect(*this)));
    if (m_presentingVC)
        m_presentingVC->paneViewDidMove();
}

void DetailPaneView::setCenter(const QPointF& centre)
{
    QRectF frame = m_frame;
    frame.moveCenter(centre);
    setFrame(frame);
}

void DetailPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
    updateShape();
}

void DetailPaneView::setViewController(sv::ViewController* controller)
{
    if (controller && controller == m_viewController)
        return;
    if (sv::ViewController* current = m_viewController) {
        current->willMoveToParentViewController(nullptr);
        if (current->isViewLoaded()) {
            current->view()->hide();
            m_contentView->layout()->removeWidget(current->view());
            current->view()->setParent(nullptr);
        }
        current->removeFromParentViewController();
        // Nothing else holds a content controller that has left the pane.
        current->deleteLater();
    }
    m_viewController = controller;
    if (!controller)
        return;
    controller->willMoveToParentViewController(m_presentingVC);
    QWidget* content = controller->view();
    content->setParent(m_contentView);
    m_contentView->layout()->addWidget(content);
    content->show();
    if (m_presentingVC)
        m_presentingVC->addChildViewController(controller);
    controller->didMoveToParentViewController(m_presentingVC);
}

void DetailPaneView::updateShape()
{
    const sv::TraitCollection traits = traitsOf(this);
    unsigned corners = 0;
    if (traits.idiom == sv::UserInterfaceIdiom::Pad && traits.horizontalSizeClass != sv::SizeClass::Compact) {
        const bool dockedRight = m_presentingVC && m_presentingVC->edge() == PaneEdge::Right;
        corners = dockedRight ? RectCorner::TopLeft | RectCorner::BottomLeft
                              : RectCorner::TopRight | RectCorner::BottomRight;
    }
    if (corners == m_corners && (corners == 0 || m_contentView->mask().boundingRect().size() == size()))
        return;
    m_corners = corners;
    if (corners == 0)
        m_contentView->clearMask();
    else
        m_contentView->setMask(
            QRegion(roundedRectPath(QRectF(rect()), corners, kCornerRadius).toFillPolygon().toPolygon()));
}

QPainterPath DetailPaneView::shadowPath() const
{
    return roundedRectPath(QRectF(rect()), m_corners, kCornerRadius);
}

DetailPassthroughView::DetailPassthroughView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailPassthrough"));
    m_backdropView = new FadingView(Qt::black, this);
    m_backdropView->setObjectName(QStringLiteral("detailBackdrop"));
    m_backdropView->setAlpha(0.0);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void DetailPassthroughView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdropView->setGeometry(rect());
}

void DetailPassthroughView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    ShadowCaster::paintChildShadows(painter, *this, event->rect());
}

QWidget* DetailPassthroughView::passthroughWidgetAt(const QPoint& point) const
{
    if (!m_target)
        return nullptr;
    const QPoint inTarget = m_target->mapFromGlobal(mapToGlobal(point));
    QWidget* hit = m_target->childAt(inTarget);
    return hit ? hit : m_target.data();
}

bool DetailPassthroughView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Events reach this view only where no child of it lies: they belong to the map.
        if (forwardMouseEvent(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::Wheel:
        if (forwardWheelEvent(static_cast<QWheelEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DetailPassthroughView::forwardMouseEvent(QMouseEvent* event)
{
    const QPointF global = event->globalPosition();
    auto deliver = [&](QWidget* widget) {
        QMouseEvent copy(event->type(), widget->mapFromGlobal(global), event->scenePosition(), global, event->button(),
            event->buttons(), event->modifiers(), event->pointingDevice());
        copy.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(widget, &copy);
        return copy.isAccepted();
    };
    const bool starts = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (starts) {
        m_grabbed = nullptr;
        // A click on the pane that nothing in it took stops here: it never reaches the map.
        if (childAt(event->position().toPoint())) {
            event->accept();
            return true;
        }
        // As Qt would: the deepest widget first, then its parents, up to the map screen's view.
        for (QWidget* widget = passthroughWidgetAt(event->position().toPoint()); widget;
             widget = widget == m_target ? nullptr : widget->parentWidget()) {
            if (!widget->isEnabled())
                continue;
            if (deliver(widget)) {
                m_grabbed = widget;
                break;
            }
        }
        event->accept();
        return true;
    }
    if (!m_grabbed) {
        event->accept();
        return true;
    }
    QPointer<QWidget> target = m_grabbed;
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
        m_grabbed = nullptr;
    if (target)
        deliver(target);
    event->accept();
    return true;
}

bool DetailPassthroughView::forwardWheelEvent(QWheelEvent* event)
{
    const QPointF global = event->globalPosition();
    if (childAt(event->position().toPoint())) {
        event->accept();
        return true;
    }
    for (QWidget* widget = passthroughWidgetAt(event->position().toPoint()); widget;
         widget = widget == m_target ? nullptr : widget->parentWidget()) {
        QWheelEvent copy(widget->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
            event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
            event->pointingDevice());
        QCoreApplication::sendEvent(widget, &copy);
        if (copy.isAccepted())
            break;
    }
    event->accept();
    return true;
}
