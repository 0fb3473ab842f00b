#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <ViewControllers/SearchView/HistoricSearchReply.h>
#include <ViewControllers/SearchView/RecentSearchesViewController.h>
#include <ViewControllers/SearchView/RouteSearchViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchCells.h>
#include <ViewControllers/SearchView/SearchManager.h>

#include <Application/TARNNotTrackedAnswer.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kResultCell = QStringLiteral("SearchCell");
const QString kTooltipCell = QStringLiteral("SearchTooltipCell");
const QString kOptionCell = QStringLiteral("SearchOptionCell");
const QString kHeader = QStringLiteral("TableHeaderCell");
constexpr int kRecentRows = 3;

struct SearchOption {
    const char* image;
    const char* text;
};
constexpr SearchOption kSearchOptions[] = {
    { "route-search", "Search by flight route" },
    { "nearby-aircraft", "View nearby aircraft" },
    { "all-aircraft", "View all aircraft" },
};

TARNMapContainerViewController* mapContainer(SearchManager* manager)
{
    return manager ? qobject_cast<TARNMapContainerViewController*>(manager->presenter()) : nullptr;
}

QString logoURL(const QString& airline, const QString& hex)
{
    QString base = sv::ServiceConfiguration::shared().flightStatusURL();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString address = base + QStringLiteral("/v2/getLogo3x.php?airlineCode=")
        + QString::fromLatin1(QUrl::toPercentEncoding(airline)) + QStringLiteral("&requestThumb=1");
    if (!hex.isNull())
        address += QStringLiteral("&hex=") + QString::fromLatin1(QUrl::toPercentEncoding(hex));
    return address;
}

} // namespace

SearchResultsViewController::SearchResultsViewController(SearchManager* manager, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Grouped, parent)
    , m_manager(manager)
    , m_run(new SearchRun(*this, this))
{
    setObjectName(QStringLiteral("searchResults"));
    connect(m_run, &SearchRun::reloadRequested, this, [this] {
        if (isViewLoaded())
            tableView()->reloadData();
    });
}

SearchResultsViewController::~SearchResultsViewController() = default;

SearchManager* SearchResultsViewController::manager() const
{
    return m_manager;
}

void SearchResultsViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new SearchResultCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kResultCell);
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new SearchTooltipCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kTooltipCell);
    table->registerClassForCellReuseIdentifier<SearchCell>(kOptionCell);
    table->registerClassForHeaderFooterViewReuseIdentifier<SearchTableHeaderFooterView>(kHeader);
    table->setRowHeight(sv::TableView::kAutomaticDimension);
    table->setEstimatedRowHeight(44);
    table->setTableFooterView(new QWidget);
}

void SearchResultsViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    // Over the map the list lies on a light, frosted sheet.
    tableView()->setBackgroundColor(QColor(248, 248, 250, 235));
}

sv::OperationQueue* SearchResultsViewController::searchQueue()
{
    return m_manager ? &m_manager->queue() : nullptr;
}

void SearchResultsViewController::setSearchLoading(bool loading)
{
    if (m_manager && m_manager->searchBar())
        m_manager->searchBar()->setLoading(loading);
}

void SearchResultsViewController::performSearch(const std::optional<QString>& term)
{
    m_run->performSearch(term);
}

void SearchResultsViewController::didSelectSearchTerm(const QString& term)
{
    if (m_manager && m_manager->searchBar()) {
        SearchBar* bar = m_manager->searchBar();
        // The term goes in without starting the typing pause: it is searched at once.
        sv::SearchBarDelegate* delegate = bar->delegate();
        bar->setDelegate(nullptr);
        bar->setText(term);
        bar->setDelegate(delegate);
    }
    performSearch(term);
}

