#pragma once

#include <Platform/UI/TableViewController.h>

// Base of the table screens (search results, recent searches, route search, aircraft and
// airport lists, the filter editor and its pickers). It adds nothing to the platform's table
// screen: no popover height, no keyboard hooks and no `visible` flag, unlike the other bases.
class TARNBaseTableViewController : public sv::TableViewController {
    Q_OBJECT
public:
    explicit TARNBaseTableViewController(
        sv::TableView::Style style = sv::TableView::Style::Plain, QObject* parent = nullptr);

protected:
    void viewWillAppear(bool animated) override;
};
