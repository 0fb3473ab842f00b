#include "BatchSupport.h"
#include "InputSupport.h"

#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewHeaderFooterView.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace sv;
using namespace InputSupport;

namespace {

// A cell that counts how often it was handed out again.
class CountingCell : public TableViewCell {
    Q_OBJECT
public:
    using TableViewCell::TableViewCell;
    int reuses = 0;
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        ++reuses;
    }
};

// Rows of text in sections, kept the way a screen keeps its model.
class Model : public TableViewDataSource, public TableViewDelegate {
public:
    QList<QStringList> sections;
    QStringList headerTitles;
    QStringList indexTitles;
    bool editable = false;
    bool movable = false;
    bool automaticHeights = false;
    bool wrapText = false;
    std::optional<SwipeActionsConfiguration> trailing;
    QList<IndexPath> selected;
    QList<QPair<IndexPath, IndexPath>> moves;
    QList<IndexPath> committed;
    std::function<void(TableViewCell*, const IndexPath&)> decorate;

    static Model numbered(int rows, int sectionCount = 1)
    {
        Model model;
        for (int s = 0; s < sectionCount; ++s) {
            QStringList section;
            for (int r = 0; r < rows; ++r)
                section << QStringLiteral("S%1 R%2").arg(s).arg(r);
            model.sections << section;
        }
        return model;
    }

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return int(sections[section].size()); }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("Cell"), indexPath);
        cell->textLabel()->setWordWrap(wrapText);
        cell->textLabel()->setText(sections[indexPath.section][indexPath.row()]);
        if (decorate)
            decorate(cell, indexPath);
        return cell;
    }
    QString tableViewTitleForHeaderInSection(TableView&, int section) override
    {
        return section < headerTitles.size() ? headerTitles[section] : QString();
    }
    QStringList sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return movable; }
    void tableViewCommitEditingStyleForRowAtIndexPath(
        TableView& table, TableViewCell::EditingStyle style, const IndexPath& indexPath) override
    {
        committed << indexPath;
        if (style != TableViewCell::EditingStyle::Delete)
            return;
        sections[indexPath.section].removeAt(indexPath.row());
        table.deleteRowsAtIndexPaths({ indexPath }, TableView::RowAnimation::Fade);
    }
    void tableViewMoveRowAtIndexPathToIndexPath(TableView&, const IndexPath& from, const IndexPath& to) override
    {
        moves << qMakePair(from, to);
        const QString row = sections[from.section].takeAt(from.row());
        sections[to.section].insert(to.row(), row);
    }
    double tableViewHeightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        return automaticHeights ? TableView::kAutomaticDimension
                                : TableViewDelegate::tableViewHeightForRowAtIndexPath(table, indexPath);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override { selected << indexPath; }
    std::optional<SwipeActionsConfiguration> tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(
        TableView&, const IndexPath&) override
    {
        return trailing;
    }
};

QString textOf(TableViewCell* cell)
{
    return cell ? cell->textLabel()->text() : QString();
}

} // namespace

