#include <TARNUI/TARNBaseTableViewController.h>

TARNBaseTableViewController::TARNBaseTableViewController(sv::TableView::Style style, QObject* parent)
    : sv::TableViewController(style, parent)
{
}

void TARNBaseTableViewController::viewWillAppear(bool animated)
{
    sv::TableViewController::viewWillAppear(animated);
}
