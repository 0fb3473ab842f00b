/*
 * Runs a sideways strip of photo pages with controls floating over it. The photo records feed the
 * strip through the data source calls, each cell loads its picture through the gallery's own
 * queue, and the cells report zooms and taps back. The strip's scroll offset says which page is in
 * view, the page control holds the page a turn is heading for, and m_currentIndex carries the page
 * across a change of size. loadView builds the widgets, viewDidLoad configures them, and
 * viewWillLayoutSubviews gives them their places.
 */
#include <ViewControllers/ImageGalleryView/ImageGalleryViewController.h>

#include <ViewControllers/ImageGalleryView/CentringScrollView.h>

#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/CollectionViewFlowLayout.h>
#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/ViewAnimation.h>
#include <ViewControllers/PlaneDetailView/DetailActivityProvider.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailPictures.h>

#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Registration in viewDidLoad and dequeuing must use the same identifier.
const QString kCellIdentifier = QStringLiteral("GalleryCell");
constexpr int kButtonSize = 44;
constexpr int kMargin = 16;
constexpr int kPageBackdropHeight = 16;

// Skipping empty parts lets a trailing slash do no harm: "/photo/123/" gives "123". An address
// with no path gives "/", so the result is not empty.
QString lastPathComponent(const QUrl& url)
{
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QStringLiteral("/") : parts.last();
}

// A radius of half the side, 22 for a 44 pixel button, makes the square a circle. The picture is
// used as a template so that the white tint colours it, whatever colours the file has.
ImageGalleryFloatingButton* floatingButton(const QString& imageName, const QString& name, QWidget* parent)
{
    auto* button = new ImageGalleryFloatingButton(parent);
    button->setObjectName(name);
    button->setBackgroundColor(QColor(0, 0, 0, 102));
    button->setCornerRadius(kButtonSize / 2.0);
    button->setImageForState(
        sv::imageWithRenderingMode(sv::imageNamed(imageName, QSize(20, 20)), sv::ImageRenderingMode::AlwaysTemplate));
    sv::setTintColor(button, Qt::white);
    return button;
}

} // namespace

// A first page outside the list falls back to 0: with 5 photos, 4 is kept and 5 becomes 0. The
// check reads the size of the photos argument before it is moved into m_photos, which relies on
// m_firstPage being declared ahead of m_photos. m_currentIndex, declared last, starts from the
// checked value.
ImageGalleryViewController::ImageGalleryViewController(
    QList<PhotoRecord> photos, QImage sourceImage, qsizetype firstPage, QObject* parent)
    : sv::ViewController(parent)
    , m_sourceImage(std::move(sourceImage))
    , m_firstPage(firstPage > 0 && firstPage < photos.size() ? int(firstPage) : 0)
    , m_networkQueue(std::make_unique<sv::OperationQueue>("NetworkManager-GalleryQueue", 1))
    , m_photos(std::move(photos))
    , m_currentIndex(m_firstPage)
{
    // What lies behind stays drawn: the photos float over the blurred screen beneath.
    setModalPresentationStyle(sv::ModalPresentationStyle::OverFullScreen);
}

ImageGalleryViewController::~ImageGalleryViewController()
{
    // Loads still waiting are called off before the queue itself is destroyed with the members.
    m_networkQueue->cancelAllOperations();
}

void ImageGalleryViewController::setPhotos(QList<PhotoRecord> photos)
{
    m_photos = std::move(photos);
    // Before loadView there is no strip to reload; once made, it asks this object for the new
    // records.
    if (m_photoCollectionView)
        m_photoCollectionView->reloadData();
}

