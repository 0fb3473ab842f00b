#pragma once

#include <Platform/Store/StoreTypes.h>
#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class TARNFilter;
class TARNFilterDataManager;
class TARNCheckCellSubtitle;
class ToggleButton;

namespace sv {
class Button;
}

// The user's filters, each with its toggle and the number of live aircraft it matches. The
// user switches filters on and off, opens one in the editor, adds, reorders and deletes;
// every change is stored at once and reaches the map through the filter engine.
class FilterViewController : public TARNBaseViewController,
                             public sv::TableViewDataSource,
                             public sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 54;

    // `engine` null: the application's filter engine.
    explicit FilterViewController(TARNFilterDataManager* engine = nullptr, QObject* parent = nullptr);
    ~FilterViewController() override;

    [[nodiscard]] const std::vector<std::shared_ptr<TARNFilter>>& filters() const { return m_filters; }
    [[nodiscard]] sv::TableView* tableView() const;
    [[nodiscard]] QWidget* introductoryView() const;
    [[nodiscard]] QLabel* introductoryLabel() const;
    [[nodiscard]] sv::Button* addButton() const;

    void reloadFilters();
    void updateIntroduction();
    // Tells the map screen and the screens listing aircraft that the filters changed.
    void refreshMap();
    void add();
    void togglePress(ToggleButton* toggle);
    void setEditing(bool editing, bool animated) override;
    // A filter's count has arrived for the row `cell` showed when it was asked for; written
    // only while the cell still shows that filter.
    void countDidArrive(TARNCheckCellSubtitle* cell, const sv::ObjectID& filter, int count);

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

    // What the filter list does to the map screen after a change: by default nothing (the
    // application sets the map container's refresh).
    using MapRefresher = std::function<void()>;
    static void setMapRefresher(MapRefresher refresher);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    [[nodiscard]] TARNFilterDataManager& engine() const;
    // A save the store refused: the screen goes back to what the store holds.
    void restoreFromStore();

    TARNFilterDataManager* m_engine = nullptr;
    std::vector<std::shared_ptr<TARNFilter>> m_filters;
    QPointer<sv::TableView> m_tableView;
    QPointer<QWidget> m_introductoryView;
    QPointer<QLabel> m_introductoryLabel;
    QPointer<sv::Button> m_addButton;
};
