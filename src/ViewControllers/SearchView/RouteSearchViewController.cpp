#include <ViewControllers/SearchView/RouteSearchViewController.h>

#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <ViewControllers/ListView/AirportCell.h>

#include <QLabel>

namespace {
const QString kRouteCell = QStringLiteral("RouteCell");
const QString kAirportCell = QStringLiteral("AirportCell");
} // namespace

RouteSearchViewController::RouteSearchViewController(QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Grouped, parent)
{
    setObjectName(QStringLiteral("routeSearch"));
    setTitle(sv::localizedString("Route Search"));
    navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Cancel"), sv::BarButtonItem::Style::Plain, [this] { cancel(); }, this));
    m_doneBarButtonItem = new sv::BarButtonItem(
        sv::localizedString("Search"), sv::BarButtonItem::Style::Done, [this] { search(); }, this);
    m_doneBarButtonItem->setEnabled(false);
    navigationItem()->setRightBarButtonItem(m_doneBarButtonItem);
}

void RouteSearchViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    tableView()->registerClassForCellReuseIdentifier<sv::TableViewCell>(kRouteCell);
    tableView()->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new AirportCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kAirportCell);
}

void RouteSearchViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    tableView()->setTableFooterView(new QWidget);
}

QString RouteSearchViewController::routeTerm(
    const std::optional<AirportListEntry>& departure, const std::optional<AirportListEntry>& arrival)
{
    QString term;
    if (departure && !departure->iata.isEmpty())
        term = departure->iata + QLatin1Char('-');
    if (arrival && !arrival->iata.isEmpty()) {
        if (term.isEmpty())
            term = QStringLiteral("-");
        term += arrival->iata;
    }
    return term;
}

void RouteSearchViewController::search()
{
    if (!m_departureAirport && !m_arrivalAirport)
        return;
    const QString term = routeTerm(m_departureAirport, m_arrivalAirport);
    SearchResultOptionsDelegate* delegate = m_delegate;
    sv::ViewController* screen
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    screen->dismissViewController(true);
    if (delegate)
        delegate->didSelectSearchTerm(term);
}

void RouteSearchViewController::cancel()
{
    sv::ViewController* screen
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    sv::ViewController* presenter = screen->presentingViewController();
    auto* results = qobject_cast<SearchResultsViewController*>(presenter);
    QPointer<SearchManager> manager = results ? results->manager() : nullptr;
    screen->dismissViewController(true, [manager] {
        if (manager)
            manager->focusSearchBar();
    });
}

void RouteSearchViewController::didSelectAirport(const AirportListEntry& airport)
{
    (m_selecting == 0 ? m_departureAirport : m_arrivalAirport) = airport;
    m_doneBarButtonItem->setEnabled(m_departureAirport || m_arrivalAirport);
    if (isViewLoaded())
        tableView()->reloadData();
}

int RouteSearchViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return 2;
}

int RouteSearchViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 1;
}

QString RouteSearchViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? sv::localizedString("Departing from") : sv::localizedString("Arriving at");
}

sv::TableViewCell* RouteSearchViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    const std::optional<AirportListEntry>& airport = indexPath.section == 0 ? m_departureAirport : m_arrivalAirport;
    if (!airport) {
        sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kRouteCell, indexPath);
        cell->textLabel()->setText(sv::localizedString("Select an airport"));
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
    auto* cell
        = static_cast<AirportCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kAirportCell, indexPath));
    cell->fill(AirportListModel::rowTexts(*airport));
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void RouteSearchViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    m_selecting = indexPath.section;
    auto* list = new AirportListViewController;
    list->setDelegate(this);
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(list, true);
    else
        delete list;
}
