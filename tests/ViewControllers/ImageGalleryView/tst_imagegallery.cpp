/*
 * Drives a full-screen photo gallery from one page cell up to the presented screen, including
 * zoom, taps, paging, credits, sharing and closing. A small HTTP server on the loopback address
 * stands in for the photo host, and its address is also set as the service URL, so the gallery
 * accepts the photos as the service's own. Gallery tests mostly start with openGallery and then
 * poll photoArrived, since the photos load while the event loop runs. Tests that step through
 * animations switch the shared AnimationDriver to a manual clock and advance it themselves. The
 * window, the request list and that clock are shared between tests, so cleanup resets them after
 * each one.
 */
#include "WaitForScreens.h"

#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ImageGalleryView/CentringScrollView.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryPresenter.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryViewController.h>

#include <QApplication>
#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTest>

namespace {

using Record = ImageGalleryViewController::PhotoRecord;

// The default colour has a red value of 30, so isWhitish is false for it; tests that look for
// light pixels choose their colours explicitly.
QImage picture(QSize size, QColor colour = QColor(30, 120, 200))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// QBuffer writes straight into bytes, so bytes is declared first and outlives the buffer.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps the zoom reports in order, so a test can check both how many came and which way each went.
// True stands for a return to the standard size, false for leaving it.
class ZoomAndTapRecorder : public ImageGalleryCollectionViewCellDelegate {
public:
    void didZoomImage(bool standardSize) override { zooms.append(standardSize); }
    void didTapImage() override { ++taps; }
    QList<bool> zooms;
    int taps = 0;
};

// All three channels must pass 150, so a strong single colour does not count as light, and neither
// does white under a 70 % black band.
bool isWhitish(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) > 150 && qBlue(pixel) > 150;
}

// Whether any pixel of `area` is light: the credit's white letters on the dark band.
bool hasLightPixels(const QImage& image, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(10, 653,
    // 200, 20) covers x 10 to 209 and y 653 to 672. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isWhitish(image.pixel(x, y)))
                return true;
    return false;
}

} // namespace

class TestImageGallery : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the one port chosen in initTestCase serves all the
    // tests.
    QHttpServer m_server;
    QString m_base;
    QStringList m_requested;
    std::unique_ptr<sv::Window> m_window;
    sv::ViewController* m_root = nullptr;

    // Three pages: two credited photos, the third without a credit; all served here.
    QList<Record> records() const
    {
        QList<Record> list;
        for (int i = 0; i < 3; ++i) {
            // Both addresses start with m_base, so records() is useful only after initTestCase has
            // set it. The two paths end in the same name, ABC123-0 for the first record.
            Record record { { QStringLiteral("fullPath"), m_base + QStringLiteral("photos/full/ABC123-%1").arg(i) },
                { QStringLiteral("ningURL"), m_base + QStringLiteral("web/photo/ABC123-%1").arg(i) } };
            // The third record lacks the authorText key altogether rather than holding an empty
            // text.
            if (i < 2)
                record.insert(
                    QStringLiteral("authorText"), i == 0 ? QStringLiteral("Ada Lovelace") : QStringLiteral("Bo Chen"));
            list.append(record);
        }
        return list;
    }

    // Puts the gallery on screen over an empty root controller in a phone-sized window, without
    // animation. Returns null if the window is never exposed, so callers check the result before
    // using it. The photos may still be loading on return.
    ImageGalleryViewController* openGallery(QList<Record> photos, QImage sourceImage = {}, int firstPage = 0)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(375, 667);
        m_root = new sv::ViewController;
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        auto* gallery = new ImageGalleryViewController(std::move(photos), std::move(sourceImage), firstPage);
        m_root->presentViewController(gallery, false);
        // Lets the events queued by presenting, such as layout, run before the caller looks at the
        // pages.
        QCoreApplication::processEvents();
        return gallery;
    }

    // Gives null when the collection view has no cell for that item, which can happen for a page
    // out of view, so callers must allow for it.
    static ImageGalleryCollectionViewCell* page(ImageGalleryViewController* gallery, int item)
    {
        return qobject_cast<ImageGalleryCollectionViewCell*>(
            gallery->photoCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, item)));
    }

    // The width of 1024 tells the full photo from the 160-wide thumbnail, and the view size shows
    // that layout has run again since. The height follows from 375 × 683 / 1024 = 250.1, rounded
    // to 250. Meant for polling with QTRY_VERIFY.
    static bool photoArrived(ImageGalleryViewController* gallery, int item)
    {
        auto* cell = page(gallery, item);
        // Fitted once the full photo is in: 1024 × 683 across a 375-point page.
        return cell && cell->imageView()->image().width() == 1024 && cell->imageView()->size() == QSize(375, 250);
    }

