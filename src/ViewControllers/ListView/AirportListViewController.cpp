#include <ViewControllers/ListView/AirportListViewController.h>

#include <ViewControllers/ListView/AirportCell.h>

#include <Platform/Foundation/LocalizedIndexedCollation.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

#include <QTimer>

namespace {
const QString kAirportCell = QStringLiteral("AirportCell");
}

AirportListViewController::AirportListViewController(QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Grouped, parent)
    , m_searchBar(new sv::SearchBar)
    , m_searchTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("airportList"));
    setTitle(sv::localizedString("Airport List"));
    m_searchBar->setObjectName(QStringLiteral("airportSearchBar"));
    m_searchBar->setPlaceholder(sv::localizedString("Search airports"));
    m_searchBar->setDelegate(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMilliseconds);
    connect(m_searchTimer, &QTimer::timeout, this, &AirportListViewController::performSearch);
    // The map's airports are read once; a search filters this copy.
    m_airports = AirportListModel::fetchAirports();
    reloadAirports(std::nullopt);
}

AirportListViewController::~AirportListViewController()
{
    if (m_searchBar && !m_searchBar->parent())
        delete m_searchBar;
}

void AirportListViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new AirportCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kAirportCell);
    m_searchBar->resize(320, m_searchBar->sizeHint().height());
    m_searchBar->setSearchBarStyle(sv::SearchBar::Style::Minimal);
    table->setTableHeaderView(m_searchBar);
    table->setTableFooterView(new QWidget);
    table->setRowHeight(sv::TableView::kAutomaticDimension);
    table->setEstimatedRowHeight(52);
}

void AirportListViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    m_searchBar->becomeFirstResponder();
}

void AirportListViewController::searchBarTextDidChange(sv::SearchBar& bar, const QString& text)
{
    Q_UNUSED(bar);
    Q_UNUSED(text);
    m_searchTimer->start();
}

void AirportListViewController::performSearch()
{
    const QString text = m_searchBar->text();
    reloadAirports(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void AirportListViewController::reloadAirports(const std::optional<QString>& term)
{
    m_currentSearchTerm = term;
    m_sections = AirportListModel::sections(m_airports, term, sv::LocalizedIndexedCollation::currentCollation());
    if (isViewLoaded()) {
        tableView()->reloadData();
        tableView()->reloadSectionIndexTitles();
    }
}

int AirportListViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return int(m_sections.indexTitles.size());
}

int AirportListViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return section >= 0 && section < int(m_sections.sections.size())
        ? int(m_sections.sections[std::size_t(section)].size())
        : 0;
}

QString AirportListViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return section >= 0 && section < m_sections.indexTitles.size() ? m_sections.indexTitles.at(section) : QString();
}

double AirportListViewController::tableViewHeightForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 30;
}

QStringList AirportListViewController::sectionIndexTitlesForTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return m_currentSearchTerm ? QStringList() : m_sections.indexTitles;
}

sv::TableViewCell* AirportListViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell
        = static_cast<AirportCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kAirportCell, indexPath));
    if (indexPath.section < int(m_sections.sections.size())) {
        const auto& section = m_sections.sections[std::size_t(indexPath.section)];
        if (indexPath.index < int(section.size()))
            cell->fill(AirportListModel::rowTexts(section[std::size_t(indexPath.index)]));
    }
    return cell;
}

void AirportListViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (indexPath.section >= int(m_sections.sections.size()))
        return;
    const auto& section = m_sections.sections[std::size_t(indexPath.section)];
    if (indexPath.index >= int(section.size()))
        return;
    const AirportListEntry airport = section[std::size_t(indexPath.index)];
    if (m_delegate)
        m_delegate->didSelectAirport(airport);
    if (sv::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
