#pragma once

#include <ViewControllers/ListView/AirportListModel.h>

#include <Platform/UI/SearchBar.h>
#include <TARNUI/TARNBaseTableViewController.h>

#include <QPointer>

#include <optional>

class QTimer;

// Hears which airport the airport list chose.
class AirportListViewDelegate {
public:
    virtual ~AirportListViewDelegate() = default;
    virtual void didSelectAirport(const AirportListEntry& airport) = 0;
};

// A searchable list of the map's airports in lettered sections with a side index, from which
// the user chooses one; the choice goes to the delegate and the list leaves its stack.
class AirportListViewController : public TARNBaseTableViewController, private sv::SearchBarDelegate {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMilliseconds = 300;

    explicit AirportListViewController(QObject* parent = nullptr);
    ~AirportListViewController() override;

    void setDelegate(AirportListViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] sv::SearchBar* searchBar() const { return m_searchBar; }
    [[nodiscard]] const QStringList& sectionIndexTitles() const { return m_sections.indexTitles; }
    [[nodiscard]] const std::vector<std::vector<AirportListEntry>>& sections() const { return m_sections.sections; }
    [[nodiscard]] const std::optional<QString>& currentSearchTerm() const { return m_currentSearchTerm; }

    void performSearch();
    void reloadAirports(const std::optional<QString>& term);

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(sv::TableView& tableView) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void searchBarTextDidChange(sv::SearchBar& bar, const QString& text) override;

    AirportListSections m_sections;
    std::vector<AirportListEntry> m_airports;
    std::optional<QString> m_currentSearchTerm;
    // Owned by the table once it is its header; deleted here only while it is not.
    QPointer<sv::SearchBar> m_searchBar;
    QTimer* m_searchTimer = nullptr;
    AirportListViewDelegate* m_delegate = nullptr;
};