private slots:
    void initTestCase()
    {
        // The name arrives with the size suffix the gallery adds, for example ABC123-1=s1024,
        // which is why the colour is chosen by prefix and not by equality.
        m_server.route(QStringLiteral("/photos/full/<arg>"), [this](const QString& name) {
            m_requested.append(name);
            // Each photo its own colour, 1024 × 683 as the photo host serves them.
            const QColor colour
                = name.startsWith(QLatin1String("ABC123-1")) ? QColor(200, 60, 40) : QColor(30, 120, 200);
            return QHttpServerResponse("image/png", png(picture(QSize(1024, 683), colour)));
        });
        // Port 0 lets the system pick a free one, so parallel test runs do not collide; m_base can
        // only be built afterwards.
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        // A result that converts to false means the address was accepted.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_base));
    }

    // Runs after every test function and data row, also after a failed one. A manual clock left on
    // would hold up the animations of the next test, because the driver is shared. m_root is not
    // cleared, but the tests that use it assign it anew first.
    void cleanup()
    {
        m_window.reset();
        m_requested.clear();
        sv::AnimationDriver::shared().setManualClock(false);
    }

    void photoIsFittedAndCentredInItsPage_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<QMarginsF>("inset");
        // The width limits the scale: 375 / 1024 gives a height of 250, and (667 − 250) / 2 =
        // 208.5 is left above and below.
        QTest::newRow("wide photo, bands above and below")
            << QSize(1024, 683) << QSize(375, 250) << QMarginsF(0, 208.5, 0, 208.5);
        // Here the height limits the scale: 667 / 1000 × 400 = 266.8, rounded to 267, and (375 −
        // 267) / 2 = 54 is left at each side.
        QTest::newRow("tall photo, bands at the sides")
            << QSize(400, 1000) << QSize(267, 667) << QMarginsF(54, 0, 54, 0);
        // With nothing to fit, the image view has no size and the insets are half the page, which
        // puts its empty content at the centre.
        QTest::newRow("no photo yet") << QSize() << QSize(0, 0) << QMarginsF(187.5, 333.5, 187.5, 333.5);
    }

    void photoIsFittedAndCentredInItsPage()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, fitted);
        QFETCH(QMarginsF, inset);
        ImageGalleryCollectionViewCell cell;
        cell.resize(375, 667);
        if (photo.isValid())
            cell.imageView()->setImage(picture(photo));
        // The cell is never shown, so layout is asked for directly instead of waiting for the
        // event loop.
        cell.layoutSubviews();
        QCOMPARE(cell.imageView()->size(), fitted);
        const QMarginsF actual = cell.scrollView()->contentInset();
        // A tolerance below one point allows insets computed before or after rounding: the
        // unrounded height of 250.12 would give 208.44 instead of 208.5.
        QVERIFY2(std::abs(actual.top() - inset.top()) < 1 && std::abs(actual.left() - inset.left()) < 1
                && std::abs(actual.bottom() - inset.bottom()) < 1 && std::abs(actual.right() - inset.right()) < 1,
            qPrintable(QStringLiteral("inset %1 %2 %3 %4")
                           .arg(actual.top())
                           .arg(actual.left())
                           .arg(actual.bottom())
                           .arg(actual.right())));
        // And the photo is where the user sees it: in the middle of the page.
        if (photo.isValid()) {
            // Maps the image view's corner through the scroll view into the cell, so the insets
            // and the scroll offset both count. Integer centres can be half a point off, hence the
            // allowed distance of 1.
            const QRect shown(cell.imageView()->mapTo(&cell, QPoint(0, 0)), cell.imageView()->size());
            QVERIFY2((shown.center() - cell.rect().center()).manhattanLength() <= 1,
                qPrintable(QStringLiteral("photo at %1,%2").arg(shown.x()).arg(shown.y())));
        }
    }

    void contentLargerThanThePageIsNotInset()
    {
        CentringScrollView view;
        view.resize(375, 667);
        // Larger than the 375 × 667 view in both directions, so no free space is left to share
        // out; a plain (view − content) / 2 would give negative insets.
        view.setContentSize(QSizeF(2000, 1500));
        view.centerContent();
        QCOMPARE(view.contentInset(), QMarginsF());
    }

    void zoomIsReportedOnlyWhenItLeavesOrRegainsTheStandardSize()
    {
        ImageGalleryCollectionViewCell cell;
        ZoomAndTapRecorder recorder;
        cell.setDelegate(&recorder);
        cell.resize(375, 667);
        cell.imageView()->setImage(picture(QSize(1024, 683)));
        cell.layoutSubviews();
        cell.scrollView()->setZoomScale(1.5);
        cell.scrollView()->setZoomScale(3.0);
        // Two zoom steps but one report: going from 1.5 to 3.0 stays away from the standard size
        // and must add nothing.
        QCOMPARE(recorder.zooms, QList<bool> { false });
        cell.scrollView()->setZoomScale(1.0);
        QCOMPARE(recorder.zooms, (QList<bool> { false, true }));
        QVERIFY(cell.lastZoomWasStandardSize());
        // Zoom is kept within 1× and 6×.
        cell.scrollView()->setZoomScale(10.0);
        QCOMPARE(cell.scrollView()->zoomScale(), 6.0);
        cell.scrollView()->setZoomScale(0.2);
        QCOMPARE(cell.scrollView()->zoomScale(), 1.0);
    }

    void doubleClickZoomsAllTheWayInAndBackWhileASingleClickCloses()
    {
        sv::Window window;
        window.resize(375, 667);
        auto* root = new sv::ViewController;
        window.setRootViewController(root);
        auto* cell = new ImageGalleryCollectionViewCell({}, root->view());
        cell->setGeometry(0, 0, 375, 667);
        cell->imageView()->setImage(picture(QSize(1024, 683)));
        cell->layoutSubviews();
        ZoomAndTapRecorder recorder;
        cell->setDelegate(&recorder);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // From here the zoom animation moves only when the test advances the clock, so the scale
        // can be read right after each advance.
        sv::AnimationDriver::shared().setManualClock(true);

        // The single tap gives up on each double click once the double tap is recognised.
        const waitfor::GestureFailures singleTapFailures(cell->tapGesture());
        const QPoint middle(187, 333);
        QTest::mouseClick(cell->scrollView(), Qt::LeftButton, {}, middle);
        // The 30 ms wait before the second click is short enough for the pair to count as a double
        // click.
        QTest::mouseClick(cell->scrollView(), Qt::LeftButton, {}, middle, 30);
        sv::AnimationDriver::shared().advance(1.0);
        QCOMPARE(cell->scrollView()->zoomScale(), 6.0);
        QTest::mouseClick(cell->scrollView(), Qt::LeftButton, {}, middle);
        QTest::mouseClick(cell->scrollView(), Qt::LeftButton, {}, middle, 30);
        sv::AnimationDriver::shared().advance(1.0);
        QCOMPARE(cell->scrollView()->zoomScale(), 1.0);
        // Neither double click was taken for a single tap, which has given up on both.
        QTRY_COMPARE(singleTapFailures.count(), 2);
        // Checked only after both failures have arrived. Any earlier, a single tap still waiting
        // to be recognised could be missed and the count would be zero too soon.
        QCOMPARE(recorder.taps, 0);

        QTest::mouseClick(cell->scrollView(), Qt::LeftButton, {}, middle);
        // Polled, because the single tap has to wait until a second click can be ruled out.
        QTRY_COMPARE(recorder.taps, 1);
    }

    void reusedPageForgetsItsPhotoAndZoom()
    {
        ImageGalleryCollectionViewCell cell;
        cell.resize(375, 667);
        cell.imageView()->setImage(picture(QSize(1024, 683)));
        cell.layoutSubviews();
        cell.scrollView()->setZoomScale(4.0);
        // Stopped by hand so that the last check proves prepareForReuse starts the indicator
        // again, rather than finding it still running from construction.
        cell.activityIndicator()->stopAnimating();
        cell.prepareForReuse();
        QVERIFY(cell.imageView()->image().isNull());
        QCOMPARE(cell.scrollView()->zoomScale(), 1.0);
        QVERIFY(cell.activityIndicator()->isAnimating());
    }

    void galleryShowsIndicatorAndCreditOfThePageInView()
    {
        ImageGalleryViewController* gallery = openGallery(records(), picture(QSize(160, 107), Qt::green));
        QVERIFY(gallery);
        QCOMPARE(gallery->pageControl()->numberOfPages(), 3);
        QCOMPARE(gallery->pageControl()->currentPage(), 0);
        QCOMPARE(gallery->pageControl()->scale(), 0.5);
        QCOMPARE(gallery->attributionLabel()->text(), QStringLiteral("© Ada Lovelace"));
        QTRY_VERIFY(photoArrived(gallery, 0));
        QVERIFY(!page(gallery, 0)->activityIndicator()->isAnimating());
        // The suffix =s1024 asks the host for the size that photoArrived waits for.
        QVERIFY(m_requested.contains(QStringLiteral("ABC123-0=s1024")));

        // The arrow key turns the page; the indicator and credit follow once it has settled.
        sv::AnimationDriver::shared().setManualClock(true);
        gallery->photoCollectionView()->setFocus();
        QTest::keyClick(gallery->photoCollectionView(), Qt::Key_Right);
        sv::AnimationDriver::shared().advance(1.0);
        // One page is as wide as the 375-point window, so the second page starts at 375.
        QCOMPARE(gallery->photoCollectionView()->contentOffset().x(), 375.0);
        QCOMPARE(gallery->pageControl()->currentPage(), 1);
        QCOMPARE(gallery->attributionLabel()->text(), QStringLiteral("© Bo Chen"));

        QTest::keyClick(gallery->photoCollectionView(), Qt::Key_Right);
        sv::AnimationDriver::shared().advance(1.0);
        QCOMPARE(gallery->pageControl()->currentPage(), 2);
        // The third record has no author, so the label must be emptied and not keep the credit of
        // the page before.
        QVERIFY(gallery->attributionLabel()->text().isEmpty());

        // A wider window keeps the third page in view.
        m_window->resize(500, 667);
        QCoreApplication::processEvents();
        // The third page starts at 2 × 500 = 1000 in the wider window. Keeping the old offset of
        // 750 would leave the view halfway between the second and third pages.
        QCOMPARE(gallery->photoCollectionView()->contentOffset().x(), 1000.0);
    }

    // Opened from a photo other than the first, the gallery shows that photo, its credit and its
    // dot, with the small picture standing in on that page, not the first.
    void galleryOpensAtTheChosenPhoto()
    {
        const QImage thumbnail = picture(QSize(160, 107), Qt::green);
        ImageGalleryViewController* gallery = openGallery(records(), thumbnail, 1);
        QVERIFY(gallery);
        QTRY_COMPARE(gallery->photoCollectionView()->contentOffset().x(), 375.0);
        QCOMPARE(gallery->pageControl()->currentPage(), 1);
        QCOMPARE(gallery->attributionLabel()->text(), QStringLiteral("© Bo Chen"));
        QVERIFY(page(gallery, 1));
        // The polling above runs the event loop, so the full photo may already have replaced the
        // thumbnail; either state is right here.
        QVERIFY(page(gallery, 1)->imageView()->image() == thumbnail || photoArrived(gallery, 1));
        QTRY_VERIFY(photoArrived(gallery, 1));
        // This colour is served only for names starting with ABC123-1, so it proves that the page
        // got its own photo and not its neighbour's.
        QCOMPARE(page(gallery, 1)->imageView()->image().pixelColor(10, 10), QColor(200, 60, 40));
        const auto* first = page(gallery, 0);
        // The first page may have no cell at all while the second is in view, which is just as
        // good as a cell without the thumbnail.
        QVERIFY(!first || first->imageView()->image() != thumbnail);

        // A page out of range opens the first.
        m_window.reset();
        // There are three records, so index 7 lies past the end and must lead to page 0, with the
        // credit and the dot agreeing.
        gallery = openGallery(records(), thumbnail, 7);
        QVERIFY(gallery);
        QCOMPARE(gallery->pageControl()->currentPage(), 0);
        QCOMPARE(gallery->photoCollectionView()->contentOffset().x(), 0.0);
        QCOMPARE(gallery->attributionLabel()->text(), QStringLiteral("© Ada Lovelace"));
    }

    void zoomingAPhotoFadesTheControlsOutAndBack()
    {
        ImageGalleryViewController* gallery = openGallery(records());
        QVERIFY(gallery);
        sv::AnimationDriver::shared().setManualClock(true);
        const QList<QWidget*> controls { gallery->shareButton(), gallery->closeButton(), gallery->pageControl(),
            gallery->attributionLabel() };
        // Calls the delegate method directly, as a page does when its zoom leaves the standard
        // size, so no photo has to be loaded.
        gallery->didZoomImage(false);
        // The extra 0.05 carries the clock past the end of the fade, so the alpha values can be
        // compared exactly.
        sv::AnimationDriver::shared().advance(ImageGalleryViewController::kFadeDuration + 0.05);
        for (QWidget* control : controls)
            QCOMPARE(sv::alpha(control), 0.0);
        QVERIFY(!gallery->showingUI());
        gallery->didZoomImage(true);
        sv::AnimationDriver::shared().advance(ImageGalleryViewController::kFadeDuration + 0.05);
        for (QWidget* control : controls)
            QCOMPARE(sv::alpha(control), 1.0);
    }

    void onlyPhotosOnTheServiceHostsAreFetched_data()
    {
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("the service's photo host") << QStringLiteral("SERVICE/photos/full/ABC-0") << true;
        QTest::newRow("another site") << QStringLiteral("http://photos.elsewhere.invalid/ABC-0") << false;
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << false;
    }

    void onlyPhotosOnTheServiceHostsAreFetched()
    {
        QFETCH(QString, fullPath);
        QFETCH(bool, fetched);
        // SERVICE/ in a row stands for the test server's base address, whose port is chosen at run
        // time. The slash is replaced too, because m_base ends in one.
        fullPath.replace(QStringLiteral("SERVICE/"), m_base);
        ImageGalleryViewController gallery({}, {});
        const QString url = gallery.photoURLForRecord(Record { { QStringLiteral("fullPath"), fullPath } });
        // An empty address is how photoURLForRecord refuses a photo; the two rejected rows cover a
        // foreign host and a scheme other than HTTP.
        QCOMPARE(!url.isEmpty(), fetched);
        if (fetched)
            QCOMPARE(url, fullPath + QStringLiteral("=s1024"));
    }

    void sharedPhotoCarriesTheBandLogoAndCredit_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("creditLine");
        QTest::newRow("credited photo") << QStringLiteral("Ada Lovelace") << true;
        QTest::newRow("photo without a credit has no credit line") << QString() << false;
    }

    void sharedPhotoCarriesTheBandLogoAndCredit()
    {
        QFETCH(QString, author);
        QFETCH(bool, creditLine);
        Record record;
        // A null author leaves the key out of the record, matching the third page of records().
        if (!author.isNull())
            record.insert(QStringLiteral("authorText"), author);
        const QString credit = ImageGalleryViewController::sharedCredit(record);
        QCOMPARE(credit.isEmpty(), !creditLine);
        // The second part is the host of the service URL set in initTestCase, without its port.
        if (creditLine)
            QCOMPARE(credit, QStringLiteral("© Ada Lovelace - 127.0.0.1"));

        QImage logo = picture(QSize(147, 30), Qt::white);
        // A white photo makes the band easy to measure: 70 % black over 255 leaves about 77, below
        // the limit of 90 used for the band's pixels.
        const QImage shared = ImageGalleryViewController::stampedImage(
            picture(QSize(1024, 683), Qt::white), credit, logo.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(shared.size(), QSize(1024, 683));
        // Above the band the photo is untouched; the band is 70 % black over it.
        QCOMPARE(shared.pixel(500, 640), qRgb(255, 255, 255));
        QVERIFY(qRed(shared.pixel(500, 660)) < 90);
        // Row 682 is the last of 683, so the band must reach the bottom edge.
        QVERIFY(qRed(shared.pixel(500, 682)) < 90);
        // The logo's box at the right end of the band.
        QVERIFY(isWhitish(shared.pixel(867 + 73, 648 + 15)));
        // The logo's box starts at x 867 and is 147 wide, which leaves 1024 − 867 − 147 = 10
        // pixels at the right. Pixel 860 is 7 to the left of it and must show bare band.
        QVERIFY(!isWhitish(shared.pixel(860, 663)));
        // The credit, 10 points from the left edge, centred on the band.
        QCOMPARE(hasLightPixels(shared, QRect(10, 653, 200, 20)), creditLine);
        // Covers x 0 to 8, left of the credit's margin. It has to stay inside the band, since the
        // white photo above would count as light.
        QVERIFY(!hasLightPixels(shared, QRect(0, 645, 9, 37)));
    }

    void sharingOffersLinkTextAndStampedPhotoInOrder()
    {
        ImageGalleryViewController* gallery = openGallery(records());
        QVERIFY(gallery);
        QTRY_VERIFY(photoArrived(gallery, 0));
        // Drops whatever opening the gallery has logged, so the single event counted below comes
        // from the share button.
        sv::AnalyticsLog::shared().clearRecordedEvents();
        QTest::mouseClick(gallery->shareButton(), Qt::LeftButton);
        auto* sheet = qobject_cast<sv::ActivityViewController*>(gallery->presentedViewController());
        QVERIFY(sheet);
        // Items are asked for per activity type; the order matters, as link, text and picture are
        // checked by position.
        const QVariantList items = sheet->itemsForActivityType(sv::ActivityType::CopyToPasteboard);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).toUrl(), QUrl(m_base + QStringLiteral("web/photo/ABC123-0")));
        QCOMPARE(items.at(1).toString(), QStringLiteral("Check out this photo I found in @SkyvaneApp"));
        QCOMPARE(items.at(2).value<QImage>().size(), QSize(1024, 683));
        QVERIFY(sheet->excludedActivityTypes().isEmpty());
        const auto events = sv::AnalyticsLog::shared().events();
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events.front().name, QStringLiteral("share"));
        QCOMPARE(events.front().parameters.value(QStringLiteral("content_type")).toString(),
            QStringLiteral("full_screen_photo"));
        QCOMPARE(events.front().parameters.value(QStringLiteral("item_id")).toString(), QStringLiteral("ABC123-0"));
    }

    void sharingStopsQuietlyWithoutAPhotoPage()
    {
        QList<Record> photos = records();
        // Only the first record loses its link, because that is the page the gallery opens on.
        // records() returns a fresh list, so other tests are not affected.
        photos[0].remove(QStringLiteral("ningURL"));
        ImageGalleryViewController* gallery = openGallery(photos);
        QVERIFY(gallery);
        // Before the photo has loaded there is nothing to share.
        gallery->share(gallery->shareButton());
        QVERIFY(!gallery->presentedViewController());
        QTRY_VERIFY(photoArrived(gallery, 0));
        // The photo is in place now, so this time the missing ningURL alone must stop the share.
        gallery->share(gallery->shareButton());
        QVERIFY(!gallery->presentedViewController());
    }

    void presenterOpensTheGalleryOverTheScreenAndTheCloseButtonShutsIt()
    {
        // Built by hand instead of with openGallery, because here the presenter does the
        // presenting and needs a thumbnail that is already on screen.
        m_window = std::make_unique<sv::Window>();
        m_window->resize(375, 667);
        m_root = new sv::ViewController;
        m_window->setRootViewController(m_root);
        auto* thumbnail = new sv::ImageView(picture(QSize(160, 107)), m_root->view());
        thumbnail->setGeometry(20, 300, 160, 107);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        ImageGalleryPresenter presenter;
        // An empty list of photos yields no gallery, even with a valid thumbnail.
        QVERIFY(!presenter.presentGallery(*m_root, {}, thumbnail->image(), thumbnail));

        // A QPointer turns null if the gallery is destroyed, so it cannot be left dangling once
        // the screen is closed.
        QPointer<ImageGalleryViewController> gallery
            = presenter.presentGallery(*m_root, records(), thumbnail->image(), thumbnail);
        QVERIFY(gallery);
        QCOMPARE(m_root->presentedViewController(), gallery.data());
        // The presenter animates and the clock is not manual here, so the test waits until the
        // gallery is visible and fully opaque before checking its size.
        QTRY_VERIFY_WITH_TIMEOUT(
            gallery->view()->isVisible() && sv::alpha(gallery->view()->parentWidget()) == 1.0, 3000);
        QCOMPARE(gallery->view()->size(), QSize(375, 667));
        // The first page shows the thumbnail until its photo has come.
        QVERIFY(!page(gallery, 0)->imageView()->image().isNull());
        QTest::mouseClick(gallery->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_root->presentedViewController(), 3000);
    }
};

// Creates a full QApplication, which the widgets in these tests require.
QTEST_MAIN(TestImageGallery)
#include "tst_imagegallery.moc"
