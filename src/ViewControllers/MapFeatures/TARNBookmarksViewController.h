#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <Platform/UI/TableView.h>
#include <ViewControllers/MapView/Data/TARNBookmarkList.h>

#include <memory>
#include <optional>

namespace sv {
class Button;
}

// "Bookmarks": "Current Location" and the user's bookmarked regions. A row's toggle makes it the
// home region the map opens on; choosing a row shows its region on the map; while editing, rows
// move, are deleted, or open in the bookmark screen; "Add Bookmark" keeps the map's region.
class TARNBookmarksViewController : public TARNBaseViewController,
                                    public sv::TableViewDataSource,
                                    public sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 54;

    explicit TARNBookmarksViewController(QObject* parent = nullptr);
    ~TARNBookmarksViewController() override;

    [[nodiscard]] TARNBookmarkList& bookmarkList() { return *m_list; }
    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] sv::Button* addButton() const { return m_addButton; }
    [[nodiscard]] std::optional<sv::IndexPath> currentlySelectedHome() const { return m_currentlySelectedHome; }

    void fetchBookmarks();
    void addPress();
    void togglePress(int row);
    void setEditing(bool editing, bool animated) override;

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPathToIndexPath(
        sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& to) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    sv::TableViewCell::EditingStyle tableViewEditingStyleForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    sv::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& proposed) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showRegion(const sv::CoordinateRegion& region);
    void pushBookmarkScreen(const TARNBookmarkList::BookmarkPtr& bookmark);
    void reportFailure(const QString& title, const sv::StoreError& error);

    std::unique_ptr<TARNBookmarkList> m_list;
    sv::TableView* m_tableView = nullptr;
    sv::Button* m_addButton = nullptr;
    std::optional<sv::IndexPath> m_currentlySelectedHome;
};
