#include <ViewControllers/ListView/AircraftListViewController.h>

#include <ViewControllers/ListView/AirportCell.h>

#include <Application/TARNSettingsManager.h>
#include <DataManagers/LocationManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/LocalizedIndexedCollation.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <TARNUI/UIImageViewAligned.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>

namespace {
const QString kCell = QStringLiteral("AircraftListViewCell");
constexpr float kSelectionZoomLevel = 8.0f;
} // namespace

AircraftListViewController::AircraftListViewController(AircraftListType type, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Grouped, parent)
    , m_segmentedControl(
          new sv::SegmentedControl({ sv::localizedString("Nearby Aircraft"), sv::localizedString("All Aircraft") }))
    , m_type(type)
{
    setObjectName(QStringLiteral("aircraftList"));
    m_segmentedControl->setObjectName(QStringLiteral("aircraftListType"));
    m_segmentedControl->setSelectedSegmentIndex(int(type));
    m_segmentedControl->addTarget(this, sv::ControlEvent::ValueChanged, [this](sv::Control*) { reloadData(); });
    navigationItem()->setTitleView(m_segmentedControl);
    m_sortItem = new sv::BarButtonItem(
        sv::localizedString("Sort"), sv::BarButtonItem::Style::Plain, [this] { showSortOptions(); }, this);
    navigationItem()->setRightBarButtonItem(m_sortItem);
    QPointer<AircraftListViewController> weakSelf(this);
    m_liveDataObserver = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr, &sv::DispatchQueue::main(),
        [weakSelf](const sv::Notification&) {
            // Only an empty list follows the live data; a filled one keeps its order until reloaded.
            if (weakSelf && weakSelf->m_allAircraft.empty() && !weakSelf->m_loading)
                weakSelf->reloadData();
        });
}

AircraftListViewController::~AircraftListViewController()
{
    delete m_segmentedControl.data();
}

void AircraftListViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    tableView()->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new AircraftListViewCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kCell);
    tableView()->setRowHeight(sv::TableView::kAutomaticDimension);
    tableView()->setEstimatedRowHeight(80);
}

void AircraftListViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    sv::NavigationController* navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2)
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { close(); }, this));
    reloadData();
}

void AircraftListViewController::viewWillDisappear(bool animated)
{
    TARNBaseTableViewController::viewWillDisappear(animated);
    m_liveDataObserver.reset();
}

void AircraftListViewController::close()
{
    sv::ViewController* screen
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    screen->dismissViewController(true);
}

void AircraftListViewController::reloadData()
{
    if (isViewLoaded())
        showLoadingSpinner(tableView(), true);
    m_loading = true;
    m_type = AircraftListType(std::max(0, m_segmentedControl->selectedSegmentIndex()));
    m_allAircraft.clear();
    m_nearbyAircraft.clear();
    m_sections = {};
    if (isViewLoaded())
        tableView()->reloadData();

    // Each load is numbered; only the latest one is shown, whichever ends first.
    const quint64 generation = ++m_generation;
    const std::optional<QString> sortKey = m_sortKey;
    const AircraftListSortDirection direction = m_sortDirection;
    const AircraftListType type = m_type;
    QPointer<AircraftListViewController> weakSelf(this);
    sv::DispatchQueue::global().async([weakSelf, generation, sortKey, direction, type] {
        std::vector<AircraftListEntry> all = AircraftListModel::fetchFilteredAircraft();
        AircraftListModel::sortAircraft(all, sortKey, direction);
        AircraftListSections sections;
        if (type == AircraftListType::all)
            sections = AircraftListModel::sections(all, sv::LocalizedIndexedCollation::currentCollation());
        sv::DispatchQueue::main().async(
            [weakSelf, generation, all = std::move(all), sections = std::move(sections)]() mutable {
                if (weakSelf)
                    weakSelf->publish(generation, std::move(all), std::move(sections));
            });
    });
}

void AircraftListViewController::publish(
    quint64 generation, std::vector<AircraftListEntry> all, AircraftListSections sections)
{
    if (generation != m_generation)
        return;
    m_allAircraft = std::move(all);
    m_sections = std::move(sections);
    if (m_type != AircraftListType::nearby) {
        finishLoad();
        return;
    }
    const auto fetcher = TARNMapContainerViewController::locationFetcher();
    if (!fetcher) {
        filterNearbyAircraft(generation, std::nullopt, sv::localizedString("Unable to determine location"));
        return;
    }
    QPointer<AircraftListViewController> weakSelf(this);
    fetcher([weakSelf, generation](std::optional<sv::Coordinate2D> location, const QString& error) {
        if (weakSelf)
            weakSelf->filterNearbyAircraft(generation, location, error);
    });
}

void AircraftListViewController::filterNearbyAircraft(
    quint64 generation, std::optional<sv::Coordinate2D> location, const QString& error)
{
    if (generation != m_generation)
        return;
    if (!location || !error.isEmpty()) {
        m_nearbyAircraft.clear();
        finishLoad();
        // The location's own alert, whose "Open Settings" its message points at.
        LocationManager::showErrorFromViewController(this);
        return;
    }
    const double range = double(TARNSettingsManager::sharedInstance().arRange());
    m_nearbyAircraft = AircraftListModel::nearbyAircraft(m_allAircraft, *location, range, !m_sortKey);
    finishLoad();
}

