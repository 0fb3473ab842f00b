/*
 * Hands one animator to both directions of the gallery's transition. The source view and picture
 * are stored in it first, then the gallery is presented with this object as its delegate; the two
 * delegate callbacks set the direction and return that same animator, so closing reuses what
 * opening stored.
 */
#include <ViewControllers/ImageGalleryView/ImageGalleryPresenter.h>

#include <ViewControllers/ImageGalleryView/ImageGalleryFullscreenAnimator.h>

#include <Platform/UI/ImageView.h>

ImageGalleryPresenter::ImageGalleryPresenter(QObject* parent)
    : QObject(parent)
    , m_animator(new ImageGalleryFullscreenAnimator(this))
{
}

ImageGalleryPresenter::~ImageGalleryPresenter() = default;

ImageGalleryViewController* ImageGalleryPresenter::presentGallery(sv::ViewController& presenter,
    QList<ImageGalleryViewController::PhotoRecord> photos, const QImage& sourceImage, QWidget* sourceView,
    qsizetype firstPage)
{
    // The refusal comes before the animator is touched, so a gallery already on screen keeps the
    // source view it will shrink back into.
    if (photos.isEmpty() || presenter.presentedViewController())
        return nullptr;
    m_animator->setSourceView(sourceView);
    m_animator->imageView()->setImage(sourceImage);
    auto* gallery = new ImageGalleryViewController(std::move(photos), sourceImage, firstPage);
    // The delegate has to be in place before presenting, which is when the opening animation is
    // asked for.
    gallery->setTransitioningDelegate(this);
    presenter.presentViewController(gallery, true);
    return gallery;
}

sv::ViewControllerAnimatedTransitioning* ImageGalleryPresenter::animationControllerForPresentedController(
    sv::ViewController* presented, sv::ViewController* presenting, sv::ViewController* source)
{
    Q_UNUSED(presented);
    Q_UNUSED(presenting);
    Q_UNUSED(source);
    m_animator->setPresenting(true);
    return m_animator;
}

sv::ViewControllerAnimatedTransitioning* ImageGalleryPresenter::animationControllerForDismissedController(
    sv::ViewController* dismissed)
{
    Q_UNUSED(dismissed);
    m_animator->setPresenting(false);
    return m_animator;
}
