#include <TARNUI/DetailTableViewCell.h>
#include <TARNUI/TARNBaseTableViewController.h>
#include <TARNUI/TableFooterView.h>

#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>

#include <QLabel>
#include <QTest>

using namespace sv;

namespace {

// A table screen of a few rows, as the history and filter screens make theirs.
class HistoryScreen : public TARNBaseTableViewController {
public:
    HistoryScreen()
        : TARNBaseTableViewController(TableView::Style::Grouped)
    {
    }
    QStringList rows { QStringLiteral("BA 117"), QStringLiteral("BA 119"), QStringLiteral("BA 173") };
    QList<IndexPath> chosen;

protected:
    void viewDidLoad() override
    {
        tableView()->registerClassForCellReuseIdentifier<DetailTableViewCell>(QStringLiteral("HistoryCell"));
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        TableViewCell* cell
            = table.dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("HistoryCell"), indexPath);
        cell->textLabel()->setText(rows[indexPath.row()]);
        cell->detailTextLabel()->setText(QStringLiteral("London to New York"));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override { chosen << indexPath; }
};

} // namespace

class TestTablePieces : public QObject {
    Q_OBJECT

private slots:
    void footerLabelWrapsInsideItsMargins()
    {
        TableFooterView footer(QStringLiteral("FooterCell"));
        footer.resize(320, 20);
        QCOMPARE(footer.label()->geometry(), QRect(0, 0, 0, 0));
        footer.layoutSubviews();
        // No text: the label keeps its frame.
        QCOMPARE(footer.label()->geometry(), QRect(0, 0, 0, 0));
        const QString text = QStringLiteral("No filter matches this term, but you can still use it as a custom "
                                            "term for your filter; it will match every flight whose number or "
                                            "callsign starts with it.");
        footer.label()->setText(text);
        footer.layoutSubviews();
        const QRect frame = footer.label()->geometry();
        QCOMPARE(frame.topLeft(), QPoint(16, 8));
        QCOMPARE(frame.width(), 288);
        const QFontMetrics metrics(footer.label()->font());
        QCOMPARE(frame.height(), metrics.boundingRect(QRect(0, 0, 288, 100000), Qt::TextWordWrap, text).height());
        QVERIFY(frame.height() >= 3 * metrics.lineSpacing() - 2);
        QVERIFY(frame.height() > footer.height()); // its own height plays no part
    }

    void footerLabelReplacedKeepsTheOldOneShown()
    {
        TableFooterView footer;
        QLabel* original = footer.label();
        QLabel replacement;
        footer.setLabel(&replacement);
        QCOMPARE(footer.label(), &replacement);
        QCOMPARE(original->parentWidget(), footer.contentView());
        QVERIFY(replacement.parentWidget() == nullptr);
    }

    void detailCellHasASubtitleWhateverStyleItIsMadeWith()
    {
        DetailTableViewCell cell(TableViewCell::CellStyle::Default, QStringLiteral("HistoryCell"));
        QCOMPARE(cell.style(), TableViewCell::CellStyle::Subtitle);
        QVERIFY(cell.detailTextLabel());
    }

    void baseTableScreenShowsRowsAndClearsItsSelectionWhenItReturns()
    {
        Window window;
        window.resize(400, 600);
        auto* screen = new HistoryScreen;
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TableView* table = screen->tableView();
        QCOMPARE(table->style(), TableView::Style::Grouped);
        QCOMPARE(table->visibleCells().size(), 3);
        TableViewCell* row = table->cellForRowAtIndexPath(IndexPath(0, 1));
        QCOMPARE(row->detailTextLabel()->text(), QStringLiteral("London to New York"));
        QVERIFY(row->detailTextLabel()->geometry().top() >= row->textLabel()->geometry().bottom());
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(screen->chosen, QList<IndexPath> { IndexPath(0, 1) });
        QVERIFY(table->indexPathForSelectedRow());
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        QVERIFY(!table->indexPathForSelectedRow());
    }
};

QTEST_MAIN(TestTablePieces)
#include "tst_tablepieces.moc"
