#include "PlaneDetailFixture.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/ProgressHUD.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryCollectionViewCell.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QSurfaceFormat>

#include <algorithm>

namespace {
constexpr int kPollTimeout = 60000;

// The mean difference per channel between two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * left.width() * left.height());
}
} // namespace

// The shipped application against the reference service: a click on the aircraft's photo in its
// detail opens the gallery, which shows the service's full photo with the photographer's credit.
class TestGalleryEndToEnd : public QObject, protected PlaneDetailFixture {
    Q_OBJECT

    QTemporaryDir pictures;

    // Airliners drawn alone well inside the map and beside the pane, so that a click means that one.
    std::vector<TARNPlanePtr> clickableAirliners() const
    {
        return clickableAircraft([](const PlaneDetailAircraft& fields) { return !fields.fltno.isEmpty(); });
    }

    // Clicks the aircraft as a user would and returns it once its detail has loaded, or null.
    TARNPlanePtr clickAndWaitForDetail(const TARNPlanePtr& plane)
    {
        if (!clickSelects(plane)) {
            qInfo() << "no click selected the aircraft";
            return {};
        }
        if (!QTest::qWaitFor([&] { return detail() && detail()->plane() == plane && !detail()->loading(); }, 30000)) {
            qInfo() << "the detail of the aircraft clicked did not load";
            return {};
        }
        if (!QTest::qWaitFor([&] { return !pane()->paneIsMoving(); }, 10000))
            return {};
        return plane;
    }

    sv::Window* window() const { return app->delegate->window(); }