// All widgets are children of root and are held here by guarded pointers, which turn null if root
// is destroyed. Nothing gets a position yet, since the size is known only at layout.
void ImageGalleryViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("imageGallery"));
    m_photoCollectionView = new sv::CollectionView(new sv::CollectionViewFlowLayout, root);
    m_photoCollectionView->setObjectName(QStringLiteral("photoCollectionView"));
    m_photoCollectionView->setShowsHorizontalScrollIndicator(false);
    m_photoCollectionView->setShowsVerticalScrollIndicator(false);
    m_photoCollectionView->setAllowsSelection(false);
    m_photoCollectionView->setDataSource(this);

    m_attributionLabel = new QLabel(root);
    m_attributionLabel->setObjectName(QStringLiteral("attributionLabel"));
    QFont font = m_attributionLabel->font();
    font.setPixelSize(13);
    m_attributionLabel->setFont(font);
    m_attributionLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Clicks on the credit go through to the photo beneath it, and the same holds for the backdrop
    // of the dots.
    m_attributionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pageControlBackdrop = new QFrame(root);
    m_pageControlBackdrop->setObjectName(QStringLiteral("pageControlBackdrop"));
    m_pageControlBackdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pageControlBackdrop->setStyleSheet(QStringLiteral("#pageControlBackdrop { background: rgba(0, 0, 0, 140); "
                                                        "border-radius: %1px; }")
                                             .arg(kPageBackdropHeight / 2));
    m_pageControl = new sv::PageControl(root);
    m_pageControl->setObjectName(QStringLiteral("pageControl"));
    // The comparison with the page in view keeps a change that merely reports where the strip
    // already rests from starting a scroll.
    connect(m_pageControl.data(), &sv::PageControl::currentPageChanged, this, [this](int page) {
        // A click on the dots turns the page, as a swipe would.
        if (m_photoCollectionView && page != pageInView())
            m_photoCollectionView->setContentOffset(QPointF(page * m_photoCollectionView->width(), 0), true);
    });

    m_closeButton = floatingButton(QStringLiteral("cancel"), QStringLiteral("closeButton"), root);
    m_closeButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { dismiss(); });
    m_shareButton = floatingButton(QStringLiteral("share"), QStringLiteral("shareButton"), root);
    m_shareButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control* sender) { share(sender); });
    // The screen takes the keyboard when it appears, so that the arrow keys turn its pages.
    root->setFocusPolicy(Qt::StrongFocus);
    setView(root);
}

void ImageGalleryViewController::viewDidLoad()
{
    m_pageControl->setNumberOfPages(int(m_photos.size()));
    m_pageControl->setCurrentPage(m_firstPage);
    // viewWillLayoutSubviews reads this scale back to fit the backdrop around the dots.
    m_pageControl->setScale(0.5);

    m_photoCollectionView->registerNibForCellWithReuseIdentifier(
        [](const QString& identifier) -> sv::CollectionViewCell* {
            return new ImageGalleryCollectionViewCell(identifier);
        },
        kCellIdentifier);
    // Takes the place of the layout given in loadView. With no spacing, page n starts at exactly n
    // times the strip's width, which pageInView, turnPage and the dots rely on when they turn
    // offsets into pages and back.
    auto* layout = new sv::CollectionViewFlowLayout;
    layout->setScrollDirection(sv::CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    m_photoCollectionView->setCollectionViewLayout(layout);
    m_photoCollectionView->setPagingEnabled(true);
    m_photoCollectionView->setDelegate(this);
}

void ImageGalleryViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    // Puts the small picture on the opening page before the transition shows it. The cast gives
    // null when there is no cell at that place yet, and then the cell takes the picture when it is
    // made.
    if (!m_sourceImage.isNull())
        if (auto* cell = qobject_cast<ImageGalleryCollectionViewCell*>(
                m_photoCollectionView->cellForItemAtIndexPath(sv::IndexPath(0, m_firstPage)))) {
            cell->imageView()->setImage(m_sourceImage);
            cell->setNeedsLayout();
        }
    updatePhotoView();
}

void ImageGalleryViewController::viewDidAppear(bool animated)
{
    sv::ViewController::viewDidAppear(animated);
    // The screen under the gallery stays live and could keep the keyboard.
    view()->setFocus(Qt::OtherFocusReason);
}

