#pragma once

#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

class TARNAlert;

// The user's flight alerts by kind: add one, open one to edit it, delete one by swiping or in
// edit mode. Each time it comes on screen it synchronises with the alert server and shows the
// answer when the merge is announced.
class TARNAlertViewController : public TARNBaseViewController,
                                protected sv::TableViewDataSource,
                                protected sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 35;
    // Alerts of kinds no section names (none the application makes) are listed here, so that
    // they can still be deleted.
    static constexpr int kOtherKindsSection = 5;

    explicit TARNAlertViewController(QObject* parent = nullptr);
    ~TARNAlertViewController() override;

    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    // The section an alert of `kind` is listed in.
    [[nodiscard]] static int sectionForAlertType(qint64 kind);
    [[nodiscard]] const std::vector<std::shared_ptr<TARNAlert>>& alertsInSection(int section) const;

    void refreshTableData();
    void addPress();
    void setEditing(bool editing, bool animated);
    // Deletes the alert of the row: saved first, and only then off the server and the table.
    bool deleteAlertAtIndexPath(const sv::IndexPath& indexPath);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(
        sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

private:
    [[nodiscard]] bool hasOtherKinds() const;

    QPointer<sv::TableView> m_tableView;
    QHash<int, std::vector<std::shared_ptr<TARNAlert>>> m_alerts; // by section
    bool m_anyAlert = false;
    sv::BarButtonItem* m_editButton = nullptr;
};