    // A click delivered to the window, which hands it to whatever lies at that point.
    void clickWindowAt(QPoint point) { QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, point); }

    QImage servicePhoto(const QString& url) const
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(20000))
            return {};
        return QImage::fromData(reply->readAll());
    }

    // The page `index` of the gallery shows the record's full photo as the service serves it,
    // fitted into the screen, as drawn.
    void verifyThePageShowsThePhoto(
        ImageGalleryViewController* gallery, int index, const QMap<QString, QString>& record)
    {
        const QString url = record.value(QStringLiteral("fullPath")) + QStringLiteral("=s1024");
        const QImage expected = servicePhoto(url);
        QVERIFY(!expected.isNull());
        auto* page = qobject_cast<ImageGalleryCollectionViewCell*>(
            gallery->photoCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, index)));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->imageView()->image().width() == expected.width(), 20000);
        // Fitted into the screen: across its whole width or its whole height, in the middle.
        const auto shownOn
            = [&] { return QRect(page->imageView()->mapTo(gallery->view(), QPoint(0, 0)), page->imageView()->size()); };
        const auto fitted = [&] {
            const QRect shown = shownOn();
            const QRect screen = gallery->view()->rect();
            return (std::abs(shown.width() - screen.width()) <= 1 || std::abs(shown.height() - screen.height()) <= 1)
                && (shown.center() - screen.center()).manhattanLength() <= 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(fitted(),
            qPrintable(QStringLiteral("photo %1,%2 %3x%4 on a screen of %5x%6")
                           .arg(shownOn().x())
                           .arg(shownOn().y())
                           .arg(shownOn().width())
                           .arg(shownOn().height())
                           .arg(gallery->view()->width())
                           .arg(gallery->view()->height())),
            waitfor::kTimeout);
        // The page as drawn, away from the controls over the photo's top and bottom edges, against
        // the photo; waited for, as the zoom of the transition takes its time on a busy machine.
        double difference = 255;
        const auto pageMatchesPhoto = [&] {
            const QImage screen = gallery->view()->window()->grab().toImage();
            const QRect shown(
                page->imageView()->mapTo(gallery->view()->window(), QPoint(0, 0)), page->imageView()->size());
            const QRect sample
                = shown.adjusted(0, 60, 0, -60) & QRect(QPoint(0, 0), screen.size() / screen.devicePixelRatio());
            if (sample.isEmpty())
                return false;
            const QImage onScreen = screen
                                        .copy(QRect(sample.topLeft() * screen.devicePixelRatio(),
                                            sample.size() * screen.devicePixelRatio()))
                                        .scaled(sample.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage wanted = expected.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .copy(QRect(sample.topLeft() - shown.topLeft(), sample.size()));
            difference = meanDifference(onScreen, wanted);
            return difference < 12;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(pageMatchesPhoto(),
            qPrintable(QStringLiteral("the page differs from the photo by %1").arg(difference)), 10000);
    }

    static double luminance(QRgb pixel) { return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel); }

    // The dots of the page indicator are told apart from what lies behind them: the light sky of
    // a photo or the screen under the gallery.
    void verifyThePageDotsStandOut(ImageGalleryViewController* gallery)
    {
        sv::PageControl* dots = gallery->pageControl();
        QVERIFY(dots->isVisible());
        const QImage screen = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double ratio = screen.devicePixelRatio();
        const QRect control(dots->mapTo(window(), QPoint(0, 0)), dots->size());
        // Where the dots are drawn: the control's middle, at its scale.
        QRect drawn(
            0, 0, int(std::ceil(control.width() * dots->scale())), int(std::ceil(control.height() * dots->scale())));
        drawn.moveCenter(control.center());
        double brightest = 0;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                brightest = std::max(brightest, luminance(screen.pixel(QPoint(x, y) * ratio)));
        // Just beside the row of dots, at its height.
        const double beside = (luminance(screen.pixel(QPoint(drawn.left() - 4, drawn.center().y()) * ratio))
                                  + luminance(screen.pixel(QPoint(drawn.right() + 4, drawn.center().y()) * ratio)))
            / 2;
        screen.copy(QRect((drawn.topLeft() - QPoint(40, 12)) * ratio, (drawn.size() + QSize(80, 24)) * ratio))
            .scaled((drawn.size() + QSize(80, 24)) * 8)
            .save(screenshotPath(QStringLiteral("gallery-dots.png")));
        QVERIFY2(brightest - beside > 90,
            qPrintable(QStringLiteral("the current dot at %1 against %2 beside the dots").arg(brightest).arg(beside)));
    }

    // The arrow keys turn the pages, as a swipe does: the indicator and the credit follow.
    void turnThePagesWithTheArrowKeys(ImageGalleryViewController* gallery, const QList<QMap<QString, QString>>& records)
    {
        // The gallery took the keyboard when it came.
        WAITFOR_VERIFY(window()->focusWidget() && gallery->view()->isAncestorOf(window()->focusWidget())
            || window()->focusWidget() == gallery->view());
        sv::CollectionView* strip = gallery->photoCollectionView();
        const auto credit = [&](int page) {
            const QString author = records.at(page).value(QStringLiteral("authorText"));
            return author.isEmpty() ? QString() : QStringLiteral("© ") + author;
        };
        QTest::keyClick(window()->focusWidget(), Qt::Key_Right);
        WAITFOR_COMPARE(strip->contentOffset().x(), double(strip->width()));
        QCOMPARE(gallery->pageControl()->currentPage(), 1);
        WAITFOR_COMPARE(gallery->attributionLabel()->text(), credit(1));
        gallery->view()->window()->grab().save(screenshotPath(QStringLiteral("gallery-second-page.png")));
        QTest::keyClick(window()->focusWidget(), Qt::Key_Left);
        WAITFOR_COMPARE(strip->contentOffset().x(), 0.0);
        QCOMPARE(gallery->pageControl()->currentPage(), 0);
        WAITFOR_COMPARE(gallery->attributionLabel()->text(), credit(0));
        // Not before the first page.
        QTest::keyClick(window()->focusWidget(), Qt::Key_Left);
        WAITFOR_VERIFY(!strip->isAnimatingScroll());
        QCOMPARE(strip->contentOffset().x(), 0.0);
        QCOMPARE(gallery->pageControl()->currentPage(), 0);
    }

    // Share, then "Save Image": the user reads that the photo was saved and where, or why not.
    void saveThePhotoAndReadWhereItWent(ImageGalleryViewController* gallery)
    {
        const auto saveFromTheSheet = [&] {
            clickWindowAt(gallery->shareButton()->mapTo(window(), gallery->shareButton()->rect().center()));
            sv::ActivityViewController* sheet = nullptr;
            WAITFOR_VERIFY((sheet = qobject_cast<sv::ActivityViewController*>(gallery->presentedViewController())));
            WAITFOR_COMPARE(sheet->appearanceState(), sv::ViewController::AppearanceState::Appeared);
            auto* save = sheet->view()->findChild<sv::Button*>(
                QStringLiteral("activity:%1").arg(sv::ActivityType::SaveToPictures));
            QVERIFY(save);
            clickWindowAt(save->mapTo(window(), save->rect().center()));
        };

        saveFromTheSheet();
        if (QTest::currentTestFailed())
            return;
        sv::ProgressHUD* notice = nullptr;
        WAITFOR_VERIFY((notice = window()->findChild<sv::ProgressHUD*>(QStringLiteral("activityNotice"))));
        WAITFOR_VERIFY(notice->isVisible());
        QCOMPARE(notice->labelText(), QStringLiteral("Image Saved"));
        const QStringList saved = QDir(pictures.path()).entryList({ QStringLiteral("*.png") });
        QCOMPARE(saved.size(), 1);
        const QLabel* where = nullptr;
        for (const QLabel* label : notice->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(saved.first()))
                where = label;
        QVERIFY2(where, "the notice does not name the file");
        // Once it has faded in.
        WAITFOR_COMPARE(sv::alpha(notice), 1.0);
        window()->grab().save(screenshotPath(QStringLiteral("gallery-saved.png")));
        // It passes by itself and takes no clicks meanwhile.
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(!window()->findChild<sv::ProgressHUD*>(QStringLiteral("activityNotice")),
            sv::ActivityViewController::kNoticeMilliseconds + 5000);

        // A folder that cannot be made: the alert says so, and goes with its OK.
        QFile blocker(pictures.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        sv::ActivityViewController::setPicturesDirectory(blocker.fileName() + QStringLiteral("/Pictures"));
        saveFromTheSheet();
        sv::ActivityViewController::setPicturesDirectory(pictures.path());
        if (QTest::currentTestFailed())
            return;
        sv::AlertController* alert = nullptr;
        WAITFOR_VERIFY((alert = qobject_cast<sv::AlertController*>(gallery->presentedViewController())));
        QCOMPARE(alert->alertTitle(), QStringLiteral("Unable to Save Image"));
        QVERIFY2(alert->message().contains(QStringLiteral("not-a-folder")), qPrintable(alert->message()));
        WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        window()->grab().save(screenshotPath(QStringLiteral("gallery-not-saved.png")));
        alert->triggerAction(0);
        WAITFOR_VERIFY(!gallery->presentedViewController());
    }

    // Whether the record's thumbnail lies on the service's own hosts, where the application
    // fetches pictures from.
    bool thumbnailOnTheService(const QJsonValue& record) const
    {
        return record.toObject().value(QStringLiteral("thumbnailPath")).toString().startsWith(serviceURL);
    }

    // An airliner whose first photo's thumbnail lies on another site and whose second photo's
    // lies on the service, in the order of the marker collection: the service has about one in
    // twelve photographed aircraft so.
    // Airborne airliners whose first photo has its thumbnail elsewhere and whose second has it on
    // the service, a few of them: one may not stand alone on the map at the moment it is looked for.
    std::vector<TARNPlanePtr> airlinersWithAFirstPhotoFromElsewhere()
    {
        const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllObjects();
        std::vector<TARNPlanePtr> found;
        int asked = 0;
        for (const TARNAnnotationPtr& marker : all.value(QStringLiteral("TARNPlane"))) {
            auto plane = std::dynamic_pointer_cast<TARNPlane>(marker);
            const PlaneDetailAircraft fields = PlaneDetailAircraft::of(*plane);
            if (fields.fltno.isEmpty() || fields.reg.isEmpty() || fields.altitude < 1000)
                continue;
            if (++asked > 400 || found.size() >= 5)
                break;
            const QJsonArray photos = serviceDetail(fields).value(QStringLiteral("photos")).toArray();
            if (photos.size() >= 2 && !thumbnailOnTheService(photos.at(0)) && thumbnailOnTheService(photos.at(1)))
                found.push_back(plane);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pictures.isValid());
        sv::ActivityViewController::setPicturesDirectory(pictures.path());
        launch();
        if (QTest::currentTestFailed())
            return;
        // Markers stand still between polls, so that a click finds the one it aimed at.
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
    }

    void cleanupTestCase() { app.reset(); }

    void clickingTheAircraftPhotoOpensTheGalleryWithThePhotoAndItsCredit()
    {
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        overlay()->setNeedsDataReload(true);
        QTRY_VERIFY_WITH_TIMEOUT(!clickableAirliners().empty(), kPollTimeout);

        // Not every aircraft has been photographed: try a few until one has a photo, each once.
        PlaneDetailHeaderCell* header = nullptr;
        QSet<const TARNPlane*> tried;
        for (int attempt = 0; attempt < 10 && !header; ++attempt) {
            std::vector<TARNPlanePtr> candidates = clickableAirliners();
            std::erase_if(candidates, [&](const TARNPlanePtr& plane) { return tried.contains(plane.get()); });
            if (candidates.empty()) {
                qInfo() << "no untried lone airliner on screen";
                // Until the polls bring another one.
                (void)QTest::qWaitFor(
                    [&] {
                        const std::vector<TARNPlanePtr> shown = clickableAirliners();
                        return std::any_of(shown.begin(), shown.end(),
                            [&](const TARNPlanePtr& plane) { return !tried.contains(plane.get()); });
                    },
                    kPollTimeout);
                continue;
            }
            tried.insert(candidates.front().get());
            const TARNPlanePtr opened = clickAndWaitForDetail(candidates.front());
            if (!opened)
                continue;
            tried.insert(opened.get());
            const auto& photos = detail()->data().photos();
            // Two photos at least, so that there are pages to turn.
            if (!photos || photos->size() < 2) {
                qInfo() << "the aircraft opened has fewer than two photos";
                continue;
            }
            (void)QTest::qWaitFor(
                [&] {
                    header = dynamic_cast<PlaneDetailHeaderCell*>(
                        detail()->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0)));
                    return header && !header->photoImageView()->image().isNull()
                        && header->photoImageView()->isVisible();
                },
                20000);
            // Its first photo: the pages are turned from the first on.
            if (header && !header->photoImageView()->image().isNull() && detail()->data().thumbnailRecord() == 0)
                break;
            qInfo() << "the aircraft opened showed not its first photo in its header";
            header = nullptr;
        }
        QVERIFY2(header, "no aircraft photographed twice could be opened");
        const QList<QMap<QString, QString>> records = *detail()->data().photos();
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("gallery-before.png")));

        // The header row as it is now: a reply since may have handed out another cell.
        WAITFOR_VERIFY((header = dynamic_cast<PlaneDetailHeaderCell*>(
                            detail()->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0))))
            && !header->photoImageView()->image().isNull());
        sv::ImageView* photo = header->photoImageView();
        clickWindowAt(photo->mapTo(window(), photo->rect().center()));
        ImageGalleryViewController* gallery = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (gallery = qobject_cast<ImageGalleryViewController*>(detail()->presentedViewController())),
            waitfor::kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(gallery->view()->isVisible(), waitfor::kTimeout);
        // A copy of the photo grows from the header while the gallery stays transparent, and the
        // gallery (its page, dots, buttons and the keyboard) shows once the copy has arrived: on a
        // busy machine the copy can look like the page for a while before then.
        QVERIFY(waitfor::windowAtRest(window()));
        QCOMPARE(gallery->appearanceState(), sv::ViewController::AppearanceState::Appeared);

        // The first page shows the service's full photo, fitted into the screen.
        verifyThePageShowsThePhoto(gallery, 0, records.first());
        if (QTest::currentTestFailed())
            return;

        // The credit as the service gives it, or none.
        const QString author = records.first().value(QStringLiteral("authorText"));
        QCOMPARE(gallery->attributionLabel()->text(), author.isEmpty() ? QString() : QStringLiteral("© ") + author);
        QCOMPARE(gallery->pageControl()->numberOfPages(), int(records.size()));
        gallery->view()->window()->grab().save(screenshotPath(QStringLiteral("gallery.png")));

        verifyThePageDotsStandOut(gallery);
        turnThePagesWithTheArrowKeys(gallery, records);
        saveThePhotoAndReadWhereItWent(gallery);

        // The close button takes the gallery away and leaves the detail.
        clickWindowAt(gallery->closeButton()->mapTo(window(), gallery->closeButton()->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->presentedViewController(), waitfor::kTimeout);
        QVERIFY(detail()->view()->isVisible());
    }

    // The service lists several photos of an aircraft, the first with a thumbnail on a site the
    // application does not fetch from: the header shows the next photo instead of saying there
    // is none, and a click on it opens the gallery at that photo.
    void aPhotoFromElsewhereGivesWayToTheNextInTheHeaderAndTheGallery()
    {
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        const std::vector<TARNPlanePtr> candidates = airlinersWithAFirstPhotoFromElsewhere();
        QVERIFY2(!candidates.empty(), "the service has no airliner whose first photo lies elsewhere");

        // The map is brought to the aircraft, closely enough that it stands alone, and it is
        // clicked as a user would. Another aircraft may fly close by (or a second report of it):
        // then the next candidate is taken.
        sv::MapView* map = container()->mapVC()->mapView();
        TARNPlanePtr opened;
        for (const TARNPlanePtr& candidate : candidates) {
            map->setCenterCoordinateAndZoom(candidate->position(), 9);
            overlay()->setNeedsDataReload(true);
            if (QTest::qWaitFor(
                    [&] {
                        const std::vector<TARNPlanePtr> shown = clickableAirliners();
                        return std::find(shown.begin(), shown.end(), candidate) != shown.end();
                    },
                    10000)
                && (opened = clickAndWaitForDetail(candidate)))
                break;
            qInfo() << "the aircraft at" << candidate->position().latitude << candidate->position().longitude
                    << "drawn at" << candidate->screenPoint() << "could not be clicked alone";
        }
        QVERIFY2(opened, "no aircraft whose first photo lies elsewhere could be clicked alone on the map");
        const QList<QMap<QString, QString>> records = *detail()->data().photos();
        QVERIFY(records.size() >= 2);

        // The header shows the second photo's thumbnail as the service serves it, not the
        // message that there is no photo.
        PlaneDetailHeaderCell* header = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((header = dynamic_cast<PlaneDetailHeaderCell*>(
                                      detail()->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(0, 0))))
                && !header->photoImageView()->image().isNull(),
            20000);
        WAITFOR_VERIFY(header->photoImageView()->isVisible());
        QVERIFY(!header->noPhotoLabel()->isVisible());
        const QImage thumbnail = servicePhoto(records.at(1).value(QStringLiteral("thumbnailPath")));
        QVERIFY(!thumbnail.isNull());
        const QImage shown = header->photoImageView()->image();
        QCOMPARE(shown.size(), thumbnail.size());
        QVERIFY(meanDifference(shown, thumbnail) < 2);
        window()->grab().save(screenshotPath(QStringLiteral("gallery-second-photo-header.png")));

        // A click on it opens the gallery at that photo, with its credit and its dot.
        sv::ImageView* photo = header->photoImageView();
        clickWindowAt(photo->mapTo(window(), photo->rect().center()));
        ImageGalleryViewController* gallery = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (gallery = qobject_cast<ImageGalleryViewController*>(detail()->presentedViewController())),
            waitfor::kTimeout);
        QVERIFY(waitfor::windowAtRest(window()));
        QCOMPARE(gallery->pageControl()->currentPage(), 1);
        const QString author = records.at(1).value(QStringLiteral("authorText"));
        QCOMPARE(gallery->attributionLabel()->text(), author.isEmpty() ? QString() : QStringLiteral("© ") + author);
        verifyThePageShowsThePhoto(gallery, 1, records.at(1));
        if (QTest::currentTestFailed())
            return;
        gallery->view()->window()->grab().save(screenshotPath(QStringLiteral("gallery-second-photo.png")));
        clickWindowAt(gallery->closeButton()->mapTo(window(), gallery->closeButton()->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->presentedViewController(), waitfor::kTimeout);
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestGalleryEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_galleryendtoend.moc"
