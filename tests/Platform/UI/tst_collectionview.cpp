#include "BatchSupport.h"
#include "InputSupport.h"

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/CollectionViewFlowLayout.h>
#include <Platform/UI/ViewAnimation.h>

#include <QLabel>
#include <QTest>

using namespace sv;
using namespace InputSupport;

namespace {

class LabelCell : public CollectionViewCell {
    Q_OBJECT
public:
    explicit LabelCell(const QString& identifier)
        : CollectionViewCell(identifier)
    {
        label = new QLabel(contentView());
    }
    void layoutSubviews() override
    {
        CollectionViewCell::layoutSubviews();
        label->setGeometry(contentView()->rect());
    }
    QLabel* label = nullptr;
};

class Header : public CollectionReusableView {
    Q_OBJECT
public:
    using CollectionReusableView::CollectionReusableView;
};

// Items named by the test, in sections; sizes from the flow-layout delegate when asked.
class Items : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    QList<QStringList> sections;
    QSizeF itemSize { 90, 40 };
    bool headers = false;
    QList<IndexPath> selected;

    static Items numbered(int count, int sectionCount = 1)
    {
        Items items;
        for (int s = 0; s < sectionCount; ++s) {
            QStringList section;
            for (int i = 0; i < count; ++i)
                section << QStringLiteral("%1.%2").arg(s).arg(i);
            items.sections << section;
        }
        return items;
    }
    int numberOfSectionsInCollectionView(CollectionView&) override { return int(sections.size()); }
    int collectionViewNumberOfItemsInSection(CollectionView&, int section) override
    {
        return int(sections[section].size());
    }
    CollectionViewCell* collectionViewCellForItemAtIndexPath(CollectionView& view, const IndexPath& indexPath) override
    {
        auto* cell = static_cast<LabelCell*>(
            view.dequeueReusableCellWithReuseIdentifierForIndexPath(QStringLiteral("Cell"), indexPath));
        cell->label->setText(sections[indexPath.section][indexPath.item()]);
        return cell;
    }
    CollectionReusableView* collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView& view, const QString& kind, const IndexPath& indexPath) override
    {
        return view.dequeueReusableSupplementaryViewOfKindWithReuseIdentifierForIndexPath(
            kind, QStringLiteral("Header"), indexPath);
    }
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath&) override
    {
        return itemSize;
    }
    QSizeF collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&, int) override
    {
        return headers ? QSizeF(0, 30) : QSizeF();
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) override
    {
        selected << indexPath;
    }
};

// The detail pane's kind of layout: a flow that lays itself out again on every bounds change.
class EveryBoundsLayout : public CollectionViewFlowLayout {
public:
    int prepares = 0;
    void prepareLayout() override
    {
        ++prepares;
        CollectionViewFlowLayout::prepareLayout();
    }
    bool shouldInvalidateLayoutForBoundsChange(const QRectF&) const override { return true; }
};

QString textOf(CollectionViewCell* cell)
{
    return cell ? static_cast<LabelCell*>(cell)->label->text() : QString();
}

} // namespace