void SearchResultsViewController::showRecentSearches()
{
    if (!m_manager)
        return;
    if (m_manager->searchBar())
        m_manager->searchBar()->resignFirstResponder();
    auto* recent = new RecentSearchesViewController;
    recent->setManager(m_manager);
    recent->setDelegate(this);
    auto* navigation = new sv::NavigationController(recent);
    navigation->setModalPresentationStyle(traitCollection().idiom == sv::UserInterfaceIdiom::Pad
            ? sv::ModalPresentationStyle::OverCurrentContext
            : sv::ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
}

int SearchResultsViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return showingResults() ? 1 : 2;
}

int SearchResultsViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    if (showingResults())
        return int(results().items().size());
    if (section == 0) {
        const int count = m_manager ? int(m_manager->recentSearchTerms().size()) : 0;
        return count == 0 ? 1 : std::min(count, kRecentRows);
    }
    return int(std::size(kSearchOptions));
}

QString SearchResultsViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    if (showingResults())
        return sv::localizedString(results().headerTitle().toUtf8().constData());
    if (section == 0)
        return sv::localizedString("Recent searches");
    if (section == 1)
        return sv::localizedString("Advanced searches");
    return QString("");
}

double SearchResultsViewController::tableViewHeightForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 35;
}

QWidget* SearchResultsViewController::tableViewViewForHeaderInSection(sv::TableView& tableView, int section)
{
    auto* header
        = static_cast<SearchTableHeaderFooterView*>(tableView.dequeueReusableHeaderFooterViewWithIdentifier(kHeader));
    if (!header)
        return nullptr;
    header->textLabel()->setText(tableViewTitleForHeaderInSection(tableView, section));
    const bool moreRecent
        = !showingResults() && section == 0 && m_manager && m_manager->recentSearchTerms().size() > kRecentRows;
    if (!moreRecent) {
        header->setAccessoryView(nullptr);
        return header;
    }
    auto* more = new QPushButton(sv::localizedString("View More").toUpper());
    more->setObjectName(QStringLiteral("viewMoreButton"));
    more->setFlat(true);
    QFont font = more->font();
    font.setPointSize(12);
    more->setFont(font);
    more->setStyleSheet(QStringLiteral("QPushButton { color: gray; border: none; text-align: right; }"));
    const QSize text = QFontMetrics(font).size(Qt::TextSingleLine, more->text());
    more->resize(text.width() + 4, text.height());
    QPointer<SearchResultsViewController> weakSelf(this);
    connect(more, &QPushButton::clicked, this, [weakSelf] {
        if (weakSelf)
            weakSelf->showRecentSearches();
    });
    header->setAccessoryView(more);
    return header;
}

