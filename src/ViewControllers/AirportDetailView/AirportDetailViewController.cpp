#include "AirportDetailViewController.h"

#include "AirportBoardCells.h"
#include "AirportBoardRows.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>

#include <QLabel>
#include <QTimer>

namespace {
const QString kOverviewCell = QStringLiteral("AirportOverviewCell");
const QString kBoardCell = QStringLiteral("AirportBoardCell");
const QColor kBoardBackground(44, 46, 53);
} // namespace

AirportDetailViewController::AirportDetailViewController(std::shared_ptr<TARNAirport> airport, bool fullscreen, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Plain, parent)
    , m_airport(std::move(airport))
    , m_forceFullscreen(fullscreen)
    , m_userTimezone(QTimeZone::systemTimeZone())
    , m_displayedZone(m_userTimezone)
    , m_data(new AirportBoardData(this))
    , m_pollTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("airportBoard"));
    m_timezoneSetting = TARNSettingsManager::sharedInstance().airportTimezone() == 1 ? AirportTimezoneSetting::localTimezone
                                                                                      : AirportTimezoneSetting::airportTimezone;
    m_pollTimer->setInterval(kPollIntervalMilliseconds);
    // The poll refreshes the board in place; only a newly set airport hides it while loading.
    connect(m_pollTimer, &QTimer::timeout, this, [this] { fetchData(false); });
    connect(m_data, &AirportBoardData::boardsChanged, this, &AirportDetailViewController::reloadBoard);
    connect(m_data, &AirportBoardData::activeFlightsMarked, this, [this] {
        if (isViewLoaded())
            tableView()->reloadData();
    });
    connect(m_data, &AirportBoardData::loadingChanged, this, &AirportDetailViewController::updateLoadingView);

    auto* boards = new sv::SegmentedControl({sv::localizedString("Departures"), sv::localizedString("Arrivals")});
    boards->setObjectName(QStringLiteral("boardSwitch"));
    boards->setSelectedSegmentIndex(0);
    boards->addTarget(this, sv::ControlEvent::ValueChanged, [this, boards](sv::Control*) {
        if (boards->selectedSegmentIndex() == 1)
            showArrivalBoard();
        else
            showDepartureBoard();
    });
    m_titleLabel = new QLabel;
    m_titleLabel->setObjectName(QStringLiteral("boardTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    navigationItem()->setTitleView(m_titleLabel);
    // Shown whole, the board has a visible way back to the map.
    navigationItem()->setLeftBarButtonItem(
        new sv::BarButtonItem(sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { dismissView(); }, this));
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(boards, this));
}

AirportDetailViewController::~AirportDetailViewController() = default;

void AirportDetailViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->setBackgroundColor(kBoardBackground);
    table->setSeparatorColor(QColor(68, 70, 77));
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* { return new AirportOverviewCell(sv::TableViewCell::CellStyle::Default, id); },
        kOverviewCell);
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* { return new AirportBoardCell(sv::TableViewCell::CellStyle::Default, id); }, kBoardCell);
    m_loadingLabel = new QLabel(sv::localizedString("Loading…"), table);
    m_loadingLabel->setObjectName(QStringLiteral("boardLoading"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = m_loadingLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_loadingLabel->setPalette(palette);
    // The airport's board is fetched once, here, when the screen first has a view.
    airportDidSet();
    setInteractionEnabled(m_forceFullscreen);
}

void AirportDetailViewController::setAirport(std::shared_ptr<TARNAirport> airport)
{
    m_airport = std::move(airport);
    if (isViewLoaded())
        airportDidSet();
}

void AirportDetailViewController::airportDidSet()
{
    QString code;
    m_airportName.clear();
    if (m_airport) {
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            code = m_airport->iata();
            m_airportName = m_airport->name();
        });
    }
    m_data->setAirportCode(code);
    reloadBoard();
    fetchData(true);
}

void AirportDetailViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    m_pollTimer->start();
}

void AirportDetailViewController::viewWillDisappear(bool animated)
{
    TARNBaseTableViewController::viewWillDisappear(animated);
    m_pollTimer->stop();
}

bool AirportDetailViewController::pollTimerActive() const
{
    return m_pollTimer->isActive();
}

void AirportDetailViewController::setInteractionEnabled(bool enabled)
{
    m_interactionEnabled = enabled;
}

void AirportDetailViewController::showDepartureBoard()
{
    m_board = AirportBoard::departures;
    reloadBoard();
}

void AirportDetailViewController::showArrivalBoard()
{
    m_board = AirportBoard::arrivals;
    reloadBoard();
}

void AirportDetailViewController::dismissView()
{
    emit closeRequested();
    sv::ViewController* screen = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    if (screen->presentingViewController())
        screen->dismissViewController(true);
}

void AirportDetailViewController::reloadBoard()
{
    if (m_titleLabel)
        m_titleLabel->setText(AirportBoardRows::boardTitle(m_airportName, m_board));
    m_displayedZone = boardTimeZone(m_timezoneSetting, m_data->airportTimezone(), m_userTimezone);
    updateLoadingView();
    if (isViewLoaded())
        tableView()->reloadData();
}

void AirportDetailViewController::updateLoadingView()
{
    if (!m_loadingLabel)
        return;
    m_loadingLabel->setGeometry(tableView()->rect());
    m_loadingLabel->setVisible(m_data->loading());
    m_loadingLabel->raise();
}

void AirportDetailViewController::viewWillTransitionToPreview()
{
    if (isViewLoaded() && tableView()->numberOfRowsInSection(0) > 0)
        tableView()->scrollToRowAtIndexPath(sv::IndexPath(0, 0), sv::TableView::ScrollPosition::Top, false);
}

int AirportDetailViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    if (m_data->loading())
        return 0;
    return int(m_data->board(m_board).size()) + 1;
}

double AirportDetailViewController::tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.index == 0 ? kOverviewRowHeight : kFlightRowHeight;
}

sv::TableViewCell* AirportDetailViewController::tableViewCellForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    if (indexPath.index == 0) {
        auto* overview = static_cast<AirportOverviewCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kOverviewCell, indexPath));
        overview->fill(AirportBoardRows::overviewRings(m_data->fractions(m_board)));
        return overview;
    }
    auto* cell = static_cast<AirportBoardCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kBoardCell, indexPath));
    const auto& flights = m_data->board(m_board);
    const int index = indexPath.index - 1;
    if (index >= 0 && index < int(flights.size()))
        cell->fill(AirportBoardRows::rowContent(*flights[std::size_t(index)], m_board, m_displayedZone), m_board);
    return cell;
}

bool AirportDetailViewController::tableViewShouldHighlightRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.index > 0;
}

void AirportDetailViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto& flights = m_data->board(m_board);
    const int index = indexPath.index - 1;
    if (index < 0 || index >= int(flights.size()))
        return;
    const QString flightNo = flights[std::size_t(index)]->flightNo;
    if (TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(flightNo))
        emit liveFlightChosen(flightNo);
}
