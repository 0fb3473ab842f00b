#pragma once

#include <ViewControllers/ListView/AircraftListModel.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/SegmentedControl.h>
#include <TARNUI/TARNBaseTableViewController.h>

#include <QPointer>

#include <optional>

namespace sv {
class BarButtonItem;
}

// The live aircraft in a table: those near the user, nearest first, or every aircraft that
// passes the filters, in lettered sections by flight number; either list can be sorted by one
// property instead. The aircraft are copied once per load (on a worker) and the list sorts the
// copies; a tapped row closes the list and selects its aircraft on the map.
class AircraftListViewController : public TARNBaseTableViewController {
    Q_OBJECT
public:
    explicit AircraftListViewController(AircraftListType type = AircraftListType::all, QObject* parent = nullptr);
    ~AircraftListViewController() override;

    [[nodiscard]] AircraftListType type() const { return m_type; }
    [[nodiscard]] const std::optional<QString>& sortKey() const { return m_sortKey; }
    void setSortKey(const std::optional<QString>& key) { m_sortKey = key; }
    [[nodiscard]] AircraftListSortDirection sortDirection() const { return m_sortDirection; }
    void setSortDirection(AircraftListSortDirection direction) { m_sortDirection = direction; }
    [[nodiscard]] sv::SegmentedControl* segmentedControl() const { return m_segmentedControl; }
    [[nodiscard]] const std::vector<AircraftListEntry>& allAircraft() const { return m_allAircraft; }
    [[nodiscard]] const std::vector<AircraftListEntry>& nearbyAircraft() const { return m_nearbyAircraft; }
    [[nodiscard]] const QStringList& sectionIndexTitles() const { return m_sections.indexTitles; }
    // True while a load is on its way.
    [[nodiscard]] bool loading() const { return m_loading; }

    void reloadData();
    void close();
    void showSortOptions();
    void showSortDirectionOptions();
    [[nodiscard]] const AircraftListEntry* aircraftAtIndexPath(const sv::IndexPath& indexPath) const;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(sv::TableView& tableView) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

signals:
    void loaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    struct Load;
    void publish(quint64 generation, std::vector<AircraftListEntry> all, AircraftListSections sections);
    void filterNearbyAircraft(quint64 generation, std::optional<sv::Coordinate2D> location, const QString& error);
    void finishLoad();

    AircraftListSections m_sections;
    // The navigation bar only borrows it while the list is on top.
    QPointer<sv::SegmentedControl> m_segmentedControl;
    std::vector<AircraftListEntry> m_allAircraft;
    std::vector<AircraftListEntry> m_nearbyAircraft;
    std::optional<QString> m_sortKey;
    AircraftListSortDirection m_sortDirection = AircraftListSortDirection::ascending;
    AircraftListType m_type = AircraftListType::nearby;
    sv::BarButtonItem* m_sortItem = nullptr;
    sv::NotificationObserver m_liveDataObserver;
    quint64 m_generation = 0;
    bool m_loading = false;
};
