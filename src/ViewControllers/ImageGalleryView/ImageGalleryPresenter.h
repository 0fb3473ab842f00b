#pragma once

#include <ViewControllers/ImageGalleryView/ImageGalleryViewController.h>

#include <Platform/UI/ViewControllerTransitioning.h>

#include <QObject>

class ImageGalleryFullscreenAnimator;

// Opens the image gallery from a screen that shows an aircraft's photo: the photo zooms from
// where it lies into the gallery and back on closing. The screen keeps one presenter for its
// whole life, since it is the transitioning delegate of every gallery it opens.
class ImageGalleryPresenter : public QObject, public sv::ViewControllerTransitioningDelegate {
    Q_OBJECT
public:
    explicit ImageGalleryPresenter(QObject* parent = nullptr);
    ~ImageGalleryPresenter() override;

    [[nodiscard]] ImageGalleryFullscreenAnimator& animator() const { return *m_animator; }

    // Presents the gallery of `photos` over the full screen from `presenter`, open at the photo
    // `firstPage`, which grows from `sourceView` (showing `sourceImage`; either may be missing).
    // Nothing when there is no photo or `presenter` already presents a screen. Returns the
    // gallery shown.
    ImageGalleryViewController* presentGallery(sv::ViewController& presenter,
        QList<ImageGalleryViewController::PhotoRecord> photos, const QImage& sourceImage, QWidget* sourceView,
        qsizetype firstPage = 0);

    sv::ViewControllerAnimatedTransitioning* animationControllerForPresentedController(
        sv::ViewController* presented, sv::ViewController* presenting, sv::ViewController* source) override;
    sv::ViewControllerAnimatedTransitioning* animationControllerForDismissedController(
        sv::ViewController* dismissed) override;

private:
    ImageGalleryFullscreenAnimator* m_animator = nullptr;
};
