/*
 * Checks the widgets around the detail pane: the list layout, the tab bar, the navigation bar, the
 * pane and the photo frame beside it. Single widgets are built alone or under a plain QWidget, and
 * their geometry is read straight away. The pane is tested through a
 * DetailPresentationViewController in a shown window, because that host places both the pane and
 * the photo. Where behaviour differs between phone and tablet, the test forces an idiom first, and
 * cleanup() takes back that shared setting. Results that need the event loop are polled with the
 * QTRY macros.
 */
#include "DetailPaneTestSupport.h"
#include "WaitFor.h"

#include <Platform/UI/CollectionView.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailCollectionViewLayout.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/DetailPaneView/ImageFrameView.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>

using namespace panetest;

namespace {

// The parts of a view that were painted again.
class PaintRecorder : public QObject {
public:
    // Held in the watched widget's own coordinates and only added to here, so a test that wants to
    // see what a later step paints must empty it first.
    QRegion region;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the events of the widget it is installed on, not those of its children.
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // The base result lets the event go on to the widget. Returning true would swallow it, and
        // the widget would no longer paint.
        return QObject::eventFilter(watched, event);
    }
};

// Lists the buttons a bar shows, from left to right. It asks isHidden, not isVisible, because the
// bars are never put on screen and isVisible would be false for each of their children.
QList<DetailTabBarButton*> shownButtons(const DetailTabBar& bar)
{
    QList<DetailTabBarButton*> shown;
    for (auto* button : bar.findChildren<DetailTabBarButton*>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden())
            shown.append(button);
    // The order of children says nothing about their place, so the checks by index depend on this
    // sort by x.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return shown;
}

// A count, not a flag, so that one click reported twice would be noticed.
class Taps : public ImageFrameViewDelegate {
public:
    void didTapImage() override { ++count; }
    int count = 0;
};

// The picture's content does not matter to the tests, only that it is not null, since a null image
// hides the photo frame.
QImage photo(QSize size = QSize(160, 100))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40));
    return image;
}

} // namespace

// Rows a quarter of the list's height, as rows sized from the pane's height are.
class QuarterHeightRows : public sv::CollectionViewDataSource, public sv::CollectionViewDelegateFlowLayout {
public:
    // Eight rows are taller than the shrunken list at either row height (8 * 50 = 400 or 8 * 100 =
    // 800 against 200), so there is room to scroll by 120.
    int collectionViewNumberOfItemsInSection(sv::CollectionView&, int) override { return 8; }
    sv::CollectionViewCell* collectionViewCellForItemAtIndexPath(
        sv::CollectionView& collectionView, const sv::IndexPath& indexPath) override
    {
        return collectionView.dequeueReusableCellWithReuseIdentifierForIndexPath(QStringLiteral("row"), indexPath);
    }
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(
        sv::CollectionView& collectionView, sv::CollectionViewLayout&, const sv::IndexPath&) override
    {
        // The answer depends on the list's height at the moment of asking. A layout that keeps
        // earlier answers therefore keeps the old row height, and this counter shows whether it
        // asked again.
        ++sizeQuestions;
        return QSizeF(collectionView.width(), collectionView.height() / 4.0);
    }
    int sizeQuestions = 0;
};

