#pragma once

#include <ViewControllers/ImageGalleryView/ImageGalleryCollectionViewCell.h>

#include <Platform/UI/Button.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/ViewController.h>

#include <QImage>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

namespace sv {
class OperationQueue;
} // namespace sv

// The gallery's round floating buttons; nothing of its own beyond the button.
class ImageGalleryFloatingButton : public sv::Button {
    Q_OBJECT
public:
    explicit ImageGalleryFloatingButton(QWidget* parent = nullptr)
        : sv::Button(sv::Button::Type::Custom, parent)
    {
    }
};

// The full-screen gallery of an aircraft's photographs: one photo a page, swiped sideways and
// zoomable, with a page indicator, the photographer's credit, a close button and a share button
// that shares the photo in view stamped with the credit and the product's logo. Made from the
// photo records of the aircraft detail, the photo to open at (the one the user chose; the first
// unless told otherwise) and an optional small picture of it shown until it has loaded. It is
// presented over the full screen, so what lies behind stays drawn.
class ImageGalleryViewController : public sv::ViewController,
                                   public sv::CollectionViewDataSource,
                                   public sv::CollectionViewDelegateFlowLayout,
                                   public ImageGalleryCollectionViewCellDelegate {
    Q_OBJECT
public:
    using PhotoRecord = QMap<QString, QString>;
    static constexpr int kPhotoWidth = 1024;
    static constexpr double kFadeDuration = 0.3;
    // The dark band along the bottom of a shared photo, and the logo in it.
    static constexpr double kBandHeight = 40.0;
    static constexpr QSizeF kLogoSize { 147.0, 30.0 };

    // `sourceImage` is a small picture of the photo at `firstPage`, where the gallery opens.
    ImageGalleryViewController(
        QList<PhotoRecord> photos, QImage sourceImage, qsizetype firstPage = 0, QObject* parent = nullptr);
    ~ImageGalleryViewController() override;

    [[nodiscard]] sv::CollectionView* photoCollectionView() const { return m_photoCollectionView; }
    [[nodiscard]] QLabel* attributionLabel() const { return m_attributionLabel; }
    [[nodiscard]] sv::PageControl* pageControl() const { return m_pageControl; }
    [[nodiscard]] sv::Button* closeButton() const { return m_closeButton; }
    [[nodiscard]] sv::Button* shareButton() const { return m_shareButton; }

    [[nodiscard]] QImage sourceImage() const { return m_sourceImage; }
    [[nodiscard]] int firstPage() const { return m_firstPage; }
    [[nodiscard]] bool showingUI() const { return m_showingUI; }
    [[nodiscard]] sv::OperationQueue& networkQueue() const { return *m_networkQueue; }
    [[nodiscard]] int photoWidth() const { return kPhotoWidth; }
    [[nodiscard]] const QList<PhotoRecord>& photos() const { return m_photos; }
    void setPhotos(QList<PhotoRecord> photos);
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index) { m_currentIndex = index; }

    // Shows the credit of the page in view.
    void updatePhotoView();
    // Fades the buttons, the page indicator and the credit in (true) or out (false).
    void toggleUI(bool show);
    // Shares the photo in view; `sender` is where the sheet points from.
    void share(QWidget* sender);
    void dismiss();
    // Keeps the page in view when the screen changes size.
    void viewWillTransitionToSize(QSize size);

    // The full photo of a record, "fullPath" with the size asked of the photo host, when it
    // names a picture on one of the service's hosts; empty otherwise.
    [[nodiscard]] QString photoURLForRecord(const PhotoRecord& record) const;
    // `photo` with a dark band along its bottom edge, `logo` at its right end and `credit` at
    // its left; no credit line when `credit` is empty.
    [[nodiscard]] static QImage stampedImage(const QImage& photo, const QString& credit, const QImage& logo);
    // The credit line of a shared photo: "© author - site", or nothing without an author.
    [[nodiscard]] static QString sharedCredit(const PhotoRecord& record);

    // Collection.
    int numberOfSectionsInCollectionView(sv::CollectionView& collectionView) override;
    int collectionViewNumberOfItemsInSection(sv::CollectionView& collectionView, int section) override;
    sv::CollectionViewCell* collectionViewCellForItemAtIndexPath(
        sv::CollectionView& collectionView, const sv::IndexPath& indexPath) override;
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(
        sv::CollectionView& collectionView, sv::CollectionViewLayout& layout, const sv::IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(sv::ScrollView& scrollView) override;
    // Pages turned by the keys, the wheel or the dots settle without decelerating.
    void scrollViewDidEndScrollingAnimation(sv::ScrollView& scrollView) override
    {
        scrollViewDidEndDecelerating(scrollView);
    }

    // From the pages.
    void didZoomImage(bool standardSize) override;
    void didTapImage() override;

    // Turns to the page `step` pages on (negative: back), as a swipe would; the arrow keys do.
    void turnPage(int step);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] int pageInView() const;
    [[nodiscard]] QList<QWidget*> controls() const;

    QPointer<sv::CollectionView> m_photoCollectionView;
    QPointer<QLabel> m_attributionLabel;
    QPointer<sv::PageControl> m_pageControl;
    // The dark rounded backdrop the dots sit on, so that they show over a light photo or screen.
    QPointer<QWidget> m_pageControlBackdrop;
    QPointer<sv::Button> m_closeButton;
    QPointer<sv::Button> m_shareButton;

    QImage m_sourceImage;
    int m_firstPage = 0;
    bool m_showingUI = true;
    std::unique_ptr<sv::OperationQueue> m_networkQueue;
    QList<PhotoRecord> m_photos;
    int m_currentIndex = 0;
    QSize m_laidOutSize;
};