class TestTableView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    TableView* table = nullptr;
    Model model;

    void makeTable(Model m, TableView::Style style = TableView::Style::Plain, QSize size = QSize(320, 440))
    {
        model = std::move(m);
        window = std::make_unique<QWidget>();
        window->resize(size);
        table = new TableView(style, window.get());
        table->setGeometry(QRect(QPoint(0, 0), size));
        table->registerClassForCellReuseIdentifier<CountingCell>(QStringLiteral("Cell"));
        table->setDataSource(&model);
        table->setDelegate(&model);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Every cell on screen shows its own row, and sits where the table says the row is.
    void verifyCellsMatchRows()
    {
        for (const IndexPath& indexPath : table->indexPathsForVisibleRows()) {
            TableViewCell* cell = table->cellForRowAtIndexPath(indexPath);
            QCOMPARE(textOf(cell), model.sections[indexPath.section][indexPath.row()]);
            // Rows that moved in an update may still be gliding to their places.
            QTRY_COMPARE(cell->geometry().top(), int(std::round(table->rectForRowAtIndexPath(indexPath).top())));
            QVERIFY(cell->isVisible());
        }
    }

    QPoint centreOfRow(const IndexPath& indexPath)
    {
        const QRectF row = table->rectForRowAtIndexPath(indexPath);
        return table->contentView()->mapTo(table, row.center().toPoint());
    }

private slots:
    void cleanup()
    {
        window.reset();
        table = nullptr;
    }

    void onlyVisibleRowsAreCellWidgets_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("1,000 rows") << 1000;
        QTest::newRow("100,000 rows") << 100000;
    }

    void onlyVisibleRowsAreCellWidgets()
    {
        QFETCH(int, rows);
        makeTable(Model::numbered(rows));
        const int visibleRows = int(std::ceil(440.0 / 44.0)) + 1;
        QCOMPARE(table->contentSize().height(), rows * 44.0);
        QVERIFY(table->visibleCells().size() <= visibleRows);
        verifyCellsMatchRows();
        // Scroll a long way in screen-sized steps, then jump to the end.
        for (int step = 0; step < 40; ++step) {
            table->setContentOffset(QPointF(0, table->contentOffset().y() + 397));
            QVERIFY2(table->numberOfCellWidgets() <= visibleRows + 6,
                qPrintable(QString::number(table->numberOfCellWidgets())));
        }
        verifyCellsMatchRows();
        table->setContentOffset(table->maximumContentOffset());
        verifyCellsMatchRows();
        QVERIFY(table->cellForRowAtIndexPath(IndexPath(0, rows - 1)));
        QVERIFY(table->numberOfCellWidgets() <= visibleRows + 6);
    }

    void cellsScrolledOutAreReusedForNewRows()
    {
        makeTable(Model::numbered(200));
        // Off a row boundary the screen shows the most rows it ever shows.
        table->setContentOffset(QPointF(0, 10));
        const QList<TableViewCell*> first = table->visibleCells();
        QCOMPARE(first.size(), 11);
        // A drag of exactly one screen: every row changes, no cell is made.
        dragAndHold(table, QPoint(160, 430), QPoint(160, 10));
        QTRY_VERIFY(!table->isDecelerating());
        QVERIFY(table->contentOffset().y() > 400);
        int reused = 0;
        for (TableViewCell* cell : table->visibleCells()) {
            QVERIFY(first.contains(cell));
            reused += static_cast<CountingCell*>(cell)->reuses > 0 ? 1 : 0;
        }
        QVERIFY(reused > 0);
        verifyCellsMatchRows();
        QVERIFY(!table->cellForRowAtIndexPath(IndexPath(0, 0)));
    }

    void flingCoastsAndStopsInsideTheContent()
    {
        makeTable(Model::numbered(300));
        QSignalSpy ended(table, &ScrollView::didScroll);
        drag(table, QPoint(160, 400), QPoint(160, 100), 6, 16);
        QVERIFY(table->isDecelerating());
        const double released = table->contentOffset().y();
        QTRY_VERIFY_WITH_TIMEOUT(!table->isDecelerating(), 10000);
        QVERIFY(table->contentOffset().y() > released + 100);
        QVERIFY(table->contentOffset().y() <= table->maximumContentOffset().y());
        verifyCellsMatchRows();
        QVERIFY(model.selected.isEmpty());
    }

    void clickSelectsTheRowAndTellsTheDelegate()
    {
        makeTable(Model::numbered(50));
        QTest::mouseClick(table->cellForRowAtIndexPath(IndexPath(0, 3)), Qt::LeftButton);
        QCOMPARE(model.selected, QList<IndexPath> { IndexPath(0, 3) });
        QCOMPARE(table->indexPathForSelectedRow(), IndexPath(0, 3));
        QVERIFY(table->cellForRowAtIndexPath(IndexPath(0, 3))->isSelected());
        // Another row takes the single selection.
        QTest::mouseClick(table, Qt::LeftButton, {}, centreOfRow(IndexPath(0, 5)));
        QCOMPARE(table->indexPathsForSelectedRows(), QList<IndexPath> { IndexPath(0, 5) });
        QVERIFY(!table->cellForRowAtIndexPath(IndexPath(0, 3))->isSelected());
        // The selection stays with its row while the row scrolls away and back.
        table->setContentOffset(QPointF(0, 1000));
        table->setContentOffset(QPointF(0, 0));
        QVERIFY(table->cellForRowAtIndexPath(IndexPath(0, 5))->isSelected());
        QVERIFY(!table->cellForRowAtIndexPath(IndexPath(0, 4))->isSelected());
    }

    void clicksOnAControlInACellOrWithSelectionOffSelectNothing()
    {
        Model m = Model::numbered(20);
        int pressed = 0;
        m.decorate = [&pressed](TableViewCell* cell, const IndexPath&) {
            auto* button = new QPushButton(QStringLiteral("Go"));
            QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
            cell->setAccessoryView(button);
        };
        makeTable(std::move(m));
        QTest::mouseClick(table->cellForRowAtIndexPath(IndexPath(0, 1))->accessoryView(), Qt::LeftButton);
        QCOMPARE(pressed, 1);
        QVERIFY(model.selected.isEmpty());
        table->setAllowsSelection(false);
        QTest::mouseClick(table->cellForRowAtIndexPath(IndexPath(0, 2)), Qt::LeftButton);
        QVERIFY(model.selected.isEmpty());
    }

    void arrowKeysMoveTheHighlightAndReturnSelects()
    {
        makeTable(Model::numbered(30));
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Down);
        QVERIFY(table->cellForRowAtIndexPath(IndexPath(0, 1))->isHighlighted());
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(model.selected, QList<IndexPath> { IndexPath(0, 1) });
    }

    void scrollToRowPlacesTheRow_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("expectedTopInView");
        QTest::newRow("top") << int(TableView::ScrollPosition::Top) << 0.0;
        QTest::newRow("middle") << int(TableView::ScrollPosition::Middle) << (440.0 - 44.0) / 2.0;
        QTest::newRow("bottom") << int(TableView::ScrollPosition::Bottom) << 440.0 - 44.0;
    }

    void scrollToRowPlacesTheRow()
    {
        QFETCH(int, position);
        QFETCH(double, expectedTopInView);
        makeTable(Model::numbered(500));
        const IndexPath target(0, 250);
        table->scrollToRowAtIndexPath(target, TableView::ScrollPosition(position), false);
        QCOMPARE(table->rectForRowAtIndexPath(target).top() - table->contentOffset().y(), expectedTopInView);
        QCOMPARE(textOf(table->cellForRowAtIndexPath(target)), QStringLiteral("S0 R250"));
    }

    void sectionsShowHeadersAndTheIndexJumpsToASection()
    {
        Model m = Model::numbered(12, 4);
        m.headerTitles
            = { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("Delta") };
        m.indexTitles = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") };
        makeTable(std::move(m), TableView::Style::Grouped);
        auto* header = qobject_cast<TableViewHeaderFooterView*>(table->headerViewForSection(0));
        QVERIFY(header);
        QCOMPARE(header->textLabel()->text(), QStringLiteral("ALPHA"));
        QVERIFY(table->rectForRowAtIndexPath(IndexPath(1, 0)).top()
            > table->rectForRowAtIndexPath(IndexPath(0, 11)).bottom());
        QWidget* index = table->findChild<QWidget*>(QStringLiteral("sectionIndex"));
        QVERIFY(index && index->isVisible());
        QVERIFY(table->visibleCells().first()->width() < table->width());
        // A press on the third title brings the third section to the top.
        const int line = std::min(16, index->height() / 4);
        const int top = (index->height() - line * 4) / 2;
        QTest::mouseClick(index, Qt::LeftButton, {}, QPoint(index->width() / 2, top + line * 2 + line / 2));
        QCOMPARE(table->contentOffset().y(), table->rectForSection(2).top());
        QVERIFY(table->headerViewForSection(2));
        QVERIFY(model.selected.isEmpty());
    }

    void plainTablesPinTheHeaderOfTheSectionInView()
    {
        Model m = Model::numbered(20, 3);
        m.headerTitles = { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") };
        makeTable(std::move(m));
        table->setContentOffset(QPointF(0, table->rectForSection(1).top() + 200));
        QWidget* header = table->headerViewForSection(1);
        QVERIFY(header);
        QCOMPARE(header->y(), int(table->contentOffset().y()));
        QVERIFY(table->cellForRowAtIndexPath(table->indexPathsForVisibleRows().first())->y() < header->y() + 28);
    }

    void automaticHeightsMeasureEachRow()
    {
        Model m;
        QStringList rows;
        for (int i = 0; i < 60; ++i)
            rows << (i % 3 == 0 ? QStringLiteral("A long row of text that wraps over several lines in a narrow "
                                                 "table, as a flight's remarks might, and then goes on a bit more")
                                : QStringLiteral("Short %1").arg(i));
        m.sections << rows;
        m.automaticHeights = true;
        m.wrapText = true;
        makeTable(std::move(m));
        const double longRow = table->rectForRowAtIndexPath(IndexPath(0, 0)).height();
        const double shortRow = table->rectForRowAtIndexPath(IndexPath(0, 1)).height();
        QCOMPARE(shortRow, double(TableViewCell::kDefaultHeight));
        QVERIFY(longRow > 60);
        QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 0))->height(), int(longRow));
        // Rows measured further down keep the rows in view where they are.
        table->setContentOffset(QPointF(0, 600));
        verifyCellsMatchRows();
        table->scrollToRowAtIndexPath(IndexPath(0, 40), TableView::ScrollPosition::Top, false);
        QCOMPARE(table->rectForRowAtIndexPath(IndexPath(0, 40)).top(), table->contentOffset().y());
        verifyCellsMatchRows();
    }

    void headerAndFooterViewsAndInsetsFrameTheRows()
    {
        makeTable(Model::numbered(5));
        auto* header = new QLabel(QStringLiteral("Header"));
        header->resize(320, 60);
        table->setTableHeaderView(header);
        auto* footer = new QWidget;
        footer->resize(320, 0);
        table->setTableFooterView(footer);
        table->setContentInset(EdgeInsetsMake(20, 0, 30, 0));
        QCOMPARE(table->rectForRowAtIndexPath(IndexPath(0, 0)).top(), 60.0);
        QCOMPARE(header->geometry(), QRect(0, 0, 320, 60));
        QCOMPARE(footer->y(), 60 + 5 * 44);
        QCOMPARE(table->contentSize().height(), 60.0 + 5 * 44);
        QCOMPARE(table->minimumContentOffset().y(), -20.0);
        QCOMPARE(table->indexPathForRowAtPoint(QPointF(10, 61)), IndexPath(0, 0));
        QVERIFY(!table->indexPathForRowAtPoint(QPointF(10, 30)));
    }

    void editingDeleteControlAsksForConfirmationThenDeletes()
    {
        Model m = Model::numbered(10);
        m.editable = true;
        makeTable(std::move(m));
        table->setEditing(true);
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 2));
        QVERIFY(!cell->editingControlRect().isEmpty());
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->editingControlRect().center());
        QVERIFY(model.committed.isEmpty());
        QPushButton* confirm = cell->findChild<QPushButton*>(QStringLiteral("swipeAction:Delete"));
        QVERIFY(confirm);
        QTRY_VERIFY(cell->swipeOffset() < -60);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(model.committed, QList<IndexPath> { IndexPath(0, 2) });
        QCOMPARE(table->numberOfRowsInSection(0), 9);
        QTRY_COMPARE(textOf(table->cellForRowAtIndexPath(IndexPath(0, 2))), QStringLiteral("S0 R3"));
        verifyCellsMatchRows();
    }

    void theWholeDeleteConfirmationDeletes_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::addColumn<double>("across");
        QTest::newRow("fixed rows, left edge") << false << 0.1;
        QTest::newRow("fixed rows, right edge") << false << 0.9;
        // The reorder handle lies under the button's right half.
        QTest::newRow("movable rows, left edge") << true << 0.1;
        QTest::newRow("movable rows, middle") << true << 0.5;
        QTest::newRow("movable rows, right half") << true << 0.75;
        QTest::newRow("movable rows, right edge") << true << 0.95;
    }

    void theWholeDeleteConfirmationDeletes()
    {
        QFETCH(bool, movable);
        QFETCH(double, across);
        Model m = Model::numbered(10);
        m.editable = true;
        m.movable = movable;
        m.decorate = [](TableViewCell* cell, const IndexPath&) {
            cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        };
        makeTable(std::move(m));
        table->setEditing(true);
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 3));
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->editingControlRect().center());
        QPushButton* confirm = cell->findChild<QPushButton*>(QStringLiteral("swipeAction:Delete"));
        QVERIFY(confirm);
        QTRY_VERIFY(
            cell->swipeOffset() < -60 && confirm->width() > 60 && confirm->geometry().right() == cell->width() - 1);
        // Through the window, which hands the click to whatever lies at that point.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
            confirm->mapTo(window.get(), QPoint(int(confirm->width() * across), confirm->height() / 2)));
        QCOMPARE(model.committed, QList<IndexPath> { IndexPath(0, 3) });
        QCOMPARE(model.moves, (QList<QPair<IndexPath, IndexPath>> {}));
        QCOMPARE(table->numberOfRowsInSection(0), 9);
    }

    void swipingARowLeftRevealsDeleteAndClickingItDeletes()
    {
        Model m = Model::numbered(10);
        m.editable = true;
        makeTable(std::move(m));
        const QPoint row = centreOfRow(IndexPath(0, 4));
        dragAndHold(table, row, row - QPoint(120, 0));
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 4));
        QTRY_VERIFY(cell->swipeOffset() < -60);
        QVERIFY(model.selected.isEmpty());
        QCOMPARE(table->contentOffset().y(), 0.0);
        QTest::mouseClick(cell->findChild<QPushButton*>(QStringLiteral("swipeAction:Delete")), Qt::LeftButton);
        QCOMPARE(model.committed, QList<IndexPath> { IndexPath(0, 4) });
        QCOMPARE(model.sections[0].size(), 9);
        QTRY_VERIFY(table->numberOfCellWidgets() <= 12);
        verifyCellsMatchRows();
    }

    void aShortSwipeSnapsBackAndAClickBesideAnOpenRowOnlyClosesIt()
    {
        Model m = Model::numbered(10);
        m.editable = true;
        makeTable(std::move(m));
        const QPoint row = centreOfRow(IndexPath(0, 1));
        dragAndHold(table, row, row - QPoint(20, 0));
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 1));
        QTRY_COMPARE(cell->swipeOffset(), 0.0);
        dragAndHold(table, row, row - QPoint(120, 0));
        QTRY_VERIFY(cell->swipeOffset() < -60);
        QTest::mouseClick(table, Qt::LeftButton, {}, centreOfRow(IndexPath(0, 6)));
        QVERIFY(model.selected.isEmpty());
        QTRY_COMPARE(cell->swipeOffset(), 0.0);
        QVERIFY(model.committed.isEmpty());
    }

    void customSwipeActionsRunTheirHandlerAndAFullSwipeRunsTheFirst()
    {
        Model m = Model::numbered(10);
        QStringList ran;
        SwipeActionsConfiguration configuration;
        configuration.actions.push_back(ContextualAction::contextualActionWithStyle(ContextualAction::Style::Normal,
            QStringLiteral("Flag"), [&ran](ContextualAction& action, QWidget*, std::function<void(bool)> done) {
                ran << action.title;
                done(true);
            }));
        configuration.actions.push_back(
            ContextualAction::contextualActionWithStyle(ContextualAction::Style::Destructive, QStringLiteral("Hide"),
                [&ran](ContextualAction& action, QWidget*, std::function<void(bool)> done) {
                    ran << action.title;
                    done(true);
                }));
        m.trailing = configuration;
        makeTable(std::move(m));
        const QPoint row = centreOfRow(IndexPath(0, 2));
        dragAndHold(table, row + QPoint(140, 0), row - QPoint(10, 0));
        TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 2));
        QTRY_VERIFY(cell->swipeOffset() < -100);
        QTest::mouseClick(cell->findChild<QPushButton*>(QStringLiteral("swipeAction:Hide")), Qt::LeftButton);
        QCOMPARE(ran, QStringList { QStringLiteral("Hide") });
        QTRY_COMPARE(cell->swipeOffset(), 0.0);
        // All the way across: the first action, without a click.
        dragAndHold(table, QPoint(315, row.y()), QPoint(40, row.y()));
        QCOMPARE(ran, (QStringList { QStringLiteral("Hide"), QStringLiteral("Flag") }));
    }

    void draggingTheReorderHandleMovesTheRow()
    {
        Model m = Model::numbered(10);
        m.editable = true;
        m.movable = true;
        makeTable(std::move(m));
        table->setEditing(true);
        TableViewCell* moving = table->cellForRowAtIndexPath(IndexPath(0, 1));
        const QPoint handle = moving->mapTo(table, moving->reorderControlRect().center());
        // Down past three rows: row 1 lands at row 4.
        drag(table, handle, handle + QPoint(0, 3 * 44), 12, 16);
        QCOMPARE(model.moves, (QList<QPair<IndexPath, IndexPath>> { qMakePair(IndexPath(0, 1), IndexPath(0, 4)) }));
        QCOMPARE(model.sections[0].at(4), QStringLiteral("S0 R1"));
        QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 4)), moving);
        QCOMPARE(table->contentOffset().y(), 0.0);
        verifyCellsMatchRows();
        QVERIFY(model.selected.isEmpty());
    }

    void mixedInsertsAndDeletesKeepCellsAndSelectionWithTheirRows()
    {
        makeTable(Model::numbered(8, 2));
        table->selectRowAtIndexPath(IndexPath(0, 5), false, TableView::ScrollPosition::None);
        TableViewCell* r5 = table->cellForRowAtIndexPath(IndexPath(0, 5));
        bool completed = false;
        table->performBatchUpdates(
            [&] {
                model.sections[0].removeAt(1);
                model.sections[0].removeAt(2); // was row 3
                model.sections[0].insert(0, QStringLiteral("new top"));
                model.sections[1].insert(2, QStringLiteral("new in 1"));
                model.sections.insert(1, QStringList { QStringLiteral("new section") });
                table->deleteRowsAtIndexPaths({ IndexPath(0, 1), IndexPath(0, 3) }, TableView::RowAnimation::Fade);
                table->insertRowsAtIndexPaths({ IndexPath(0, 0), IndexPath(2, 2) }, TableView::RowAnimation::Top);
                table->insertSections({ 1 }, TableView::RowAnimation::Fade);
            },
            [&completed](bool finished) { completed = finished; });
        QCOMPARE(table->numberOfSections(), 3);
        QCOMPARE(table->numberOfRowsInSection(0), 7);
        QCOMPARE(table->numberOfRowsInSection(1), 1);
        QCOMPARE(table->numberOfRowsInSection(2), 9);
        // Old row 5 is now row 4: it keeps its selection and its cell.
        QCOMPARE(table->indexPathForSelectedRow(), IndexPath(0, 4));
        QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 4)), r5);
        QTRY_VERIFY(completed);
        verifyCellsMatchRows();
        QVERIFY(r5->isSelected());
        QVERIFY(table->numberOfCellWidgets() <= table->visibleCells().size() + 6);
    }

    void batchCompletionsRunOnceTheirChangesHaveSettled()
    {
        using Entries = BatchSupport::CompletionLog::Entries;
        makeTable(Model::numbered(6, 2));
        BatchSupport::CompletionLog log;
        // Nothing to change: the completion runs at once.
        table->performBatchUpdates({}, log.completion(QStringLiteral("empty")));
        QCOMPARE(log.ran, (Entries { { QStringLiteral("empty"), true } }));
        table->performBatchUpdates(
            [&] {
                model.sections.removeAt(0);
                table->deleteSections({ 0 }, TableView::RowAnimation::Left);
            },
            log.completion(QStringLiteral("delete")));
        // The rows of the deleted section slide out; the completion waits for them.
        QCOMPARE(log.ran.size(), 1);
        // A batch inside a batch joins it. The batch ends the one still sliding before it is shown,
        // and its completions run in the order they were given once it has settled.
        table->performBatchUpdates(
            [&] {
                model.sections[0].insert(2, QStringLiteral("new"));
                table->performBatchUpdates(
                    [&] { table->insertRowsAtIndexPaths({ IndexPath(0, 2) }, TableView::RowAnimation::Fade); },
                    log.completion(QStringLiteral("inner")));
                QCOMPARE(log.ran.size(), 1);
            },
            log.completion(QStringLiteral("outer")));
        QCOMPARE(log.ran, (Entries { { QStringLiteral("empty"), true }, { QStringLiteral("delete"), true } }));
        QTRY_COMPARE(log.ran,
            (Entries { { QStringLiteral("empty"), true }, { QStringLiteral("delete"), true },
                { QStringLiteral("inner"), true }, { QStringLiteral("outer"), true } }));
        verifyCellsMatchRows();
        // The cells of the rows that went are back in the pool, out of sight.
        QCOMPARE(BatchSupport::shownChildren<TableViewCell>(table->contentView()), int(table->visibleCells().size()));
    }

    void anUpdateThatContradictsTheDataSourceReloadsInstead()
    {
        makeTable(Model::numbered(6));
        bool finished = true;
        table->performBatchUpdates(
            [&] {
                model.sections[0].removeAt(0);
                model.sections[0].removeAt(0);
                table->deleteRowsAtIndexPaths({ IndexPath(0, 0) }, TableView::RowAnimation::Fade);
            },
            [&finished](bool done) { finished = done; });
        QVERIFY(!finished);
        QCOMPARE(table->numberOfRowsInSection(0), 4);
        verifyCellsMatchRows();
    }

    void reloadingRowsShowsTheirNewContent()
    {
        makeTable(Model::numbered(6));
        model.sections[0][2] = QStringLiteral("changed");
        table->reloadRowsAtIndexPaths({ IndexPath(0, 2) }, TableView::RowAnimation::None);
        QCOMPARE(textOf(table->cellForRowAtIndexPath(IndexPath(0, 2))), QStringLiteral("changed"));
        verifyCellsMatchRows();
    }

    // A row too narrow for its text ends it in an ellipsis in each standard label, as the
    // platform's cells draw it; a text that fits, or one the screen made selectable, rich or
    // wrapped, is drawn as a plain label draws it.
    void aRowsLabelsEndATextTooLongForThemInAnEllipsis_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cut");
        const QString airport = QStringLiteral("London Heathrow Airport, Hounslow (LHR/EGLL)");
        using Style = TableViewCell::CellStyle;
        QTest::newRow("default") << int(Style::Default) << airport << QString() << "plain" << true;
        QTest::newRow("subtitle") << int(Style::Subtitle) << airport << airport << "plain" << true;
        QTest::newRow("value 1") << int(Style::Value1) << airport << QStringLiteral("12") << "plain" << true;
        QTest::newRow("value 2") << int(Style::Value2) << QStringLiteral("Departures") << airport << "plain" << true;
        // A name that looks like markup is still plain text in a plain label: its letters, cut.
        const QString markup = QStringLiteral("KLM only 'q' %s \\ \u00fcmlaut <b>x</b> arrivals at Heathrow");
        QTest::newRow("letters like markup") << int(Style::Subtitle) << markup << markup << "plain" << true;
        QTest::newRow("fits") << int(Style::Subtitle) << QStringLiteral("LHR") << QStringLiteral("EGLL") << "plain"
                              << false;
        QTest::newRow("selectable") << int(Style::Subtitle) << airport << airport << "selectable" << false;
        QTest::newRow("rich") << int(Style::Subtitle) << airport << airport << "rich" << false;
        QTest::newRow("wrapped") << int(Style::Default) << airport << QString() << "wrapped" << false;
    }

    void aRowsLabelsEndATextTooLongForThemInAnEllipsis()
    {
        QFETCH(int, style);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, kind);
        QFETCH(bool, cut);
        TableViewCell cell { TableViewCell::CellStyle(style) };
        cell.resize(220, TableViewCell::kDefaultHeight * 2);
        cell.setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        QList<QLabel*> labels { cell.textLabel() };
        if (QLabel* label = cell.detailTextLabel())
            labels << label;
        for (QLabel* label : labels) {
            label->setWordWrap(kind == QLatin1String("wrapped"));
            if (kind == QLatin1String("selectable"))
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (kind == QLatin1String("rich"))
                label->setTextFormat(Qt::RichText);
            label->setText(label == cell.textLabel() ? title : detail);
        }
        cell.setNeedsLayout();
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));

        bool anyCut = false;
        for (QLabel* label : labels) {
            const QString text = label->text();
            const double room = label->contentsRect().width();
            QVERIFY2(room > 0, qPrintable(label->objectName()));
            const bool tooLong = QFontMetricsF(label->font()).horizontalAdvance(text) > room;
            QString shown = text;
            if (cut && tooLong) {
                shown = QFontMetricsF(label->font()).elidedText(text, Qt::ElideRight, room);
                QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
                anyCut = true;
            }
            // What the row draws is that text, as a plain label of the same look draws it.
            QWidget holder;
            auto* plain = new QLabel(&holder);
            plain->setFont(label->font());
            plain->setPalette(label->palette());
            plain->setAlignment(label->alignment());
            plain->setWordWrap(label->wordWrap());
            plain->setTextFormat(label->textFormat());
            plain->setTextInteractionFlags(label->textInteractionFlags());
            plain->setText(shown);
            plain->resize(label->size());
            const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage expected = plain->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(drawn == expected, qPrintable(label->objectName() + QStringLiteral(": ") + shown));
        }
        QCOMPARE(anyCut, cut);
    }
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
