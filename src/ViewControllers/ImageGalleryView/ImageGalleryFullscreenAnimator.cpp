#include <ViewControllers/ImageGalleryView/ImageGalleryFullscreenAnimator.h>

#include <Platform/UI/ImageView.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/VisualEffectView.h>

#include <QWidget>

ImageGalleryFullscreenAnimator::ImageGalleryFullscreenAnimator(QObject* parent)
    : QObject(parent)
{
}

ImageGalleryFullscreenAnimator::~ImageGalleryFullscreenAnimator()
{
    // Views the animator holds outside any window are its own.
    for (QWidget* view : { static_cast<QWidget*>(m_imageView.data()), m_backingView.data() })
        if (view && !view->parentWidget())
            delete view;
}

sv::ImageView* ImageGalleryFullscreenAnimator::imageView()
{
    if (!m_imageView) {
        m_imageView = new sv::ImageView;
        m_imageView->setObjectName(QStringLiteral("galleryTransitionPhoto"));
    }
    return m_imageView;
}

sv::VisualEffectView* ImageGalleryFullscreenAnimator::effectView()
{
    if (!m_effectView)
        m_effectView = new sv::VisualEffectView(sv::VisualEffectView::Style::Dark, backingView());
    return m_effectView;
}

QWidget* ImageGalleryFullscreenAnimator::backingView()
{
    if (!m_backingView) {
        m_backingView = new QWidget;
        m_backingView->setObjectName(QStringLiteral("galleryBackdrop"));
    }
    return m_backingView;
}

double ImageGalleryFullscreenAnimator::transitionDuration(const sv::ViewControllerContextTransitioning* context) const
{
    Q_UNUSED(context);
    return kDuration;
}

void ImageGalleryFullscreenAnimator::animateTransition(sv::ViewControllerContextTransitioning& context)
{
    m_context = &context;
    if (m_presenting)
        present(context);
    else
        dismiss(context);
}

QRectF ImageGalleryFullscreenAnimator::fittedFrame(QSizeF photo, const QRectF& frame)
{
    const double W = frame.width();
    const double H = frame.height();
    const double a = std::max(W, photo.width());
    const double b = std::max(H, photo.height());
    if (a <= 0 || b <= 0 || W <= 0 || H <= 0)
        return frame;
    QSizeF box;
    if (a / b >= W / H)
        box = QSizeF(W, b * W / a);
    else
        box = QSizeF(a * H / b, H);
    const double dx = std::max(0.0, (W - box.width()) / 2);
    const double dy = std::max(0.0, (H - box.height()) / 2);
    return { frame.left() + dx, frame.top() + dy, box.width(), box.height() };
}

QRectF ImageGalleryFullscreenAnimator::sourceFrameIn(const QWidget* container) const
{
    const QWidget* parent = m_sourceView ? m_sourceView->parentWidget() : nullptr;
    if (!parent || !container)
        return {};
    const QPoint topLeft = container->mapFromGlobal(parent->mapToGlobal(m_sourceView->geometry().topLeft()));
    return QRectF(QRect(topLeft, m_sourceView->size()));
}

void ImageGalleryFullscreenAnimator::present(sv::ViewControllerContextTransitioning& context)
{
    QWidget* container = context.containerView();
    QWidget* toView = context.toView();
    sv::ViewController* toController = context.toViewController();
    if (!container || !toView || !toController) {
        context.completeTransition(false);
        return;
    }
    QWidget* backdrop = backingView();
    sv::VisualEffectView* blur = effectView();
    sv::ImageView* photo = imageView();
    sv::ViewAnimation::performWithoutAnimation([&] {
        sv::setAlpha(backdrop, 0.0);
        backdrop->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        blur->setParent(nullptr);
        blur->setParent(backdrop);
        blur->setAttribute(Qt::WA_TransparentForMouseEvents);
        photo->setContentMode(sv::ContentMode::ScaleAspectFit);
        const QRect final = context.finalFrameForViewController(toController);
        toView->setGeometry(final);
        sv::setAlpha(toView, 0.0);
        backdrop->setParent(container);
        backdrop->setGeometry(final);
        blur->setGeometry(backdrop->rect());
        blur->show();
        backdrop->show();
        backdrop->raise();
        toView->raise();
        if (const QRectF source = sourceFrameIn(container); !source.isNull()) {
            photo->setParent(container);
            photo->setGeometry(source.toRect());
            photo->show();
            photo->raise();
        }
        toView->raise();
    });
    const QRectF target = fittedFrame(
        QSizeF(photo->image().size()) / std::max(1.0, photo->image().devicePixelRatio()), QRectF(toView->geometry()));
    QPointer<ImageGalleryFullscreenAnimator> weakSelf(this);
    QPointer<QWidget> weakTo(toView);
    sv::ViewAnimation::animate(
        kDuration,
        [weakSelf, target] {
            if (!weakSelf)
                return;
            sv::setAlpha(weakSelf->backingView(), 1.0);
            if (weakSelf->m_imageView && weakSelf->m_imageView->parentWidget())
                weakSelf->m_imageView->setGeometry(target.toRect());
        },
        [weakSelf, weakTo](bool) {
            if (!weakSelf)
                return;
            if (weakSelf->m_imageView)
                weakSelf->m_imageView->hide();
            if (weakTo)
                sv::setAlpha(weakTo, 1.0);
            if (auto* context = std::exchange(weakSelf->m_context, nullptr))
                context->completeTransition(true);
        });
}

void ImageGalleryFullscreenAnimator::dismiss(sv::ViewControllerContextTransitioning& context)
{
    QWidget* container = context.containerView();
    QWidget* fromView = context.fromView();
    sv::ViewController* toController = context.toViewController();
    if (!container || !fromView || !toController) {
        context.completeTransition(false);
        return;
    }
    QWidget* backdrop = backingView();
    sv::ImageView* photo = imageView();
    sv::ViewAnimation::performWithoutAnimation([&] {
        fromView->setGeometry(context.finalFrameForViewController(toController));
        if (backdrop->parentWidget() != container) {
            backdrop->setParent(container);
            backdrop->setGeometry(container->rect());
            backdrop->show();
        }
        backdrop->raise();
        if (photo->parentWidget() != container) {
            photo->setParent(container);
            photo->setGeometry(fittedFrame(photo->image().size(), QRectF(container->rect())).toRect());
        }
        photo->raise();
        photo->show();
        fromView->hide();
    });
    const QRectF source = sourceFrameIn(container);
    QPointer<ImageGalleryFullscreenAnimator> weakSelf(this);
    sv::ViewAnimation::animate(
        kDuration,
        [weakSelf, source] {
            if (!weakSelf)
                return;
            sv::setAlpha(weakSelf->backingView(), 0.0);
            if (!source.isNull() && weakSelf->m_imageView)
                weakSelf->m_imageView->setGeometry(source.toRect());
        },
        [weakSelf](bool) {
            if (!weakSelf)
                return;
            weakSelf->takeViewsBack();
            if (auto* context = std::exchange(weakSelf->m_context, nullptr))
                context->completeTransition(true);
        });
}

void ImageGalleryFullscreenAnimator::takeViewsBack()
{
    for (QWidget* view : { static_cast<QWidget*>(m_imageView.data()), m_backingView.data() }) {
        if (!view)
            continue;
        view->hide();
        view->setParent(nullptr);
    }
}
