#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <Platform/UI/TableView.h>

#include <functional>

class TARNChartManager;

// "Charts": the aviation charts of the catalogue, each with an on/off toggle. The table stays
// in editing mode so the charts that are on can be dragged into the order the map lays them
// in; every change is stored at once, and the map redraws its overlays when the screen goes.
// "Settings" clears the tile cache, switches every chart off or opens the account screens.
class TARNChartViewController : public TARNBaseViewController,
                                public sv::TableViewDataSource,
                                public sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 44;

    explicit TARNChartViewController(QObject* parent = nullptr);
    // Over another manager than the application's (tests).
    explicit TARNChartViewController(TARNChartManager& manager, QObject* parent = nullptr);
    ~TARNChartViewController() override;

    // Opens the account screens over the given screen ("Manage Skyvane ID"). The accounts are
    // built after the map's screens, so the application hands the chart list the way there;
    // without it the sheet offers no account row.
    using AccountManagerPresenter = std::function<void(sv::ViewController*)>;
    static void setAccountManagerPresenter(AccountManagerPresenter presenter);

    [[nodiscard]] sv::TableView* chartTable() const { return m_chartTable; }
    [[nodiscard]] TARNChartManager& chartManager() const { return m_manager; }

    void togglePress(int row);
    void optionsPress();
    void deselectAll();

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPathToIndexPath(
        sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& to) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    sv::TableViewCell::EditingStyle tableViewEditingStyleForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    sv::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& proposed) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void flipChart(int row, sv::TableView::RowAnimation animation);

    TARNChartManager& m_manager;
    sv::TableView* m_chartTable = nullptr;
};
