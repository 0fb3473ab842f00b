#pragma once

#include <ViewControllers/SearchView/SearchRun.h>

#include <TARNUI/TARNBaseTableViewController.h>

#include <QPointer>

class SearchManager;

// Hands a chosen term (a recent search, a route) to the results screen, which puts it into the
// search field and searches for it at once.
class SearchResultOptionsDelegate {
public:
    virtual ~SearchResultOptionsDelegate() = default;
    virtual void didSelectSearchTerm(const QString& term) = 0;
};

// The results screen of an open search. Without a term of two characters it shows the start
// page (the three newest recent searches and the advanced searches); with one, the merged
// results of its search run. A chosen result is stored among the recent searches, the search
// closes, and the result is shown on the map.
class SearchResultsViewController : public TARNBaseTableViewController,
                                    public SearchResultOptionsDelegate,
                                    private SearchRunHost {
    Q_OBJECT
public:
    static constexpr double kMapZoomLevel = 8;

    explicit SearchResultsViewController(SearchManager* manager, QObject* parent = nullptr);
    ~SearchResultsViewController() override;

    [[nodiscard]] SearchManager* manager() const;
    [[nodiscard]] SearchRun& run() { return *m_run; }
    [[nodiscard]] const SearchResultSet& results() const { return m_run->results(); }
    [[nodiscard]] bool showingResults() const { return m_run->showingResults(); }
    [[nodiscard]] const std::optional<QString>& currentSearchTerm() const { return m_run->currentSearchTerm(); }

    void performSearch(const std::optional<QString>& term);
    void updateSearchStatus(bool force) { m_run->updateSearchStatus(force); }
    void didSelectSearchTerm(const QString& term) override;
    void showRecentSearches();

    // Table.
    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    QWidget* tableViewViewForHeaderInSection(sv::TableView& tableView, int section) override;
    bool tableViewShouldHighlightRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    sv::OperationQueue* searchQueue() override;
    void setSearchLoading(bool loading) override;

    void selectResult(const SearchResult& result);
    // The sheet of a historic row: not tracked now, or tracked but hidden by the filters.
    void showHistoricActions(const HistoricRecord& record, bool hiddenByFilters);
    void openRouteSearch();
    void openAircraftList(int type);
    // Closes the search, then runs `then` (which holds what it needs, not this screen).
    void closeSearchThen(std::function<void()> then);

    QPointer<SearchManager> m_manager;
    SearchRun* m_run = nullptr;
};
