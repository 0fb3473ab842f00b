#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>

#include <ViewControllers/MapFeatures/TARNHistoricFlightCell.h>
#include <ViewControllers/MapFeatures/TARNHistoryDetailViewController.h>
#include <ViewControllers/MapFeatures/TARNMapFeatureSupport.h>

#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Foundation/DateFormatStyle.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/Data/TARNFreshRequest.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kPreviousFlightsCell = QStringLiteral("TARNPreviousFlightsTableViewCell");
const QString kHistoryCell = QStringLiteral("HistoryCell");

QString text(const QVariant& value)
{
    return TARNHistoricFlight::isPresent(value) ? sv::stringValue(value) : QString();
}

// The service's number of a flight, where the list gives one it could use: a replay's rows
// carry it as a whole number above 0.
std::optional<int64_t> flightIdOf(const TARNHistoricFlight& flight)
{
    bool whole = false;
    const qint64 id = text(flight.flightID).trimmed().toLongLong(&whole);
    return whole && id > 0 ? std::optional<int64_t>(id) : std::nullopt;
}

} // namespace

void startPlaybackOfHistoricFlight(const TARNHistoricFlight& flight, const QDateTime& start)
{
    // The replay selects the aircraft that flew the flight chosen: another aircraft may carry
    // the same number at that moment. The flight number serves, on the flight's route where the
    // list gives one, only when the list names no aircraft.
    const TARNAircraftToSelect aircraft { .adshex = text(flight.adshex).trimmed(),
        .flightId = flightIdOf(flight),
        .registration = text(flight.reg).trimmed(),
        .designator = flight.designator(),
        .route = text(flight.route).trimmed() };
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    if (aircraft.identifiesAnAircraft())
        planes.setAircraftToSelect(aircraft, true);
    else
        planes.setPlaneFltNoToSelect(aircraft.designator, true);
    TARNMapContainerViewController* container = mapContainer();
    if (!container)
        return;
    if (sv::NavigationController* navigation = container->navigationController())
        navigation->popToRootViewControllerAnimated(true);
    container->showPlaybackControlsWithDate(start);
}

// --- Previous flights -------------------------------------------------------------------------

TARNPreviousFlightsViewController::TARNPreviousFlightsViewController(const QString& flightNo, QObject* parent)
    : TARNBaseViewController(parent)
    , m_flightNo(flightNo)
{
    setObjectName(QStringLiteral("previousFlights"));
    setTitle(sv::localizedString("Previous Flights for %1").arg(flightNo));
    navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closePress(); }, this));
}

TARNPreviousFlightsViewController::~TARNPreviousFlightsViewController() = default;

void TARNPreviousFlightsViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("previousFlightsView"));
    root->setAutoFillBackground(true);
    auto* layout = new QStackedLayout(root);
    layout->setStackingMode(QStackedLayout::StackAll);
    m_tableView = new sv::TableView(sv::TableView::Style::Plain, root);
    m_tableView->setObjectName(QStringLiteral("previousFlightsTable"));
    m_statusLabel = new QLabel(root);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->hide();
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_tableView);
    setView(root);
}

void TARNPreviousFlightsViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& identifier) { return new TARNHistoricFlightCell(identifier); }, kPreviousFlightsCell);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    sv::setAlpha(m_tableView, 0);

    m_network = std::make_unique<sv::HTTPRequestOperationManager>();
    showLoadingSpinner(view(), true);
    QPointer<TARNPreviousFlightsViewController> weakSelf(this);
    const auto finished = [weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->m_loaded = true;
        weakSelf->updateStatus();
        hideLoadingSpinner(weakSelf->view(), true);
    };
    (void)getFresh(
        *m_network,
        TARNFlightHistory::previousFlightsURL(sv::ServiceConfiguration::shared().appAPIBaseURL(), m_flightNo),
        [weakSelf, finished](const auto&, const QVariant& reply) {
            if (!weakSelf)
                return;
            if (auto flights = TARNFlightHistory::parsePreviousFlights(reply))
                weakSelf->m_flights = std::move(flights);
            weakSelf->m_tableView->reloadData();
            finished();
        },
        [finished](const auto&, const sv::Error&) { finished(); });
}