sv::TableViewCell* SearchResultsViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    const int row = indexPath.index;
    if (!showingResults()) {
        if (indexPath.section == 0) {
            const QStringList recent = m_manager ? m_manager->recentSearchTerms() : QStringList();
            if (recent.isEmpty()) {
                sv::TableViewCell* tooltip
                    = tableView.dequeueReusableCellWithIdentifierForIndexPath(kTooltipCell, indexPath);
                tooltip->setBackgroundColor(Qt::transparent);
                return tooltip;
            }
            sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kOptionCell, indexPath);
            cell->imageView()->setImage(sv::imageWithRenderingMode(
                sv::imageNamed(QStringLiteral("search")), sv::ImageRenderingMode::AlwaysTemplate));
            cell->textLabel()->setText(row < recent.size() ? recent.at(row) : QString());
            cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
            return cell;
        }
        sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kOptionCell, indexPath);
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
        if (row >= 0 && row < int(std::size(kSearchOptions))) {
            cell->imageView()->setImage(
                sv::imageWithRenderingMode(sv::imageNamed(QString::fromLatin1(kSearchOptions[row].image)),
                    sv::ImageRenderingMode::AlwaysTemplate));
            cell->textLabel()->setText(sv::localizedString(kSearchOptions[row].text));
        }
        return cell;
    }

    auto* cell = static_cast<SearchResultCell*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kResultCell, indexPath));
    const auto& items = results().items();
    if (row < 0 || row >= int(items.size()))
        return cell;
    const SearchResult& result = items[std::size_t(row)];
    cell->titleLabel()->setAttributedText(attributedText(result.title, result.titleStyling(), result.highlightColor));
    cell->subtitleLabel()->setAttributedText(
        attributedText(result.description, result.descriptionStyling(), result.highlightColor));
    cell->setBackgroundColor(Qt::transparent);
    cell->leftImageView()->setImage(QImage());
    if (const auto* aircraft = result.aircraft()) {
        if (!(*aircraft)->airlineICAO.isEmpty())
            setImageWithURL(cell->leftImageView(), logoURL((*aircraft)->airlineICAO, (*aircraft)->adshex));
        cell->circularCodeView()->hide();
    } else if (const auto* airport = result.airport()) {
        cell->circularCodeView()->setText(!(*airport)->iata.isEmpty() ? (*airport)->iata : (*airport)->icao);
        cell->circularCodeView()->show();
    } else if (const sv::Placemark* place = result.placemark()) {
        cell->circularCodeView()->setText(
            !place->ISOcountryCode.isEmpty() ? place->ISOcountryCode : place->subAdministrativeArea);
        cell->circularCodeView()->show();
    } else if (const HistoricRecord* record = result.historicRecord()) {
        if (record->contains(QStringLiteral("carrier")))
            setImageWithURL(cell->leftImageView(), logoURL(record->value(QStringLiteral("carrier")), QString()));
        cell->rightImageView()->show();
        cell->setTrailingLayoutConstraints(20);
    }
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

bool SearchResultsViewController::tableViewShouldHighlightRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (showingResults() || indexPath.section != 0)
        return true;
    return m_manager && !m_manager->recentSearchTerms().isEmpty();
}

void SearchResultsViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const int row = indexPath.index;
    if (!showingResults()) {
        if (indexPath.section == 0) {
            const QStringList recent = m_manager ? m_manager->recentSearchTerms() : QStringList();
            if (row >= 0 && row < recent.size())
                didSelectSearchTerm(recent.at(row));
        } else if (indexPath.section == 1) {
            if (row == 0)
                openRouteSearch();
            else if (row == 1 || row == 2)
                openAircraftList(row - 1);
        }
        return;
    }
    const auto& items = results().items();
    if (row < 0 || row >= int(items.size()))
        return;
    if (currentSearchTerm() && m_manager)
        m_manager->addRecentSearch(*currentSearchTerm());
    selectResult(items[std::size_t(row)]);
}

void SearchResultsViewController::closeSearchThen(std::function<void()> then)
{
    if (m_manager)
        m_manager->closeSearch(std::move(then));
}

void SearchResultsViewController::selectResult(const SearchResult& result)
{
    QPointer<TARNMapContainerViewController> container = mapContainer(m_manager);
    if (const auto* aircraft = result.aircraft()) {
        std::shared_ptr<TARNPlane> plane = (*aircraft)->plane;
        closeSearchThen([container, plane] {
            if (container && container->mapVC() && plane)
                container->mapVC()->selectAnnotation(plane, float(kMapZoomLevel), true);
        });
    } else if (const auto* airport = result.airport()) {
        const SearchAirportRecordPtr record = *airport;
        closeSearchThen([container, record] {
            if (!container || !container->mapVC())
                return;
            if (record->visible && record->airport)
                container->mapVC()->selectAnnotation(record->airport, float(kMapZoomLevel), true);
            else
                container->mapVC()->setCenterCoordinate(record->coordinate, float(kMapZoomLevel), false);
        });
    } else if (const sv::Placemark* place = result.placemark()) {
        const std::optional<sv::Coordinate2D> location = place->location;
        closeSearchThen([container, location] {
            if (container && container->mapVC() && location)
                container->mapVC()->setCenterCoordinate(*location, float(kMapZoomLevel), false);
        });
    } else if (const HistoricRecord* record = result.historicRecord()) {
        showHistoricActions(*record, result.hiddenByFilters);
    }
}