class TestCollectionView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    CollectionView* view = nullptr;
    Items items;

    void make(Items model, CollectionViewLayout* layout = nullptr, QSize size = QSize(320, 400))
    {
        items = std::move(model);
        window = std::make_unique<QWidget>();
        window->resize(size);
        if (!layout) {
            auto* flow = new CollectionViewFlowLayout;
            flow->setSectionInset(EdgeInsetsMake(0, 10, 0, 10));
            layout = flow;
        }
        view = new CollectionView(layout, window.get());
        view->setGeometry(QRect(QPoint(0, 0), size));
        view->registerClassForCellWithReuseIdentifier<LabelCell>(QStringLiteral("Cell"));
        view->registerClassForSupplementaryViewOfKindWithReuseIdentifier<Header>(
            CollectionViewFlowLayout::kElementKindSectionHeader, QStringLiteral("Header"));
        view->setDataSource(&items);
        view->setDelegate(&items);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void verifyCellsMatchItems()
    {
        for (const IndexPath& indexPath : view->indexPathsForVisibleItems()) {
            CollectionViewCell* cell = view->cellForItemAtIndexPath(indexPath);
            QCOMPARE(textOf(cell), items.sections[indexPath.section][indexPath.item()]);
            QTRY_COMPARE(cell->geometry(), view->layoutAttributesForItemAtIndexPath(indexPath)->frame.toRect());
        }
    }

private slots:
    void init() { AnimationDriver::shared().setManualClock(true); }
    void cleanup()
    {
        window.reset();
        AnimationDriver::shared().setManualClock(false);
    }

    void flowLinesAreSpreadAndTheLastIsPacked()
    {
        make(Items::numbered(7));
        // 300 points across: three items of 90 with their extra 10 shared between two gaps.
        auto frame = [this](int item) { return view->layoutAttributesForItemAtIndexPath(IndexPath(0, item))->frame; };
        QCOMPARE(frame(0), QRectF(10, 0, 90, 40));
        QCOMPARE(frame(1), QRectF(115, 0, 90, 40));
        QCOMPARE(frame(2), QRectF(220, 0, 90, 40));
        QCOMPARE(frame(3).top(), 50.0);
        QCOMPARE(frame(6), QRectF(10, 100, 90, 40));
        QCOMPARE(view->contentSize(), QSizeF(320, 140));
        verifyCellsMatchItems();
    }

    void onlyItemsInViewAreWidgets()
    {
        Items model = Items::numbered(30000);
        model.itemSize = QSizeF(300, 40);
        make(std::move(model));
        const int screenful = int(std::ceil(400.0 / 50.0)) + 1;
        QVERIFY(view->visibleCells().size() <= screenful);
        for (int step = 0; step < 50; ++step)
            view->setContentOffset(QPointF(0, view->contentOffset().y() + 377));
        QVERIFY(view->numberOfCellWidgets() <= screenful + 5);
        verifyCellsMatchItems();
        view->scrollToItemAtIndexPathAtScrollPosition(IndexPath(0, 20000), CollectionView::ScrollPosition::Top, false);
        QCOMPARE(view->contentOffset().y(), 20000.0 * 50.0);
        QCOMPARE(textOf(view->cellForItemAtIndexPath(IndexPath(0, 20000))), QStringLiteral("0.20000"));
        QVERIFY(view->numberOfCellWidgets() <= screenful + 5);
    }

    void aClickSelectsAnItem()
    {
        make(Items::numbered(9));
        QTest::mouseClick(view->cellForItemAtIndexPath(IndexPath(0, 4)), Qt::LeftButton);
        QCOMPARE(items.selected, QList<IndexPath> { IndexPath(0, 4) });
        QVERIFY(view->cellForItemAtIndexPath(IndexPath(0, 4))->isSelected());
        QCOMPARE(view->indexPathsForSelectedItems(), QList<IndexPath> { IndexPath(0, 4) });
    }

    void headersAreSupplementaryViewsAboveTheirSections()
    {
        Items model = Items::numbered(4, 3);
        model.headers = true;
        make(std::move(model));
        CollectionReusableView* header = view->supplementaryViewForElementKindAtIndexPath(
            CollectionViewFlowLayout::kElementKindSectionHeader, IndexPath(1, 0));
        QVERIFY(header);
        // Section 0: a header of 30 and two lines of 40 with 10 between.
        QCOMPARE(header->geometry(), QRect(0, 120, 320, 30));
        QCOMPARE(view->layoutAttributesForItemAtIndexPath(IndexPath(1, 0))->frame.top(), 150.0);
    }

    void mixedBatchUpdatesKeepCellsAndSelectionWithTheirItems()
    {
        make(Items::numbered(9, 2));
        view->selectItemAtIndexPath(IndexPath(0, 6), false, CollectionView::ScrollPosition::None);
        CollectionViewCell* six = view->cellForItemAtIndexPath(IndexPath(0, 6));
        bool done = false;
        view->performBatchUpdates(
            [&] {
                items.sections[0].removeAt(0);
                items.sections[0].removeAt(1); // was item 2
                items.sections[0].insert(4, QStringLiteral("new"));
                items.sections[1].move(0, 3);
                items.sections.append(QStringList { QStringLiteral("2.0") });
                view->deleteItemsAtIndexPaths({ IndexPath(0, 0), IndexPath(0, 2) });
                view->insertItemsAtIndexPaths({ IndexPath(0, 4) });
                view->moveItemAtIndexPathToIndexPath(IndexPath(1, 0), IndexPath(1, 3));
                view->insertSections({ 2 });
            },
            [&done](bool finished) { done = finished; });
        QCOMPARE(view->numberOfSections(), 3);
        QCOMPARE(view->numberOfItemsInSection(0), 8);
        // Old item 6 lost two items before it and gained one: it is item 5.
        QCOMPARE(view->indexPathsForSelectedItems(), QList<IndexPath> { IndexPath(0, 5) });
        QCOMPARE(view->cellForItemAtIndexPath(IndexPath(0, 5)), six);
        QVERIFY(!done);
        AnimationDriver::shared().advance(0.1);
        QTRY_VERIFY(done);
        verifyCellsMatchItems();
        QVERIFY(six->isSelected());
    }

    void batchCompletionsRunOnceTheirChangesHaveSettled()
    {
        using Entries = BatchSupport::CompletionLog::Entries;
        make(Items::numbered(9));
        BatchSupport::CompletionLog log;
        view->performBatchUpdates({}, log.completion(QStringLiteral("empty")));
        QCOMPARE(log.ran.size(), 1);
        view->performBatchUpdates(
            [&] {
                items.sections[0].removeAt(0);
                view->deleteItemsAtIndexPaths({ IndexPath(0, 0) });
            },
            log.completion(QStringLiteral("delete")));
        // The deleted item fades out; the completion waits for it. A new batch ends that one
        // before its updates change the data, and a batch inside it joins it.
        QCOMPARE(log.ran.size(), 1);
        view->performBatchUpdates(
            [&] {
                QCOMPARE(log.ran.size(), 2);
                items.sections[0].insert(2, QStringLiteral("new"));
                view->performBatchUpdates([&] { view->insertItemsAtIndexPaths({ IndexPath(0, 2) }); },
                    log.completion(QStringLiteral("inner")));
            },
            log.completion(QStringLiteral("outer")));
        QCOMPARE(log.ran.size(), 2);
        AnimationDriver::shared().advance(0.1);
        QTRY_COMPARE(log.ran,
            (Entries { { QStringLiteral("empty"), true }, { QStringLiteral("delete"), true },
                { QStringLiteral("inner"), true }, { QStringLiteral("outer"), true } }));
        verifyCellsMatchItems();
        // The cells of the items that went are back in the pool, out of sight.
        QCOMPARE(
            BatchSupport::shownChildren<CollectionViewCell>(view->contentView()), int(view->visibleCells().size()));
    }

    void aBatchThatContradictsTheDataSourceReloads()
    {
        make(Items::numbered(5));
        bool finished = true;
        view->performBatchUpdates(
            [&] {
                items.sections[0].append(QStringLiteral("a"));
                items.sections[0].append(QStringLiteral("b"));
                view->insertItemsAtIndexPaths({ IndexPath(0, 5) });
            },
            [&finished](bool f) { finished = f; });
        QVERIFY(!finished);
        QCOMPARE(view->numberOfItemsInSection(0), 7);
        verifyCellsMatchItems();
    }

    // Rows built anew give the row that holds the keyboard back to its place, also while another
    // window is in front: rows of one kind, taken back last first, changed places, and the
    // keyboard went with its row to another place.
    void theRowThatHoldsTheKeyboardKeepsItsPlaceWhenTheRowsAreBuiltAnew_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("anotherWindowInFront");
        for (const char* how : { "every row", "its section", "its row, animated" }) {
            QTest::addRow("%s, window active", how) << how << false;
            QTest::addRow("%s, another window in front", how) << how << true;
        }
    }
    void theRowThatHoldsTheKeyboardKeepsItsPlaceWhenTheRowsAreBuiltAnew()
    {
        QFETCH(QString, how);
        QFETCH(bool, anotherWindowInFront);
        make(Items::numbered(9));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const IndexPath place(0, 1);
        CollectionViewCell* held = view->cellForItemAtIndexPath(place);
        held->setFocusPolicy(Qt::StrongFocus);
        held->setFocus(Qt::TabFocusReason);
        QCOMPARE(window->focusWidget(), held);
        QWidget other;
        if (anotherWindowInFront) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        items.sections[0][1] = QStringLiteral("changed");
        if (how == QLatin1String("every row")) {
            view->reloadData();
        } else if (how == QLatin1String("its section")) {
            ViewAnimation::performWithoutAnimation([this] { view->reloadSections({ 0 }); });
        } else {
            view->reloadItemsAtIndexPaths({ place });
            for (int frame = 0; frame < 40; ++frame)
                AnimationDriver::shared().advance(0.016);
        }
        QCOMPARE(view->numberOfItemsInSection(0), 9);
        QCOMPARE(view->cellForItemAtIndexPath(place), held);
        QCOMPARE(textOf(held), QStringLiteral("changed"));
        verifyCellsMatchItems();
    }

    void reloadingWithoutAnimationShowsTheNewContentAtOnce()
    {
        make(Items::numbered(5));
        items.sections[0][1] = QStringLiteral("changed");
        ViewAnimation::performWithoutAnimation([this] { view->reloadSections({ 0 }); });
        QCOMPARE(textOf(view->cellForItemAtIndexPath(IndexPath(0, 1))), QStringLiteral("changed"));
        QCOMPARE(view->cellForItemAtIndexPath(IndexPath(0, 1))->geometry(), QRect(115, 0, 90, 40));
    }

    void aLayoutThatAsksForEveryBoundsChangeFollowsTheWidth()
    {
        auto* layout = new EveryBoundsLayout;
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        Items model = Items::numbered(40);
        make(std::move(model), layout);
        const int before = layout->prepares;
        view->setContentOffset(QPointF(0, 120));
        QVERIFY(layout->prepares > before);
        // The plain flow lays out again only when the width changes.
        auto* flow = new CollectionViewFlowLayout;
        view->setCollectionViewLayout(flow);
        view->layoutIfNeeded();
        QCOMPARE(view->layoutAttributesForItemAtIndexPath(IndexPath(0, 4))->frame.top(), 50.0);
        const int flowBefore = int(view->visibleCells().size());
        window->resize(500, 400);
        view->resize(500, 400);
        // Five items of 90 now fit on a line.
        QCOMPARE(view->layoutAttributesForItemAtIndexPath(IndexPath(0, 4))->frame.top(), 0.0);
        QCOMPARE(view->contentSize().width(), 500.0);
        QVERIFY(int(view->visibleCells().size()) >= flowBefore);
        verifyCellsMatchItems();
    }

    void scrollToItemKeepsItClearOfTheInsets_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("offset");
        // Items 40 tall every 50 points, 1,990 in all; 60 points inset above and 40 below
        // leave 300 points in view, between offsets -60 and 1,630.
        QTest::newRow("top") << 10 << int(CollectionView::ScrollPosition::Top) << 440.0;
        QTest::newRow("centred") << 10 << int(CollectionView::ScrollPosition::CenteredVertically) << 310.0;
        QTest::newRow("bottom") << 10 << int(CollectionView::ScrollPosition::Bottom) << 180.0;
        QTest::newRow("first item at the top shows the inset")
            << 0 << int(CollectionView::ScrollPosition::Top) << -60.0;
        QTest::newRow("first item at the bottom stops at the start")
            << 0 << int(CollectionView::ScrollPosition::Bottom) << -60.0;
        QTest::newRow("last item at the top stops at the end")
            << 39 << int(CollectionView::ScrollPosition::Top) << 1630.0;
        QTest::newRow("none scrolls only as far as needed") << 12 << int(CollectionView::ScrollPosition::None) << 280.0;
    }

    void scrollToItemKeepsItClearOfTheInsets()
    {
        QFETCH(int, item);
        QFETCH(int, position);
        QFETCH(double, offset);
        Items model = Items::numbered(40);
        model.itemSize = QSizeF(300, 40);
        make(std::move(model));
        view->setContentInset(EdgeInsetsMake(60, 0, 40, 0));
        view->setContentOffset(QPointF(0, -60));
        view->scrollToItemAtIndexPathAtScrollPosition(
            IndexPath(0, item), CollectionView::ScrollPositions(position), false);
        QCOMPARE(view->contentOffset().y(), offset);
        CollectionViewCell* cell = view->cellForItemAtIndexPath(IndexPath(0, item));
        QVERIFY(cell);
        QCOMPARE(textOf(cell), QStringLiteral("0.%1").arg(item));
        // On screen and clear of the bars the insets stand for.
        const QRectF onScreen
            = view->layoutAttributesForItemAtIndexPath(IndexPath(0, item))->frame.translated(-view->contentOffset());
        QVERIFY2(onScreen.top() >= 60 && onScreen.bottom() <= 360,
            qPrintable(QStringLiteral("item at %1..%2").arg(onScreen.top()).arg(onScreen.bottom())));
    }

    void aPagingStripSettlesOnPages()
    {
        auto* strip = new CollectionViewFlowLayout;
        strip->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
        strip->setMinimumLineSpacing(0);
        strip->setMinimumInteritemSpacing(0);
        Items model = Items::numbered(5);
        model.itemSize = QSizeF(320, 400);
        make(std::move(model), strip);
        view->setPagingEnabled(true);
        QCOMPARE(view->contentSize(), QSizeF(5 * 320, 400));
        drag(view, QPoint(300, 200), QPoint(240, 200), 3, 16);
        AnimationDriver::shared().advance(2.0);
        QCOMPARE(view->contentOffset(), QPointF(320, 0));
        QCOMPARE(view->indexPathsForVisibleItems(), QList<IndexPath> { IndexPath(0, 1) });
        view->scrollToItemAtIndexPathAtScrollPosition(
            IndexPath(0, 3), CollectionView::ScrollPosition::CenteredHorizontally, false);
        QCOMPARE(view->contentOffset(), QPointF(960, 0));
    }
};

QTEST_MAIN(TestCollectionView)
#include "tst_collectionview.moc"