// Qt Test runs the private slots in order of declaration, and a slot with a _data partner once for
// each row. A failed QCOMPARE or QVERIFY returns from the slot at once, so later steps such as
// detaching the buttons are then skipped.
class TestDetailPaneViews : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and data row, failed ones included. The forced idiom is
    // static, so without this reset a tablet case would leak into a later test that sets none.
    void cleanup() { sv::Window::setForcedIdiom(std::nullopt); }

    void detailListLaysOutAgainOnEveryChangeOfBounds_data()
    {
        QTest::addColumn<bool>("detailLayout");
        // The list shrinks from 400 to 200 high at an unchanged width. Asked again, the delegate
        // answers 200 / 4 = 50; not asked, the rows stay at 400 / 4 = 100.
        QTest::addColumn<double>("rowHeightAfterShrinking");
        QTest::newRow("detail layout follows the height") << true << 50.0;
        QTest::newRow("a plain flow layout keeps its rows") << false << 100.0;
    }

    void detailListLaysOutAgainOnEveryChangeOfBounds()
    {
        QFETCH(bool, detailLayout);
        QFETCH(double, rowHeightAfterShrinking);
        // Declared before the list, which only gets its address, so that it is destroyed after the
        // list.
        QuarterHeightRows rows;
        sv::CollectionViewFlowLayout* layout
            = detailLayout ? new DetailCollectionViewLayout : new sv::CollectionViewFlowLayout;
        // Without spacing the second row starts exactly where the first ends, at y = 100.
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        sv::CollectionView list(layout);
        list.registerClassForCellWithReuseIdentifier<sv::CollectionViewCell>(QStringLiteral("row"));
        list.setDataSource(&rows);
        list.setDelegate(&rows);
        list.resize(320, 400);
        list.show();
        list.layoutIfNeeded();
        QCOMPARE(list.layoutAttributesForItemAtIndexPath(sv::IndexPath(0, 1))->frame, QRectF(0, 100, 320, 100));

        list.resize(320, 200);
        list.layoutIfNeeded();
        QCOMPARE(list.layoutAttributesForItemAtIndexPath(sv::IndexPath(0, 1))->frame.height(), rowHeightAfterShrinking);

        // Scrolling moves the bounds too: only the detail layout asks for its rows again.
        const int before = rows.sizeQuestions;
        list.setContentOffset(QPointF(0, 120));
        list.layoutIfNeeded();
        // This checks both directions: the detail layout must ask at least once more, the plain
        // one not at all.
        QCOMPARE(rows.sizeQuestions > before, detailLayout);
    }

    void phoneBarPutsTheChevronInTheMiddle_data()
    {
        QTest::addColumn<int>("count");
        // The chevron's index is count / 2 in whole numbers: 4 gives 2 and 3 gives 1, so with an
        // odd count one more button stands after it than before it.
        QTest::addColumn<int>("chevronIndex");
        QTest::newRow("four buttons: chevron third of five") << 4 << 2;
        QTest::newRow("three buttons: chevron second of four") << 3 << 1;
        QTest::newRow("no buttons: chevron alone") << 0 << 0;
    }
    void phoneBarPutsTheChevronInTheMiddle()
    {
        QFETCH(int, count);
        QFETCH(int, chevronIndex);
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        DetailTabBar bar;
        bar.resize(400, 44);
        // The test owns the buttons. Being declared after the bar, they are also destroyed before
        // it when a failed check skips the detaching at the end.
        std::vector<std::unique_ptr<DetailTabBarButton>> owned;
        QList<DetailTabBarButton*> buttons;
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<DetailTabBarButton>());
            buttons.append(owned.back().get());
        }
        bar.setButtons(buttons);
        const QList<DetailTabBarButton*> shown = shownButtons(bar);
        QCOMPARE(shown.size(), count + 1);
        QCOMPARE(shown.at(chevronIndex), bar.collapseButton());
        // The chevron takes an equal share: 400 / 5 = 80 with four buttons, 400 / 4 = 100 with
        // three, and all 400 when it is alone. The check allows one point for rounding.
        const int width = 400 / (count + 1);
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY(qAbs(shown.at(i)->width() - width) <= 1);
            QCOMPARE(shown.at(i)->height(), 44);
            // Separators after all but the last.
            QCOMPARE(shown.at(i)->drawSeparator(), i + 1 < shown.size());
        }
        // The bar became the parent of these buttons, and a QWidget deletes the children it still
        // has when it goes. Detaching them leaves the unique_ptrs as sole owners.
        for (auto& button : owned)
            button->setParent(nullptr);
    }

    void settingTheSameButtonsTwiceShowsEachOnce()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        DetailTabBar bar;
        bar.resize(400, 44);
        DetailTabBarButton a, b, c, d;
        const QList<DetailTabBarButton*> four { &a, &b, &c, &d };
        bar.setButtons(four);
        bar.setButtons(four);
        // Four buttons and the chevron: the second call must not leave a double of either.
        QCOMPARE(shownButtons(bar).size(), 5);
        // An empty list then two: the chevron between them keeps its separator hidden.
        bar.setButtons(QList<DetailTabBarButton*> {});
        bar.setButtons(QList<DetailTabBarButton*> { &a, &b });
        const auto shown = shownButtons(bar);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1), bar.collapseButton());
        // The chevron has a button after it and still draws no separator, unlike the chevrons of
        // three and four buttons above. The empty list set just before is part of this case, so
        // that step has to stay.
        QVERIFY(!bar.collapseButton()->drawSeparator());
        // None removes every button, the chevron too.
        bar.setButtons(std::nullopt);
        QVERIFY(shownButtons(bar).isEmpty());
        QVERIFY(!bar.buttons());
        for (auto* button : { &a, &b, &c, &d })
            button->setParent(nullptr);
    }

    void tabletBarHasNoChevronAndRoundsItsChosenCorners()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        DetailTabBar bar;
        bar.resize(375, 44);
        DetailTabBarButton a, b, c, d;
        bar.setButtons(QList<DetailTabBarButton*> { &a, &b, &c, &d });
        QCOMPARE(shownButtons(bar).size(), 4);
        QVERIFY(bar.collapseButton()->isHidden());
        bar.setRoundedCorners(static_cast<unsigned>(RectCorner::BottomLeft));
        const QPainterPath shape = bar.shape();
        // The shape reaches 10 above the bar's top edge, so it starts at y = -10 and is 44 + 10 =
        // 54 high.
        QCOMPARE(shape.boundingRect(), QRectF(0, -10, 375, 54));
        // The rounded corner cuts its tip; the square one keeps it.
        QVERIFY(!shape.contains(QPointF(0.5, 43.5)));
        QVERIFY(shape.contains(QPointF(374.5, 43.5)));
        for (auto* button : { &a, &b, &c, &d })
            button->setParent(nullptr);
    }

    void separatorColourReachesButtonsOnlyWhenTheyAreSetAgain()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        DetailTabBar bar;
        DetailTabBarButton a;
        bar.setButtons(QList<DetailTabBarButton*> { &a });
        QCOMPARE(a.separatorColor(), QColor(Qt::white));
        // The bar passes its colour on while it takes buttons in, not when the colour changes.
        // Whoever changes the colour later has to call setButtons again, even with the same list.
        bar.setSeparatorColor(QColor(229, 231, 234));
        QCOMPARE(a.separatorColor(), QColor(Qt::white));
        bar.setButtons(QList<DetailTabBarButton*> { &a });
        QCOMPARE(a.separatorColor(), QColor(229, 231, 234));
        a.setParent(nullptr);
    }

    void detailNavigationControllerShowsItsRootUnderADetailBar()
    {
        sv::Window window;
        window.resize(390, 600);
        auto* root = new RecordingContent(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        auto* navigation = new DetailNavigationController(root);
        window.setRootViewController(navigation);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(navigation->viewControllers(), QList<sv::ViewController*> { root });
        QVERIFY(!navigation->delegate());
        DetailNavigationBar* bar = navigation->detailNavigationBar();
        QVERIFY(bar);
        // Untouched, neither the line nor the lozenge shows.
        QCOMPARE(bar->shadowView()->alpha(), 0.0);
        QVERIFY(!bar->shadowView()->isVisible());
        QCOMPARE(bar->dragLozenge()->alpha(), 0.0);
        bar->shadowView()->setAlpha(1.0);
        // The line lies directly below the bar, as wide as the bar and one point high, and takes
        // nothing from the bar's own height.
        QCOMPARE(bar->shadowView()->geometry(), QRect(bar->x(), bar->y() + bar->height(), bar->width(), 1));
        // The lozenge is 36 by 3, centred, 4 below the top: in a bar 390 wide its left edge is at
        // (390 - 36) / 2 = 177, in one 500 wide at 232.
        QCOMPARE(bar->dragLozenge()->geometry(), QRect((bar->width() - 36) / 2, 4, 36, 3));
        window.resize(500, 600);
        // The new size may reach the bar only through the event loop, so this check polls. The
        // next one does not: by the time the line is right, the lozenge must be too.
        QTRY_COMPARE(bar->shadowView()->geometry(), QRect(bar->x(), bar->y() + bar->height(), bar->width(), 1));
        QCOMPARE(bar->dragLozenge()->geometry(), QRect((bar->width() - 36) / 2, 4, 36, 3));
        // The title moves down by the adjustment the pane gives it.
        const QRect title = bar->titleLabel()->geometry();
        bar->setTitleVerticalPositionAdjustment(3.0);
        QCOMPARE(bar->titleLabel()->geometry(), title.translated(0, 3));
    }

    void installingContentAddsAChildAndReplacingRemovesIt()
    {
        sv::Window window;
        window.resize(390, 600);
        auto* host = new DetailPresentationViewController;
        window.setRootViewController(host);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DetailPaneView* pane = host->paneView();
        auto* first
            = new DetailNavigationController(new RecordingContent(makePlane(QStringLiteral("aaa001"), "G-SKYA")));
        pane->setViewController(first);
        QCOMPARE(host->childViewControllers(), QList<sv::ViewController*> { first });
        // Installing makes two links: the controller becomes a child of the host, and its view
        // goes into the pane's content view. Removal has to undo both.
        QCOMPARE(first->view()->parentWidget(), pane->contentView());
        // The same one again changes nothing.
        pane->setViewController(first);
        QCOMPARE(host->childViewControllers().size(), 1);
        QCOMPARE(first->view()->parentWidget(), pane->contentView());
        // A QPointer turns null when its object is destroyed, so it can still be asked after the
        // deletion.
        QPointer<sv::ViewController> gone(first);
        pane->setViewController(nullptr);
        QVERIFY(host->childViewControllers().isEmpty());
        // The view has to leave the pane before setViewController returns. The controller itself
        // may be destroyed later, when events run, which is why the next check polls.
        QVERIFY(pane->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
        QTRY_VERIFY(!gone);
    }

    void paneRoundsOnlyItsInnerCornersOnATablet_data()
    {
        QTest::addColumn<sv::UserInterfaceIdiom>("idiom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("markerX");
        // Qt Test compares the type of each value with its column, so the corners must arrive as
        // unsigned: 0u and not 0, and two corners joined with | must give that type as well.
        QTest::addColumn<unsigned>("corners");
        QTest::newRow("phone: none") << sv::UserInterfaceIdiom::Phone << QSize(390, 844) << 100 << 0u;
        QTest::newRow("tablet docked right: left corners")
            << sv::UserInterfaceIdiom::Pad << QSize(1280, 800) << 100 << (RectCorner::TopLeft | RectCorner::BottomLeft);
        QTest::newRow("tablet docked left: right corners") << sv::UserInterfaceIdiom::Pad << QSize(1280, 800) << 1000
                                                           << (RectCorner::TopRight | RectCorner::BottomRight);
        QTest::newRow("tablet in a narrow window: none") << sv::UserInterfaceIdiom::Pad << QSize(480, 800) << 100 << 0u;
    }
    void paneRoundsOnlyItsInnerCornersOnATablet()
    {
        QFETCH(sv::UserInterfaceIdiom, idiom);
        QFETCH(QSize, size);
        QFETCH(int, markerX);
        QFETCH(unsigned, corners);
        sv::Window::setForcedIdiom(idiom);
        sv::Window window;
        window.resize(size);
        auto* host = new DetailPresentationViewController;
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto plane = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        // The marker's x decides the side, so it is set before presenting. In a window 1280 wide,
        // 100 sends the pane to the right and 1000 sends it to the left, and the corners on the
        // side facing the marker are rounded.
        plane->setScreenPoint(QPointF(markerX, 100));
        host->presentAnnotation(plane);
        QCOMPARE(host->paneView()->roundedCorners(), corners);
        // A widget without a mask reports an empty region, so square corners must mean no mask at
        // all, not one covering the full rectangle.
        QCOMPARE(host->paneView()->contentView()->mask().isEmpty(), corners == 0);
    }

    void everyMoveOfThePaneReachesItsControllerOnce()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        sv::Window window;
        window.resize(390, 844);
        auto* host = new DetailPresentationViewController;
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DetailPaneView* pane = host->paneView();
        // The photo follows the pane's top: one move, one placement.
        pane->setFrame(QRectF(0, 700, 390, 844));
        // With the pane's top at 700 the photo's centre is at 657.5, which is 42.5 above it.
        QCOMPARE(host->imageView()->frame().center(), QPointF(62.5, 700 - 42.5));
        // The same move made through the centre: 422 is half of 844, so the top lands at 760 and
        // the photo's centre at 717.5.
        pane->setCenter(QPointF(195, 760 + 422));
        QCOMPARE(host->imageView()->frame().center(), QPointF(62.5, 760 - 42.5));
        // Above the preview line it stays where the line puts it, under the pane.
        pane->setFrame(QRectF(0, 100, 390, 844));
        // The line is at 844 - 180 = 664 and the photo's centre rests 32.5 above it, at 631.5. Had
        // it followed the top at 100, it would be at 57.5.
        QCOMPARE(host->imageView()->frame().center(), QPointF(62.5, 844 - 180 - 32.5));
        // A pane without an owner still updates its shape.
        DetailPaneView loose;
        loose.setFrame(QRectF(0, 0, 100, 100));
        QCOMPARE(loose.geometry(), QRect(0, 0, 100, 100));
    }

    // The card's shadow lies just outside it, drawn by the view holding it: a move repaints the
    // old shadow too, or a sliding card leaves its edges behind.
    void aMovingPaneRepaintsTheShadowItLeaves()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        sv::Window window;
        window.resize(1280, 800);
        auto* host = new DetailPresentationViewController;
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DetailPaneView* pane = host->paneView();
        QWidget* holder = pane->parentWidget();
        QVERIFY(holder);
        // Paint regions and the pane's frame are both in the holder's coordinates, so a point
        // beside the card can be looked up in the record directly.
        PaintRecorder painted;
        holder->installEventFilter(&painted);
        pane->show();
        pane->setFrame(QRectF(800, 40, 400, 700));
        // Outside the old card, in its shadow on the left: painted with the card first.
        const QPoint oldShadow(797, 300);
        QTRY_VERIFY(painted.region.contains(oldShadow));
        // Whatever the first placement still asked to have painted has been painted.
        QVERIFY(waitfor::mainQueueDrained());
        // Emptied only once the first placement has settled, or one of its late repaints would
        // pass for one caused by the move.
        painted.region = QRegion();
        pane->setFrame(QRectF(850, 40, 400, 700));
        // A bare move repaints what the card uncovers, x from 800 to 850. The point at 797 lies
        // outside that strip, so it gets painted here only if the old shadow's area is asked for
        // too.
        QTRY_VERIFY(painted.region.contains(oldShadow));
        holder->removeEventFilter(&painted);
    }

    void freshPhotoFrameIsClearButNotHidden()
    {
        QWidget parent;
        // The parent owns the card and deletes it, so the reference needs no clean-up.
        ImageFrameView& card = *new ImageFrameView(QRect(0, 0, 105, 65), &parent);
        QCOMPARE(card.alpha(), 0.0);
        QVERIFY(!card.isHidden());
        QCOMPARE(card.margin(), 3.0);
        // The photo gets what the margin leaves on both sides: 105 - 2 * 3 = 99 by 65 - 2 * 3 =
        // 59, and with a margin of 10 it is 85 by 45. The button ignores the margin and covers the
        // whole card.
        QCOMPARE(card.imageView()->geometry(), QRect(3, 3, 99, 59));
        QCOMPARE(card.button()->geometry(), QRect(0, 0, 105, 65));
        QCOMPARE(card.shadowOpacity(), 0.0);
        card.setMargin(10);
        QCOMPARE(card.imageView()->geometry(), QRect(10, 10, 85, 45));
        card.setMargin(0);
        QCOMPARE(card.imageView()->geometry(), QRect(0, 0, 105, 65));
    }

    void photoFrameHidesWithoutAPhotoWhoeverWritesIt()
    {
        QWidget parent;
        ImageFrameView& card = *new ImageFrameView(QRect(0, 0, 105, 65), &parent);
        card.setImage(photo());
        QVERIFY(!card.isHidden());
        // This writes to the inner image view, past the card's own setImage, so the card has to
        // react to the change of picture there.
        card.imageView()->setImage(QImage());
        QVERIFY(card.isHidden());
        // A loader writing into the photo shows the card again at its last alpha.
        card.imageView()->setImage(photo());
        QVERIFY(!card.isHidden());
        QCOMPARE(card.alpha(), 0.0);
    }

    void presentingSpringsThePhotoInOnAPhoneOnly_data()
    {
        QTest::addColumn<sv::UserInterfaceIdiom>("idiom");
        QTest::newRow("phone") << sv::UserInterfaceIdiom::Phone;
        QTest::newRow("tablet") << sv::UserInterfaceIdiom::Pad;
    }
    void presentingSpringsThePhotoInOnAPhoneOnly()
    {
        QFETCH(sv::UserInterfaceIdiom, idiom);
        sv::Window::setForcedIdiom(idiom);
        QWidget parent;
        parent.resize(390, 844);
        auto* card = new ImageFrameView(QRect(10, 10, 105, 65), &parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        card->presentWithImage(photo());
        if (idiom == sv::UserInterfaceIdiom::Pad) {
            // On a tablet the call leaves the card as it was and does not even keep the picture,
            // so there is nothing to wait for.
            QVERIFY(card->image().isNull());
            QCOMPARE(card->alpha(), 0.0);
            return;
        }
        QVERIFY(!card->image().isNull());
        // The picture is set at once, but alpha and place arrive by animation. However the spring
        // moves, the card must come to rest on the rectangle it was created with.
        QTRY_COMPARE_WITH_TIMEOUT(card->alpha(), 1.0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(card->geometry(), QRect(10, 10, 105, 65), 3000);
        // Presenting nothing hides the card.
        card->presentWithImage(QImage());
        QVERIFY(card->isHidden());
    }

    void aClickAnywhereOnThePhotoFrameReachesItsDelegate()
    {
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        QWidget parent;
        parent.resize(300, 300);
        auto* card = new ImageFrameView(QRect(10, 10, 105, 65), &parent);
        Taps taps;
        card->setDelegate(&taps);
        card->setImage(photo());
        // A new card has alpha 0, so it is made opaque before it is clicked.
        card->setAlpha(1.0);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // On the white frame, then on the photo.
        QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(11, 11));
        // Clicks sent to the window are in its coordinates, and Qt finds the widget beneath. With
        // the card at (10, 10), the first click is 1 inside its edge, within the margin of 3, and
        // this one is at (50, 30) in the card, on the photo.
        QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(taps.count, 2);
    }
};

// Supplies main() with the QApplication that widgets need. The moc include has to follow because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestDetailPaneViews)
#include "tst_detailpaneviews.moc"