void AircraftListViewController::finishLoad()
{
    m_loading = false;
    if (isViewLoaded()) {
        hideLoadingSpinner(tableView(), true);
        tableView()->reloadData();
        tableView()->reloadSectionIndexTitles();
    }
    emit loaded();
}

void AircraftListViewController::showSortOptions()
{
    auto* sheet = new sv::AlertController(sv::localizedString("Sort by"),
        sv::localizedString("Choose criteria to sort by"), sv::AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("sortSheet"));
    sheet->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    QPointer<AircraftListViewController> weakSelf(this);
    for (const auto& criterion : AircraftListModel::kSortCriteria) {
        const QString key = QString::fromLatin1(criterion.key);
        sheet->addAction(
            { QString::fromLatin1(criterion.title), sv::AlertController::ActionStyle::Default, [weakSelf, key] {
                 if (!weakSelf)
                     return;
                 weakSelf->m_sortKey = key;
                 // Shown once this sheet has gone.
                 sv::DispatchQueue::main().async([weakSelf] {
                     if (weakSelf)
                         weakSelf->showSortDirectionOptions();
                 });
             } });
    }
    if (m_sortKey) {
        sheet->addAction(
            { sv::localizedString("Reset sort"), sv::AlertController::ActionStyle::Destructive, [weakSelf] {
                 if (!weakSelf)
                     return;
                 weakSelf->m_sortKey.reset();
                 weakSelf->reloadData();
             } });
    }
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(m_sortItem);
    presentViewController(sheet, true);
}

void AircraftListViewController::showSortDirectionOptions()
{
    auto* sheet = new sv::AlertController(sv::localizedString("Sort direction"),
        sv::localizedString("Choose a direction to sort by"), sv::AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("sortDirectionSheet"));
    QPointer<AircraftListViewController> weakSelf(this);
    sheet->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, [weakSelf] {
                          if (!weakSelf)
                              return;
                          weakSelf->m_sortKey.reset();
                          weakSelf->reloadData();
                      } });
    sheet->addAction({ sv::localizedString("Ascending order "), sv::AlertController::ActionStyle::Default, [weakSelf] {
                          if (!weakSelf)
                              return;
                          weakSelf->m_sortDirection = AircraftListSortDirection::ascending;
                          weakSelf->reloadData();
                      } });
    sheet->addAction({ sv::localizedString("Descending order"), sv::AlertController::ActionStyle::Default, [weakSelf] {
                          if (!weakSelf)
                              return;
                          weakSelf->m_sortDirection = AircraftListSortDirection::descending;
                          weakSelf->reloadData();
                      } });
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(m_sortItem);
    presentViewController(sheet, true);
}

const AircraftListEntry* AircraftListViewController::aircraftAtIndexPath(const sv::IndexPath& indexPath) const
{
    const int row = indexPath.index;
    const std::vector<AircraftListEntry>* list = nullptr;
    if (m_type == AircraftListType::nearby)
        list = &m_nearbyAircraft;
    else if (m_sortKey)
        list = &m_allAircraft;
    else if (indexPath.section >= 0 && indexPath.section < int(m_sections.sections.size()))
        list = &m_sections.sections[std::size_t(indexPath.section)];
    if (!list || row < 0 || row >= int(list->size()))
        return nullptr;
    return &(*list)[std::size_t(row)];
}

int AircraftListViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    if (m_type == AircraftListType::all && !m_sortKey)
        return int(m_sections.indexTitles.size());
    return 1;
}

int AircraftListViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    if (m_type == AircraftListType::nearby)
        return int(m_nearbyAircraft.size());
    if (m_sortKey)
        return int(m_allAircraft.size());
    return section >= 0 && section < int(m_sections.sections.size())
        ? int(m_sections.sections[std::size_t(section)].size())
        : 0;
}

QString AircraftListViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return AircraftListModel::headerTitle(m_type, m_sortKey, m_sections.indexTitles, section);
}

QStringList AircraftListViewController::sectionIndexTitlesForTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return m_type == AircraftListType::all && !m_sortKey ? m_sections.indexTitles : QStringList();
}

sv::TableViewCell* AircraftListViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell
        = static_cast<AircraftListViewCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kCell, indexPath));
    cell->leftImageView()->setAlignment(UIImageViewAlignment {});
    const AircraftListEntry* entry = aircraftAtIndexPath(indexPath);
    if (!entry)
        return cell;
    // The row shows the aircraft as it is now, copied under the collection's guard.
    const AircraftListRowTexts texts = AircraftListModel::rowTexts(AircraftListEntry::of(entry->plane));
    cell->row1Label()->setText(texts.row1);
    cell->row2Label()->setText(texts.row2);
    cell->row3Label()->setText(texts.row3);
    cell->row4Label()->setText(texts.row4);
    if (!texts.logoURL.isEmpty())
        setImageWithURL(cell->leftImageView(), texts.logoURL);
    return cell;
}

void AircraftListViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    const AircraftListEntry* entry = aircraftAtIndexPath(indexPath);
    if (!entry)
        return;
    std::shared_ptr<TARNPlane> plane = AircraftListModel::markerToSelect(*entry);
    sv::ViewController* screen
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    QPointer<TARNMapContainerViewController> container
        = dynamic_cast<TARNMapContainerViewController*>(TARNMapScreenServices::shared());
    screen->dismissViewController(true, [container, plane] {
        if (container && container->mapVC() && plane)
            container->mapVC()->selectAnnotation(plane, kSelectionZoomLevel, true);
    });
}
