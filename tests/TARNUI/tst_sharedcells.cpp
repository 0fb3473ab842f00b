#include <TARNUI/TARNAlertView.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/TARNSettingsCells.h>
#include <TARNUI/TARNTableViewCell.h>
#include <TARNUI/ToggleButton.h>

#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>

#include <QPushButton>
#include <QTest>

using namespace sv;

namespace {

// A settings-like table: every row is a switch row or a segmented row, and remembers which
// row's handler ran.
class SettingsRows : public TableViewDataSource {
public:
    bool segmented = false;
    QList<int> handled;
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 40; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        const int row = indexPath.row();
        if (segmented) {
            auto* cell = static_cast<TARNSettingsSegmentedCell*>(table.dequeueReusableCellWithIdentifierForIndexPath(
                QStringLiteral("TARNSettingsSegmentedCell"), indexPath));
            cell->titleLabel()->setText(QStringLiteral("Row %1").arg(row));
            cell->setSegmentedControlWithItemsAndSelected(
                { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, row % 3);
            cell->cellSegmentedControl()->addTarget(
                &table, ControlEvent::ValueChanged, [this, row](Control*) { handled << row; });
            return cell;
        }
        auto* cell = static_cast<TARNSettingsSwitchCell*>(
            table.dequeueReusableCellWithIdentifierForIndexPath(QStringLiteral("TARNSettingsSwitchCell"), indexPath));
        cell->titleLabel()->setText(QStringLiteral("Row %1").arg(row));
        cell->cellSwitch()->setOn(row % 2 == 0);
        cell->cellSwitch()->addTarget(&table, ControlEvent::ValueChanged, [this, row](Control*) { handled << row; });
        return cell;
    }
};

class Answers : public AlertViewDelegate {
public:
    QList<int> buttons;
    QVariant userInfo;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override
    {
        buttons << index;
        userInfo = static_cast<TARNAlertView&>(alert).userInfo();
    }
};

} // namespace