bool ImageGalleryViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the root from whichever of its views has the focus, when that view did not use
    // them itself.
    if (watched == viewIfLoaded() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrows held with a modifier, and all other keys, go on to the base class. Returning true
        // for a plain arrow stops the event from reaching the root as well.
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            turnPage(key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    return sv::ViewController::eventFilter(watched, event);
}

void ImageGalleryViewController::turnPage(int step)
{
    if (!m_photoCollectionView || m_photos.isEmpty() || m_photoCollectionView->width() <= 0)
        return;
    // From the page the last turn is heading for, so that keys pressed in a row skip as many
    // pages, even before the strip has come to rest.
    const int from = m_pageControl ? m_pageControl->currentPage() : pageInView();
    // The ends hold: with 5 photos, a step of 1 from page 4 stays at 4. The page control is set
    // before the scroll starts, so two quick presses from page 1 aim at 2 and then 3, although the
    // strip has hardly moved.
    const int page = std::clamp(from + step, 0, int(m_photos.size()) - 1);
    if (m_pageControl)
        m_pageControl->setCurrentPage(page);
    m_photoCollectionView->setContentOffset(QPointF(page * m_photoCollectionView->width(), 0), true);
}

// Works only when the size has changed, so repeated layout passes neither move the strip nor undo
// a scroll in progress. An empty m_laidOutSize marks the first layout.
void ImageGalleryViewController::viewWillLayoutSubviews()
{
    const QSize size = view()->size();
    if (size == m_laidOutSize)
        return;
    const bool resized = !m_laidOutSize.isEmpty();
    // The page must be read before the strip gets its new geometry. At offset 800 and width 400 it
    // is page 2; measured against a new width of 800, the same offset would give page 1.
    if (resized)
        viewWillTransitionToSize(size);
    m_laidOutSize = size;

    m_photoCollectionView->setGeometry(view()->rect());
    m_closeButton->setGeometry(kMargin, kMargin, kButtonSize, kButtonSize);
    m_shareButton->setGeometry(size.width() - kMargin - kButtonSize, kMargin, kButtonSize, kButtonSize);
    const int labelHeight = 20;
    m_attributionLabel->setGeometry(
        kMargin, size.height() - kMargin - labelHeight, size.width() - 2 * kMargin, labelHeight);
    const QSize dots = m_pageControl->sizeHint();
    m_pageControl->setGeometry(
        (size.width() - dots.width()) / 2, m_attributionLabel->y() - dots.height(), dots.width(), dots.height());
    // Around the dots as they are drawn, at the control's scale.
    const int drawnWidth = int(std::ceil(dots.width() * m_pageControl->scale()));
    // Dots 100 wide at scale 0.5 are drawn 50 wide, so the backdrop is 66 wide: 8 more at each
    // end, which is the radius of its rounded corners.
    QRect backdrop(0, 0, drawnWidth + kPageBackdropHeight, kPageBackdropHeight);
    backdrop.moveCenter(m_pageControl->geometry().center());
    m_pageControlBackdrop->setGeometry(backdrop);
    // Asks whether the dots would show if the root did, because the root itself may still be
    // hidden during layout.
    m_pageControlBackdrop->setVisible(m_pageControl->isVisibleTo(view()));
    m_pageControl->raise();

    // The pages take the new size; the page that was in view stays in view, and on the first
    // layout the page the gallery opens at comes into view.
    if (resized || m_currentIndex > 0) {
        // Cell sizes follow the strip's size, so the old layout is dropped and the new one worked
        // out before scrolling; otherwise the scroll would aim at the old page positions. A first
        // layout opening at page 0 skips all this, as the strip already starts there.
        m_photoCollectionView->collectionViewLayout()->invalidateLayout();
        m_photoCollectionView->layoutIfNeeded();
        if (m_currentIndex >= 0 && m_currentIndex < m_photos.size())
            m_photoCollectionView->scrollToItemAtIndexPathAtScrollPosition(
                sv::IndexPath(0, m_currentIndex), sv::CollectionView::ScrollPosition::CenteredHorizontally, false);
        m_pageControl->setCurrentPage(pageInView());
        updatePhotoView();
    }
}

void ImageGalleryViewController::viewWillTransitionToSize(QSize size)
{
    Q_UNUSED(size);
    // pageInView still sees the old width and offset here, so this has to be called before the
    // strip is resized.
    m_currentIndex = pageInView();
}

int ImageGalleryViewController::pageInView() const
{
    const double width = m_photoCollectionView ? m_photoCollectionView->width() : 0;
    // Before the first layout the page to be shown is the one kept.
    if (width <= 0)
        return m_currentIndex;
    // Cuts off the fraction, so a page counts until it has been scrolled past completely: at width
    // 400, offset 799 is page 1 and offset 800 is page 2.
    return int(std::trunc(m_photoCollectionView->contentOffset().x() / width));
}

// A page outside the list, as with no photos, leaves the label alone. A record without an author
// clears it, so that the credit of the page before does not stay under the wrong photo.
void ImageGalleryViewController::updatePhotoView()
{
    const int page = pageInView();
    if (page < 0 || page >= m_photos.size())
        return;
    const PhotoRecord& record = m_photos.at(page);
    if (record.contains(QStringLiteral("authorText")))
        m_attributionLabel->setText(
            sv::stringWithFormat(sv::localizedString("© %@"), { record.value(QStringLiteral("authorText")) }));
    else
        m_attributionLabel->setText(QString());
}

// Entries can be null once the view has gone, so callers check each one.
QList<QWidget*> ImageGalleryViewController::controls() const
{
    return { m_shareButton.data(), m_closeButton.data(), m_pageControl.data(), m_pageControlBackdrop.data(),
        m_attributionLabel.data() };
}

void ImageGalleryViewController::toggleUI(bool show)
{
    // A repeated report of the same zoom state starts no second fade.
    if (show == m_showingUI)
        return;
    m_showingUI = show;
    // The animation block may run after the gallery is destroyed, hence the guarded pointer in
    // place of a plain this.
    QPointer<ImageGalleryViewController> self(this);
    sv::ViewAnimation::animate(kFadeDuration, [self, show] {
        if (!self)
            return;
        for (QWidget* control : self->controls())
            if (control)
                sv::setAlpha(control, show ? 1.0 : 0.0);
    });
}

void ImageGalleryViewController::dismiss()
{
    dismissViewController(true);
}

// The controls hide while a photo is zoomed and come back when it returns to its standard size.
void ImageGalleryViewController::didZoomImage(bool standardSize)
{
    toggleUI(standardSize);
}

void ImageGalleryViewController::didTapImage()
{
    dismiss();
}

QString ImageGalleryViewController::photoURLForRecord(const PhotoRecord& record) const
{
    const auto fullPath = record.find(QStringLiteral("fullPath"));
    if (fullPath == record.end())
        return {};
    // The records come from a reply: only the service's own hosts are fetched from.
    const auto url = PlaneDetailPictures::acceptedPictureURL(
        *fullPath + QStringLiteral("=s") + QString::number(photoWidth()), PlaneDetailPictures::configuredHosts());
    return url ? url->toString() : QString();
}

int ImageGalleryViewController::numberOfSectionsInCollectionView(sv::CollectionView& collectionView)
{
    Q_UNUSED(collectionView);
    // With a single section, the page number is the item number, which is why index paths here are
    // built as (0, page).
    return 1;
}

int ImageGalleryViewController::collectionViewNumberOfItemsInSection(sv::CollectionView& collectionView, int section)
{
    Q_UNUSED(collectionView);
    Q_UNUSED(section);
    return int(m_photos.size());
}

sv::CollectionViewCell* ImageGalleryViewController::collectionViewCellForItemAtIndexPath(
    sv::CollectionView& collectionView, const sv::IndexPath& indexPath)
{
    sv::CollectionViewCell* dequeued
        = collectionView.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, indexPath);
    auto* cell = qobject_cast<ImageGalleryCollectionViewCell*>(dequeued);
    // A cell of another type is handed back untouched, since the strip still needs a cell for this
    // place.
    if (!cell)
        return dequeued;
    cell->setDelegate(this);
    const int item = indexPath.item();
    if (item < 0 || item >= m_photos.size())
        return cell;
    const QString url = photoURLForRecord(m_photos.at(item));
    // Without an accepted address no load starts, and the page keeps what the cell already shows.
    if (url.isEmpty())
        return cell;
    // The small picture stands in on its page until the photo arrives.
    if (item == m_firstPage && !m_sourceImage.isNull() && cell->imageView()->image().isNull()) {
        cell->imageView()->setImage(m_sourceImage);
        cell->setNeedsLayout();
    }
    // The load may finish after the cell is destroyed, so the callback holds it by a guarded
    // pointer. The layout is asked for again because the arriving photo can differ in size from
    // the small picture.
    QPointer<ImageGalleryCollectionViewCell> page(cell);
    setImageWithURL(cell->imageView(), url, {}, m_networkQueue.get(), [page] {
        if (!page)
            return;
        page->activityIndicator()->stopAnimating();
        page->setNeedsLayout();
    });
    return cell;
}

