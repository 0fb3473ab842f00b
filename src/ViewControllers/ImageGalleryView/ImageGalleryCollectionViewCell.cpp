#include <ViewControllers/ImageGalleryView/ImageGalleryCollectionViewCell.h>

#include <ViewControllers/ImageGalleryView/CentringScrollView.h>

#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <TARNUI/UIKitExtensions.h>

#include <QPointer>
#include <QTimer>

#include <cmath>

ImageGalleryCollectionViewCell::ImageGalleryCollectionViewCell(const QString& reuseIdentifier, QWidget* parent)
    : sv::CollectionViewCell(reuseIdentifier, parent)
{
    m_scrollView = new CentringScrollView(contentView());
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_imageView = new sv::ImageView;
    m_imageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_scrollView->addSubview(m_imageView);
    m_activityIndicator = new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::WhiteLarge, contentView());
    m_activityIndicator->startAnimating();

    m_scrollView->setMinimumZoomScale(kMinimumZoomScale);
    m_scrollView->setMaximumZoomScale(kMaximumZoomScale);
    m_scrollView->setDelegate(this);

    m_doubleTapGesture = new sv::TapGestureRecognizer([this](sv::GestureRecognizer&) { didDoubleTap(); }, this);
    m_doubleTapGesture->setNumberOfTapsRequired(2);
    sv::addGestureRecognizer(this, m_doubleTapGesture);
    // A single tap closes the gallery, so it waits until a second tap can no longer follow.
    m_tapGesture = new sv::TapGestureRecognizer([this](sv::GestureRecognizer&) { didTap(); }, this);
    m_tapGesture->requireGestureRecognizerToFail(m_doubleTapGesture);
    sv::addGestureRecognizer(this, m_tapGesture);
}

void ImageGalleryCollectionViewCell::prepareForReuse()
{
    sv::CollectionViewCell::prepareForReuse();
    cancelImageRequest(m_imageView);
    m_imageView->setImage(QImage());
    m_activityIndicator->startAnimating();
    m_scrollView->setZoomScale(m_scrollView->minimumZoomScale(), false);
}

void ImageGalleryCollectionViewCell::setNeedsLayout()
{
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutQueued = false;
        layoutSubviews();
    });
}

void ImageGalleryCollectionViewCell::layoutSubviews()
{
    sv::CollectionViewCell::layoutSubviews();
    m_scrollView->setGeometry(contentView()->rect());
    const QSize spinner = m_activityIndicator->sizeHint();
    m_activityIndicator->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));

    // The fitted size is the photo at scale 1; a photo zoomed in keeps its zoom.
    const QSizeF fitted = sizeForAspectFitImageInRect(m_imageView, QRectF(QPointF(), QSizeF(size()))).size();
    const QSizeF scaled = fitted * m_scrollView->zoomScale();
    m_imageView->setGeometry(0, 0, int(std::round(scaled.width())), int(std::round(scaled.height())));
    m_scrollView->setContentSize(scaled);
    m_scrollView->centerContent();
}

QWidget* ImageGalleryCollectionViewCell::viewForZoomingInScrollView(sv::ScrollView& scrollView)
{
    Q_UNUSED(scrollView);
    return m_imageView;
}

void ImageGalleryCollectionViewCell::scrollViewDidZoom(sv::ScrollView& scrollView)
{
    const bool standardSize = std::abs(scrollView.zoomScale() - 1.0) < 1e-9;
    if (standardSize != m_lastZoomWasStandardSize) {
        m_lastZoomWasStandardSize = standardSize;
        if (auto* delegate = m_delegate.get())
            delegate->didZoomImage(standardSize);
    }
    if (auto* centring = qobject_cast<CentringScrollView*>(&scrollView))
        centring->centerContent();
}

void ImageGalleryCollectionViewCell::didTap()
{
    if (auto* delegate = m_delegate.get())
        delegate->didTapImage();
}

void ImageGalleryCollectionViewCell::didDoubleTap()
{
    const double target = m_scrollView->zoomScale() > m_scrollView->minimumZoomScale()
        ? m_scrollView->minimumZoomScale()
        : m_scrollView->maximumZoomScale();
    m_scrollView->setZoomScale(target, true);
}