class TestSharedCells : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window;
    TableView* table = nullptr;
    SettingsRows rows;

    void makeTable(bool segmented)
    {
        rows = SettingsRows();
        rows.segmented = segmented;
        window = std::make_unique<QWidget>();
        window->resize(320, 480);
        table = new TableView(TableView::Style::Grouped, window.get());
        table->setGeometry(0, 0, 320, 480);
        table->registerClassForCellReuseIdentifier<TARNSettingsSwitchCell>(QStringLiteral("TARNSettingsSwitchCell"));
        table->registerClassForCellReuseIdentifier<TARNSettingsSegmentedCell>(
            QStringLiteral("TARNSettingsSegmentedCell"));
        table->setRowHeight(87);
        table->setDataSource(&rows);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void cleanup() { window.reset(); }

    void aReusedSegmentedCellShowsOnlyTheControlOfItsRow()
    {
        makeTable(true);
        table->setContentOffset(QPointF(0, 87 * 20 + 10));
        for (const IndexPath& indexPath : table->indexPathsForVisibleRows()) {
            auto* cell = static_cast<TARNSettingsSegmentedCell*>(table->cellForRowAtIndexPath(indexPath));
            const auto controls = cell->findChildren<SegmentedControl*>();
            QCOMPARE(controls.size(), 1);
            QCOMPARE(controls.first(), cell->cellSegmentedControl());
            QCOMPARE(cell->cellSegmentedControl()->selectedSegmentIndex(), indexPath.row() % 3);
            // Made below the row's own views.
            QCOMPARE(cell->contentView()->children().first(), cell->cellSegmentedControl());
        }
    }

    void theSegmentedControlKeepsItsMargins()
    {
        TARNSettingsSegmentedCell cell;
        cell.resize(320, 87);
        cell.show();
        cell.setSegmentedControlWithItemsAndSelected({ QStringLiteral("Off"), QStringLiteral("On") }, 1);
        QCOMPARE(cell.cellSegmentedControl()->geometry(), QRect(16, 43, 288, 29));
        QCOMPARE(cell.cellSegmentedControl()->selectedSegmentIndex(), 1);
        cell.resize(400, 87);
        QCOMPARE(cell.cellSegmentedControl()->geometry(), QRect(16, 43, 368, 29));
        cell.prepareForReuse();
        QVERIFY(!cell.cellSegmentedControl());
    }

    void aReusedSwitchCellCallsOnlyTheHandlerOfItsRow()
    {
        makeTable(false);
        table->setContentOffset(QPointF(0, 87 * 25));
        auto* cell = static_cast<TARNSettingsSwitchCell*>(table->cellForRowAtIndexPath(IndexPath(0, 27)));
        QCOMPARE(cell->cellSwitch()->targetCount(ControlEvent::ValueChanged), 1);
        QTest::mouseClick(cell->cellSwitch(), Qt::LeftButton);
        QCOMPARE(rows.handled, QList<int> { 27 });
        QVERIFY(cell->cellSwitch()->isOn()); // row 27 started off
    }

    void cellFromNibNamedFindsTheFirstCell()
    {
        TARNTableViewCell::registerNib(QStringLiteral("NoCell"), [] {
            return QList<QObject*> { new QWidget, new QObject };
        });
        TARNTableViewCell::registerNib(QStringLiteral("ViewThenCell"), [] {
            auto* cell = new TARNTableViewCell;
            cell->setObjectName(QStringLiteral("theCell"));
            return QList<QObject*> { new QWidget, cell, new TARNTableViewCell };
        });
        QVERIFY(!TARNTableViewCell::cellFromNibNamed(QStringLiteral("NoCell")));
        QVERIFY(!TARNTableViewCell::cellFromNibNamed(QStringLiteral("Missing")));
        std::unique_ptr<TARNTableViewCell> cell(TARNTableViewCell::cellFromNibNamed(QStringLiteral("ViewThenCell")));
        QVERIFY(cell);
        QCOMPARE(cell->objectName(), QStringLiteral("theCell"));
    }

    void checkCellsCarryATogglePlainOrWithASubtitle()
    {
        TARNCheckCellSubtitle subtitled;
        TARNCheckCell plain;
        QVERIFY(subtitled.subtitleLabel());
        QVERIFY(!plain.subtitleLabel());
        subtitled.resize(320, 54);
        subtitled.titleLabel()->setText(QStringLiteral("Low and slow"));
        subtitled.subtitleLabel()->setText(QStringLiteral("Matches 12 aircraft"));
        subtitled.layoutSubviews();
        QVERIFY(subtitled.subtitleLabel()->geometry().top() >= subtitled.titleLabel()->geometry().bottom());
        QVERIFY(subtitled.toggleButton()->geometry().right() < subtitled.titleLabel()->geometry().left());
        subtitled.show();
        QTest::mouseClick(subtitled.toggleButton(), Qt::LeftButton);
        QVERIFY(subtitled.toggleButton()->isSelected());
    }

    void anAlertViewHandsItsValueBackWithTheChosenButton()
    {
        Window key;
        key.resize(800, 600);
        key.setRootViewController(new ViewController);
        key.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&key));
        Answers answers;
        QPointer<TARNAlertView> alert = new TARNAlertView(QStringLiteral("Aircraft left coverage"), QString(), &answers,
            QStringLiteral("OK"), { QStringLiteral("Show on map") });
        alert->setUserInfo(QVariantMap { { QStringLiteral("adshex"), QStringLiteral("4CA87C") } });
        QCOMPARE(alert->cancelButtonIndex(), 0);
        QCOMPARE(alert->numberOfButtons(), 2);
        QVERIFY(alert->show());
        QPushButton* button = nullptr;
        QTRY_VERIFY((button = key.findChild<QPushButton*>(QStringLiteral("alertAction:Show on map"))));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(answers.buttons, QList<int> { 1 });
        QCOMPARE(answers.userInfo.toMap().value(QStringLiteral("adshex")).toString(), QStringLiteral("4CA87C"));
        QTRY_VERIFY(!alert);
    }
};

QTEST_MAIN(TestSharedCells)
#include "tst_sharedcells.moc"