QSizeF ImageGalleryViewController::collectionViewLayoutSizeForItemAtIndexPath(
    sv::CollectionView& collectionView, sv::CollectionViewLayout& layout, const sv::IndexPath& indexPath)
{
    Q_UNUSED(layout);
    Q_UNUSED(indexPath);
    // A page is as large as the strip is now, so invalidating the layout after a resize is enough
    // to give every page the new size.
    if (&collectionView == m_photoCollectionView)
        return QSizeF(collectionView.size());
    return QSizeF(44, 44);
}

void ImageGalleryViewController::scrollViewDidEndDecelerating(sv::ScrollView& scrollView)
{
    const double width = scrollView.width();
    if (width <= 0)
        return;
    // Adding half a width picks the nearer page: at width 400, offset 590 gives 790 / 400, page 1,
    // and offset 610 gives 810 / 400, page 2. A strip come to rest slightly off a page boundary
    // thus still marks the right dot.
    m_pageControl->setCurrentPage(int(std::trunc((width / 2.0 + scrollView.contentOffset().x()) / width)));
    if (&scrollView == m_photoCollectionView)
        updatePhotoView();
}

QString ImageGalleryViewController::sharedCredit(const PhotoRecord& record)
{
    // A photo without a credit is shared without a credit line, rather than crediting nobody.
    const auto author = record.find(QStringLiteral("authorText"));
    // Trimming serves this test only; the credit carries the author as written in the record.
    if (author == record.end() || author->trimmed().isEmpty())
        return {};
    return sv::stringWithFormat(sv::localizedString("© %@ - ") + DetailActivityProvider::webHostName(), { *author });
}

