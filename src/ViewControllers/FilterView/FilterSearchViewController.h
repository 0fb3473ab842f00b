#pragma once

#include <ViewControllers/FilterView/FilterSearchReply.h>

#include <Platform/UI/SearchBar.h>
#include <Platform/UI/WeakDelegate.h>
#include <TARNUI/TARNBaseTableViewController.h>

#include <optional>
#include <vector>

class NetworkResponse;
class QTimer;

class FilterSearchViewDelegate {
public:
    virtual ~FilterSearchViewDelegate() = default;
    virtual void didSelectSearchTerm(
        const QString& value, const std::optional<QString>& prettyValue, FilterSearchType type)
        = 0;
};

// Finds airline or aircraft-type terms for the filter editor: half a second after the last
// keystroke it asks the web API ("filterSearch") and lists what matches; the user takes one
// of them, or the typed text itself as a custom term, and the screen leaves its stack.
class FilterSearchViewController : public TARNBaseTableViewController, private sv::SearchBarDelegate {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMilliseconds = 500;
    static constexpr int kFooterHeight = 50;

    FilterSearchViewController(FilterSearchType type, const QString& placeholder, QObject* parent = nullptr);
    ~FilterSearchViewController() override;

    [[nodiscard]] FilterSearchType type() const { return m_type; }
    [[nodiscard]] FilterSearchViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(FilterSearchViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] sv::SearchBar* searchBar() const { return m_searchBar; }
    [[nodiscard]] const std::vector<FilterSearchResult>& results() const { return m_results; }
    [[nodiscard]] const std::optional<QString>& previousSearchString() const { return m_previousSearchString; }
    // The bar holds text that is not only spaces and tabs.
    [[nodiscard]] bool hasSearchText() const;

    // Fired by the search timer.
    void performSearch();

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    QWidget* tableViewViewForFooterInSection(sv::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(sv::TableView& tableView, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void searchBarTextDidChange(sv::SearchBar& bar, const QString& text) override;
    // Puts a list in place on the main queue, unless the text it was found for is no longer
    // the bar's (a newer search is on its way).
    void reloadResults(const std::optional<QString>& term, std::vector<FilterSearchResult> list);
    [[nodiscard]] bool isResultsSection(int section) const { return section == 0 && !m_results.empty(); }
    [[nodiscard]] QString currentText() const;

    FilterSearchType m_type;
    sv::WeakDelegate<FilterSearchViewDelegate> m_delegate;
    sv::SearchBar* m_searchBar = nullptr;
    QTimer* m_searchTimer = nullptr;
    std::vector<FilterSearchResult> m_results;
    std::optional<QString> m_searchBarPlaceholder;
    std::optional<QString> m_previousSearchString;
};
