#include <Platform/UI/TableViewController.h>

namespace sv {

TableViewController::TableViewController(TableView::Style style, QObject* parent)
    : ViewController(parent)
    , m_style(style)
{
}

TableViewController::~TableViewController()
{
    // The table may outlive this controller for a moment (its view is deleted later by Qt).
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

TableView* TableViewController::tableView()
{
    loadViewIfNeeded();
    return m_tableView;
}

void TableViewController::loadView()
{
    auto* table = new TableView(m_style);
    m_tableView = table;
    setView(table);
    table->setDataSource(this);
    table->setDelegate(this);
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (m_clearsSelectionOnViewWillAppear && m_tableView)
        for (const IndexPath& indexPath : m_tableView->indexPathsForSelectedRows())
            m_tableView->deselectRowAtIndexPath(indexPath, animated);
}

void TableViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}

int TableViewController::tableViewNumberOfRowsInSection(TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 0;
}

TableViewCell* TableViewController::tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    return tableView.dequeueReusableCellWithIdentifierForIndexPath(QString(), indexPath);
}

} // namespace sv
