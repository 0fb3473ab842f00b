#pragma once

#include <TARNUI/TARNBaseTableViewController.h>
#include <ViewControllers/ListView/AirportListModel.h>
#include <ViewControllers/ListView/AirportListViewController.h>

#include <QPointer>

#include <optional>

class SearchResultOptionsDelegate;

namespace sv {
class BarButtonItem;
}

// Chooses a departure airport, an arrival airport or both, and hands the search the route
// term of their IATA codes: "DEP-ARR", "DEP-" or "-ARR".
class RouteSearchViewController : public TARNBaseTableViewController, public AirportListViewDelegate {
    Q_OBJECT
public:
    explicit RouteSearchViewController(QObject* parent = nullptr);

    void setDelegate(SearchResultOptionsDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] const std::optional<AirportListEntry>& departureAirport() const { return m_departureAirport; }
    [[nodiscard]] const std::optional<AirportListEntry>& arrivalAirport() const { return m_arrivalAirport; }
    [[nodiscard]] sv::BarButtonItem* doneBarButtonItem() const { return m_doneBarButtonItem; }
    [[nodiscard]] int selecting() const { return m_selecting; }
    void setSelecting(int section) { m_selecting = section; }

    // The term of the chosen airports.
    [[nodiscard]] static QString routeTerm(
        const std::optional<AirportListEntry>& departure, const std::optional<AirportListEntry>& arrival);
    void search();
    void cancel();
    void didSelectAirport(const AirportListEntry& airport) override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::optional<AirportListEntry> m_arrivalAirport;
    std::optional<AirportListEntry> m_departureAirport;
    sv::BarButtonItem* m_doneBarButtonItem = nullptr;
    int m_selecting = 0;
    SearchResultOptionsDelegate* m_delegate = nullptr;
};
