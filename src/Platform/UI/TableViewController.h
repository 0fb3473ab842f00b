#pragma once

#include <Platform/UI/TableView.h>
#include <Platform/UI/ViewController.h>

namespace sv {

// A screen that is one table: it makes the table as its view and serves as the table's data
// source and delegate. Subclasses answer the rows; the controller clears the selection when
// the screen comes back and carries its editing state to the table.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain, QObject* parent = nullptr);
    ~TableViewController() override;

    // The table, made with the view.
    [[nodiscard]] TableView* tableView();
    [[nodiscard]] TableView::Style tableViewStyle() const { return m_style; }
    // True (the default): rows selected when the screen went away are deselected as it returns.
    [[nodiscard]] bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

    void setEditing(bool editing, bool animated) override;

    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    TableView::Style m_style;
    QPointer<TableView> m_tableView;
    bool m_clearsSelectionOnViewWillAppear = true;
};

} // namespace sv
