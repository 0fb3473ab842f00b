#pragma once

#include <Platform/UI/CollectionViewCell.h>
#include <Platform/UI/ScrollView.h>
#include <Platform/UI/WeakDelegate.h>

class CentringScrollView;
namespace sv {
class ActivityIndicatorView;
class ImageView;
class TapGestureRecognizer;
} // namespace sv

// Told by a gallery page when its photo leaves or regains its standard size, and when it is
// tapped once.
class ImageGalleryCollectionViewCellDelegate {
public:
    virtual ~ImageGalleryCollectionViewCellDelegate() = default;
    // `standardSize`: the photo has just come back to scale 1 (true) or just left it (false).
    virtual void didZoomImage(bool standardSize) = 0;
    virtual void didTapImage() = 0;
};

// One page of the image gallery: the photo fitted into the page inside a zooming scroll view
// (1× to 6×), a spinner while it loads, a single tap that closes the gallery and a double tap
// that zooms all the way in or back out.
class ImageGalleryCollectionViewCell : public sv::CollectionViewCell, public sv::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kMinimumZoomScale = 1.0;
    static constexpr double kMaximumZoomScale = 6.0;

    explicit ImageGalleryCollectionViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] sv::ImageView* imageView() const { return m_imageView; }
    [[nodiscard]] CentringScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] sv::ActivityIndicatorView* activityIndicator() const { return m_activityIndicator; }
    [[nodiscard]] sv::TapGestureRecognizer* tapGesture() const { return m_tapGesture; }
    [[nodiscard]] sv::TapGestureRecognizer* doubleTapGesture() const { return m_doubleTapGesture; }
    [[nodiscard]] bool lastZoomWasStandardSize() const { return m_lastZoomWasStandardSize; }

    [[nodiscard]] ImageGalleryCollectionViewCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ImageGalleryCollectionViewCellDelegate* delegate) { m_delegate = delegate; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    // Asks for layoutSubviews on a later turn (once a photo has arrived).
    void setNeedsLayout();

    QWidget* viewForZoomingInScrollView(sv::ScrollView& scrollView) override;
    void scrollViewDidZoom(sv::ScrollView& scrollView) override;

    void didTap();
    void didDoubleTap();

private:
    sv::ImageView* m_imageView = nullptr;
    CentringScrollView* m_scrollView = nullptr;
    sv::ActivityIndicatorView* m_activityIndicator = nullptr;
    sv::TapGestureRecognizer* m_tapGesture = nullptr;
    sv::TapGestureRecognizer* m_doubleTapGesture = nullptr;
    bool m_lastZoomWasStandardSize = true;
    bool m_layoutQueued = false;
    sv::WeakDelegate<ImageGalleryCollectionViewCellDelegate> m_delegate;
};