void TARNPreviousFlightsViewController::updateStatus()
{
    if (!m_flights) {
        m_statusLabel->setText(sv::localizedString("No flights found"));
        m_statusLabel->show();
        m_statusLabel->raise();
        return;
    }
    m_statusLabel->hide();
    m_tableView->raise();
    sv::ViewAnimation::animate(0.3, [this] { sv::setAlpha(m_tableView, 1.0); });
}

int TARNPreviousFlightsViewController::tableViewNumberOfRowsInSection(sv::TableView&, int)
{
    return m_flights ? int(m_flights->size()) : 0;
}

sv::TableViewCell* TARNPreviousFlightsViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kPreviousFlightsCell, indexPath);
    const TARNHistoricFlight& flight = m_flights->at(indexPath.row());
    if (flight.hasAlert()) {
        cancelImageRequest(cell->imageView());
        cell->imageView()->setImage(sv::imageNamed(QStringLiteral("warning")));
    } else {
        cell->imageView()->setImage(QImage());
        setImageWithURL(cell->imageView(),
            TARNFlightHistory::singlePhotoURL(sv::ServiceConfiguration::shared().webAPIURL(), flight.reg).toString());
    }
    cell->textLabel()->setText(sv::formattedDate(
        flight.date.toLocalTime(), m_locale, sv::DateFormatStyle::Medium, sv::DateFormatStyle::Short));
    cell->detailTextLabel()->setText(QStringLiteral("%1 · %2").arg(text(flight.reg), text(flight.type)));
    static_cast<TARNHistoricFlightCell*>(cell)->showEventOf(flight);
    return cell;
}

double TARNPreviousFlightsViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return kRowHeight;
}

void TARNPreviousFlightsViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!m_flights || indexPath.row() >= m_flights->size())
        return;
    const TARNHistoricFlight flight = m_flights->at(indexPath.row());
    if (TARNHistoricFlight::isPresent(flight.bestStartTS)) {
        play(flight, flight.date);
        return;
    }
    QPointer<TARNPreviousFlightsViewController> weakSelf(this);
    (void)getFresh(
        *m_network, TARNFlightHistory::singleFlightURL(sv::ServiceConfiguration::shared().appAPIBaseURL(), flight),
        [weakSelf, flight](const auto&, const QVariant& reply) {
            if (!weakSelf)
                return;
            if (const auto start = TARNFlightHistory::parseSingleFlight(reply))
                weakSelf->play(flight, QDateTime::fromSecsSinceEpoch(*start));
            else
                weakSelf->showCannotDisplay();
        },
        [weakSelf](const auto&, const sv::Error&) {
            if (weakSelf)
                weakSelf->showCannotDisplay();
        });
}

void TARNPreviousFlightsViewController::play(const TARNHistoricFlight& flight, const QDateTime& start)
{
    sv::ViewController* presented
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    presented->dismissViewController(true, [flight, start] { startPlaybackOfHistoricFlight(flight, start); });
}

void TARNPreviousFlightsViewController::showCannotDisplay()
{
    showMessageAlert(this, sv::localizedString("Error"), sv::localizedString("Cannot display this flight"),
        sv::localizedString("OK"));
}

// --- Aircraft history -------------------------------------------------------------------------

TARNHistoryViewController::TARNHistoryViewController(const QString& adshex, QObject* parent)
    : TARNBaseViewController(parent)
    , m_adshex(adshex)
{
    setObjectName(QStringLiteral("history"));
    setTitle(sv::localizedString("History"));
}

TARNHistoryViewController::~TARNHistoryViewController() = default;

void TARNHistoryViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("historyView"));
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Plain, root);
    m_tableView->setObjectName(QStringLiteral("historyTable"));
    layout->addWidget(m_tableView);
    setView(root);
}

void TARNHistoryViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& identifier) { return new TARNHistoricFlightCell(identifier); }, kHistoryCell);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_network = std::make_unique<sv::HTTPRequestOperationManager>();
    showLoadingSpinner(view(), true);
    QPointer<TARNHistoryViewController> weakSelf(this);
    const QLocale locale = m_locale;
    (void)getFresh(
        *m_network, TARNFlightHistory::planeHistoryURL(sv::ServiceConfiguration::shared().appAPIBaseURL(), m_adshex),
        [weakSelf, locale](const auto&, const QVariant& reply) {
            if (!weakSelf)
                return;
            weakSelf->m_flights = TARNFlightHistory::parsePlaneHistory(
                reply, QTimeZone::systemTimeZone(), [locale](const QDateTime& date) {
                    return sv::formattedDate(
                        date.toLocalTime(), locale, sv::DateFormatStyle::Medium, sv::DateFormatStyle::None);
                });
            // Every flight of the list was flown by the aircraft the list is of.
            for (TARNHistoryDay& day : weakSelf->m_flights)
                for (TARNHistoricFlight& flight : day.second)
                    flight.adshex = weakSelf->m_adshex;
            weakSelf->m_loaded = true;
            weakSelf->m_tableView->reloadData();
            hideLoadingSpinner(weakSelf->view(), true);
        },
        [weakSelf](const auto&, const sv::Error&) {
            if (!weakSelf)
                return;
            weakSelf->m_loaded = true;
            hideLoadingSpinner(weakSelf->view(), true);
        });
}

void TARNHistoryViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    sv::NavigationController* navigation = navigationController();
    if (navigation && navigation->viewControllers().size() == 1 && !navigationItem()->leftBarButtonItem())
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closePress(); }, this));
}

int TARNHistoryViewController::numberOfSectionsInTableView(sv::TableView&)
{
    return int(m_flights.size());
}

int TARNHistoryViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return section < m_flights.size() ? int(m_flights.at(section).second.size()) : 0;
}

QString TARNHistoryViewController::tableViewTitleForHeaderInSection(sv::TableView&, int section)
{
    return section < m_flights.size() ? m_flights.at(section).first : QString();
}

sv::TableViewCell* TARNHistoryViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kHistoryCell, indexPath);
    const TARNHistoricFlight& flight = m_flights.at(indexPath.section).second.at(indexPath.row());
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    if (flight.hasAlert()) {
        auto* warning = new sv::ImageView;
        warning->setImage(sv::imageNamed(QStringLiteral("warningSmall")));
        warning->setFixedSize(32, 23);
        cell->setAccessoryView(warning);
    } else {
        cell->setAccessoryView(nullptr);
    }
    cell->textLabel()->setText(sv::localizedString("%1 at %2")
                                   .arg(flight.designator(),
                                       sv::formattedDate(flight.date.toLocalTime(), m_locale, sv::DateFormatStyle::None,
                                           sv::DateFormatStyle::Medium)));
    const QString route = text(flight.route);
    cell->detailTextLabel()->setText(
        route.isEmpty() ? QStringLiteral("N/A") : AirportManager::sharedManager().formatRouteString(route, true));
    static_cast<TARNHistoricFlightCell*>(cell)->showEventOf(flight);
    return cell;
}

double TARNHistoryViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return kRowHeight;
}

void TARNHistoryViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    if (indexPath.section < m_flights.size() && indexPath.row() < m_flights.at(indexPath.section).second.size())
        if (sv::NavigationController* navigation = navigationController())
            navigation->pushViewController(
                new TARNHistoryDetailViewController(m_flights.at(indexPath.section).second.at(indexPath.row())), true);
    tableView.deselectRowAtIndexPath(indexPath, true);
}
