#pragma once

#include <Platform/UI/ViewControllerTransitioning.h>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
namespace sv {
class ImageView;
class VisualEffectView;
} // namespace sv

// Carries the image gallery on and off the screen: presenting, a copy of the tapped photo grows
// from where it lies to its size in the gallery while a dark blurred backdrop fades in, and the
// gallery shows once the photo has arrived; dismissing, the gallery goes at once, the photo
// shrinks back where it came from and the backdrop fades out.
class ImageGalleryFullscreenAnimator : public QObject, public sv::ViewControllerAnimatedTransitioning {
    Q_OBJECT
public:
    static constexpr double kDuration = 0.2;

    explicit ImageGalleryFullscreenAnimator(QObject* parent = nullptr);
    ~ImageGalleryFullscreenAnimator() override;

    // Which animation the next transition runs.
    [[nodiscard]] bool presenting() const { return m_presenting; }
    void setPresenting(bool presenting) { m_presenting = presenting; }
    // The view that shows the photo outside the gallery: the photo grows from and shrinks into
    // its frame.
    [[nodiscard]] QWidget* sourceView() const { return m_sourceView.data(); }
    void setSourceView(QWidget* view) { m_sourceView = view; }
    // The moving copy of the photo; whoever starts the transition gives it the picture.
    [[nodiscard]] sv::ImageView* imageView();
    [[nodiscard]] QWidget* backingView();
    [[nodiscard]] sv::VisualEffectView* effectView();
    [[nodiscard]] sv::ViewControllerContextTransitioning* transitionContext() const { return m_context; }

    double transitionDuration(const sv::ViewControllerContextTransitioning* context) const override;
    void animateTransition(sv::ViewControllerContextTransitioning& context) override;

    // Where a photo of `photo` size lands in `frame`: a box of the larger of each side's two
    // lengths, fitted into the frame and centred.
    [[nodiscard]] static QRectF fittedFrame(QSizeF photo, const QRectF& frame);

private:
    void present(sv::ViewControllerContextTransitioning& context);
    void dismiss(sv::ViewControllerContextTransitioning& context);
    [[nodiscard]] QRectF sourceFrameIn(const QWidget* container) const;
    // The backdrop and the moving photo leave the container once the gallery has gone, so that
    // they outlive the presentation that held them.
    void takeViewsBack();

    bool m_presenting = true;
    QPointer<QWidget> m_sourceView;
    QPointer<sv::ImageView> m_imageView;
    QPointer<QWidget> m_backingView;
    QPointer<sv::VisualEffectView> m_effectView;
    sv::ViewControllerContextTransitioning* m_context = nullptr;
};
