#pragma once

#include <ViewControllers/FilterView/FilterEditorModel.h>
#include <ViewControllers/FilterView/FilterRangeSlider.h>
#include <ViewControllers/FilterView/FilterSearchViewController.h>
#include <ViewControllers/FilterView/TARNFilterSourceViewController.h>

#include <TARNUI/TARNBaseTableViewController.h>
#include <ViewControllers/ListView/AirportListModel.h>

#include <functional>

#include <memory>

class TARNFilter;
class TARNFilterDataManager;

namespace sv {
class AlertController;
class SegmentedControl;
} // namespace sv

// The filter editor: a new filter, or a stored one to change, as one table of sections (the
// ranges and sources, then airlines, aircraft types, airports and squawks, each with its add
// row). Save asks for a name and replaces the stored filter by a new one; going back drops
// every edit.
class FilterCreateViewController : public TARNBaseTableViewController,
                                   public TARNFilterSourceDelegate,
                                   public FilterRangeSliderDelegate,
                                   public FilterSearchViewDelegate {
    Q_OBJECT
public:
    static constexpr double kSliderRowHeight = 70;
    static constexpr double kRowHeight = 44;

    // The airport list the Airports add row opens, made by the application: it hands the
    // chosen airport to `chosen` and leaves its stack. Without one there is no add row there.
    using AirportListFactory = std::function<sv::ViewController*(std::function<void(const AirportListEntry&)> chosen)>;
    static void setAirportListFactory(AirportListFactory factory);
    [[nodiscard]] static bool hasAirportList();

    // `engine` null: the application's filter engine.
    explicit FilterCreateViewController(
        std::shared_ptr<TARNFilter> filter, TARNFilterDataManager* engine = nullptr, QObject* parent = nullptr);
    ~FilterCreateViewController() override;

    [[nodiscard]] const std::shared_ptr<TARNFilter>& filter() const { return m_filter; }
    [[nodiscard]] std::optional<QString> filterName() const { return m_model.filterName(); }
    void setFilterName(const std::optional<QString>& name) { m_model.setFilterName(name); }
    [[nodiscard]] const FilterEditorModel& model() const { return m_model; }

    // The Save button: asks for the name, then saves.
    void requestSave();
    // Replaces the stored filter by the edited one, in one step that either reaches the store
    // whole or leaves it and the editor as they were (and says so).
    void save();

    // What the pickers and row controls report.
    void didUpdateFilterSourcesWithValue(int32_t mask) override;
    void sliderDidChangeValues(FilterRangeSlider* slider, float min, float max) override;
    void didSelectAirport(const AirportListEntry& airport);
    void didSelectSearchTerm(
        const QString& value, const std::optional<QString>& prettyValue, FilterSearchType type) override;
    void didChangeAirportType(sv::SegmentedControl* control);

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewShouldHighlightRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    [[nodiscard]] TARNFilterDataManager& engine() const;
    [[nodiscard]] bool isAddRow(const sv::IndexPath& indexPath) const;
    [[nodiscard]] static bool hasAddRow(int section);
    void presentSquawkPrompt();
    void showSaveFailure();
    sv::TableViewCell* rangeCell(sv::TableView& tableView, const sv::IndexPath& indexPath);
    sv::TableViewCell* sourceCell(sv::TableView& tableView, const sv::IndexPath& indexPath);
    sv::TableViewCell* entryCell(sv::TableView& tableView, const sv::IndexPath& indexPath);

    std::shared_ptr<TARNFilter> m_filter;
    TARNFilterDataManager* m_engine = nullptr;
    FilterEditorModel m_model;
};