// Measures in device-independent units, so a picture 2048 pixels wide at a ratio of 2 gives a
// result 1024 wide, and the band, logo and text keep the same size against it. A null photo gives
// a null image, which share takes as a reason to stop.
QImage ImageGalleryViewController::stampedImage(const QImage& photo, const QString& credit, const QImage& logo)
{
    if (photo.isNull())
        return {};
    const QSizeF size = photo.deviceIndependentSize();
    const double w = size.width();
    const double h = size.height();
    // Rounding up leaves room for a fractional last row or column, and the transparent fill gives
    // those pixels a defined value, as a new QImage starts uninitialised.
    QImage stamped(QSize(int(std::ceil(w)), int(std::ceil(h))), QImage::Format_ARGB32_Premultiplied);
    stamped.fill(Qt::transparent);
    QPainter painter(&stamped);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), photo);
    // The band is one unit taller than needed, so that it also covers a last row added by rounding
    // up; what lies beyond the image is clipped.
    painter.fillRect(QRectF(0, h - kBandHeight, w, kBandHeight + 1), QColor(0, 0, 0, int(std::round(0.7 * 255))));
    if (!logo.isNull())
        painter.drawImage(QRectF(QPointF(w - kLogoSize.width() - 10, h - 35), kLogoSize), logo);
    if (!credit.isEmpty()) {
        QFont font;
        font.setPixelSize(14);
        font.setWeight(QFont::Light);
        const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, w - 20, 20), Qt::TextWordWrap, credit);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(
            QRectF(10, h - 20 - measured.height() / 2, measured.width(), measured.height()), Qt::TextWordWrap, credit);
    }
    // Painting has to be finished before the image is handed out, as the painter still refers to
    // it.
    painter.end();
    return stamped;
}

// Each missing piece ends the share quietly: no page in view, no picture in its cell, or no usable
// web address in its record. A sheet already open also stops it, so a second press does not stack
// another.
void ImageGalleryViewController::share(QWidget* sender)
{
    if (!m_photoCollectionView || presentedViewController())
        return;
    const QList<sv::IndexPath> visible = m_photoCollectionView->indexPathsForVisibleItems();
    if (visible.isEmpty())
        return;
    const sv::IndexPath indexPath = visible.first();
    auto* cell
        = qobject_cast<ImageGalleryCollectionViewCell*>(m_photoCollectionView->cellForItemAtIndexPath(indexPath));
    if (!cell || cell->imageView()->image().isNull())
        return;
    // An item outside the list gives an empty record, which has no address and so ends the share
    // further down.
    const PhotoRecord record = m_photos.value(indexPath.item());
    const QImage image = stampedImage(cell->imageView()->image(), sharedCredit(record),
        sv::imageNamed(QStringLiteral("skyvane-share-logo-white"), kLogoSize.toSize()));
    if (image.isNull())
        return;
    // The handle is joined on before the lookup, so the translation is looked up by the whole
    // sentence including it.
    const QString text = sv::localizedString(
        (QStringLiteral("Check out this photo I found in ") + DetailActivityProvider::shareHandle())
            .toUtf8()
            .constData());
    const auto page = record.find(QStringLiteral("ningURL"));
    if (page == record.end())
        return;
    const QUrl url(*page, QUrl::StrictMode);
    // A relative address such as "photo/123" would lead nowhere outside the app, so only a full
    // one is shared.
    if (!url.isValid() || url.isRelative())
        return;
    // Logged before the sheet appears, so the event counts sheets opened, whether or not the user
    // goes on to share.
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("share"),
        { { QStringLiteral("content_type"), QStringLiteral("full_screen_photo") },
            { QStringLiteral("item_id"), lastPathComponent(url) } });
    auto* sheet
        = new sv::ActivityViewController({ sv::ActivityItem(url), sv::ActivityItem(text), sv::ActivityItem(image) });
    sheet->setExcludedActivityTypes({});
    // The sheet may have no popover, and without a sender there is no rectangle to point at.
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController()) {
        popover->setSourceView(sender);
        if (sender)
            popover->setSourceRect(sender->rect());
    }
    presentViewController(sheet, true);
}
