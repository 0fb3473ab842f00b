#pragma once

#include <TARNUI/TARNBaseTableViewController.h>

#include <QPointer>

class SearchManager;
class SearchResultOptionsDelegate;

// Every stored recent search term, most recent first; a chosen one is handed back to the
// results screen, which searches for it.
class RecentSearchesViewController : public TARNBaseTableViewController {
    Q_OBJECT
public:
    explicit RecentSearchesViewController(QObject* parent = nullptr);

    [[nodiscard]] SearchManager* manager() const;
    void setManager(SearchManager* manager);
    void setDelegate(SearchResultOptionsDelegate* delegate) { m_delegate = delegate; }
    void cancel();

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QPointer<SearchManager> m_manager;
    SearchResultOptionsDelegate* m_delegate = nullptr;
};