void SearchResultsViewController::showHistoricActions(const HistoricRecord& record, bool hiddenByFilters)
{
    const bool aircraft = record.contains(QStringLiteral("adshex"));
    const QStringList flight { record.value(QStringLiteral("flightNo")), record.value(QStringLiteral("depApt")),
        record.value(QStringLiteral("arrApt")) };
    // A flight the filters hide is tracked: saying it is not would send the user looking for a
    // fault that is not there.
    QString title;
    QString message;
    if (hiddenByFilters) {
        title = sv::localizedString("Hidden by filters");
        message = aircraft
            ? sv::localizedString("This aircraft is tracked but hidden by your active filters.")
            : sv::stringWithFormat(
                sv::localizedString("Flight %@ from %@ to %@ is tracked but hidden by your active filters."), flight);
    } else {
        title = sv::localizedString("Not currently tracked");
        message = aircraft
            ? sv::localizedString("This flight is out of range or not currently tracked.")
            : sv::stringWithFormat(
                sv::localizedString("Flight %@ from %@ to %@ is out of range or not currently tracked."), flight);
    }
    TARNNotTrackedAnswer sheet { .title = title,
        .message = message,
        .style = sv::AlertController::Style::ActionSheet,
        .objectName = hiddenByFilters ? QStringLiteral("hiddenByFiltersSheet") : QStringLiteral("notTrackedSheet") };
    QPointer<SearchManager> manager = m_manager;
    QPointer<TARNMapContainerViewController> container = mapContainer(m_manager);
    sheet.continueAction = [manager] {
        if (manager)
            manager->focusSearchBar();
    };
    if (!aircraft) {
        const QString flightNo = record.value(QStringLiteral("flightNo"));
        sheet.createAlert = [container, flightNo] {
            if (container)
                container->createOneShotAlert(flightNo);
        };
        sheet.playback = [manager, container, flightNo] {
            if (manager)
                manager->closeSearch([container, flightNo] {
                    if (container)
                        container->showPreviousFlightsForFlightNo(flightNo);
                });
        };
    } else {
        const QString adshex = record.value(QStringLiteral("adshex"));
        sheet.flightHistory = [manager, container, adshex] {
            if (manager)
                manager->closeSearch([container, adshex] {
                    if (container)
                        container->showPlaneHistoryForADSHEX(adshex);
                });
        };
    }
    // The help page, about flights that are not tracked, is offered only for a record whose
    // values can make its address and that is not merely hidden.
    if (const std::optional<QUrl> page = hiddenByFilters ? std::nullopt : HistoricSearchReply::notFoundFAQURL(record)) {
        sheet.faq = [manager, container, url = *page] {
            if (manager)
                manager->closeSearch([container, url] {
                    if (container)
                        container->showURLFromAPNS(url);
                });
        };
    }
    if (m_manager && m_manager->searchBar())
        m_manager->searchBar()->resignFirstResponder();
    presentViewController(sheet.make(), true);
}

void SearchResultsViewController::openRouteSearch()
{
    auto* route = new RouteSearchViewController;
    route->setDelegate(this);
    auto* navigation = new sv::NavigationController(route);
    if (m_manager && m_manager->searchBar())
        m_manager->searchBar()->resignFirstResponder();
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

void SearchResultsViewController::openAircraftList(int type)
{
    QPointer<TARNMapContainerViewController> container = mapContainer(m_manager);
    QPointer<SearchManager> manager = m_manager;
    closeSearchThen([container, manager, type] {
        if (!container)
            return;
        if (manager && manager->searchBar())
            manager->searchBar()->resignFirstResponder();
        auto* list = new AircraftListViewController(AircraftListType(type));
        auto* navigation = new TARNNavigationController(list);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        container->presentViewController(navigation, true);
    });
}
