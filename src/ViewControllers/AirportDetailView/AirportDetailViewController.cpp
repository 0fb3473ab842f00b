#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>

#include <ViewControllers/AirportDetailView/AirportBoardCells.h>
#include <ViewControllers/AirportDetailView/AirportBoardRows.h>

#include <Application/TARNNotTrackedAnswer.h>
#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TruncatingLabel.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QTimer>

namespace {
const QString kOverviewCell = QStringLiteral("AirportOverviewCell");
const QString kBoardCell = QStringLiteral("AirportBoardCell");
const QColor kBoardLines(68, 70, 77);

QImage templateImage(const QString& name, QSize size)
{
    return sv::imageWithRenderingMode(sv::imageNamed(name, size), sv::ImageRenderingMode::AlwaysTemplate);
}

sv::Button* makeBarButton(const QString& name, const QString& image)
{
    auto* button = new sv::Button(sv::Button::Type::Custom);
    button->setObjectName(name);
    button->setImageForState(templateImage(image, { 22, 22 }));
    button->setFixedSize(32, 32);
    return button;
}
} // namespace

AirportDetailViewController::AirportDetailViewController(
    std::shared_ptr<TARNAirport> airport, bool fullscreen, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Plain, parent)
    , m_airport(std::move(airport))
    , m_forceFullscreen(fullscreen)
    , m_userTimezone(QTimeZone::systemTimeZone())
    , m_displayedZone(m_userTimezone)
    , m_data(new AirportBoardData(this))
    , m_pollTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("airportBoard"));
    m_timezoneSetting = TARNSettingsManager::sharedInstance().airportTimezone() == AirportTimeZone::user
        ? AirportTimezoneSetting::localTimezone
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

    // A name too long for the bar ends in an ellipsis instead of losing letters at both ends.
    m_titleLabel = new sv::TruncatingLabel;
    m_titleLabel->setObjectName(QStringLiteral("boardTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFixedHeight(44);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(titlePalette);
    navigationItem()->setTitleView(m_titleLabel);
    if (m_forceFullscreen) {
        // Shown whole, the board has a visible way back to the map, and the switch between the
        // boards sits in its own bar.
        auto* boards = new sv::SegmentedControl({ sv::localizedString("Departures"), sv::localizedString("Arrivals") });
        boards->setObjectName(QStringLiteral("boardSwitch"));
        boards->setSelectedSegmentIndex(0);
        boards->addTarget(this, sv::ControlEvent::ValueChanged, [this, boards](sv::Control*) {
            if (boards->selectedSegmentIndex() == 1)
                showArrivalBoard();
            else
                showDepartureBoard();
        });
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { dismissView(); }, this));
        navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(boards, this));
    } else {
        // In the pane: close on the left, share on the right, the boards in the pane's own bar.
        sv::Button* close = makeBarButton(QStringLiteral("boardClose"), QStringLiteral("cancel"));
        close->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { dismissView(); });
        m_shareButton = makeBarButton(QStringLiteral("boardShare"), QStringLiteral("share"));
        m_shareButton->addTarget(
            this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { showShareOptions(m_shareButton); });
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(close, this));
        navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(m_shareButton, this));
        makePaneButtons();
    }
}

AirportDetailViewController::~AirportDetailViewController()
{
    // The bars only borrow the title and the pane's buttons.
    delete m_titleLabel.data();
    delete m_departuresButton.data();
    delete m_arrivalsButton.data();
}

void AirportDetailViewController::makePaneButtons()
{
    m_departuresButton = new DetailTabBarButton;
    m_departuresButton->setObjectName(QStringLiteral("departuresButton"));
    m_departuresButton->setToolTip(sv::localizedString("Departures"));
    m_departuresButton->setImageForState(templateImage(QStringLiteral("outbound-navbar"), { 24, 24 }));
    m_departuresButton->addTarget(
        this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { showDepartureBoard(); });
    m_arrivalsButton = new DetailTabBarButton;
    m_arrivalsButton->setObjectName(QStringLiteral("arrivalsButton"));
    m_arrivalsButton->setToolTip(sv::localizedString("Arrivals"));
    m_arrivalsButton->setImageForState(templateImage(QStringLiteral("inbound-navbar"), { 24, 24 }));
    m_arrivalsButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { showArrivalBoard(); });
}

DetailContentFactory AirportDetailViewController::paneContentFactory()
{
    return {
        [](const TARNAnnotationPtr& annotation) -> sv::ViewController* {
            auto airport = std::dynamic_pointer_cast<TARNAirport>(annotation);
            return airport ? new AirportDetailViewController(std::move(airport), false) : nullptr;
        },
        [](sv::ViewController& content, const TARNAnnotationPtr& annotation) {
            auto* board = qobject_cast<AirportDetailViewController*>(&content);
            auto airport = std::dynamic_pointer_cast<TARNAirport>(annotation);
            if (!board || !airport)
                return false;
            board->setAirport(std::move(airport));
            return true;
        },
    };
}

DetailPresentationViewController* AirportDetailViewController::presentingVC() const
{
    return m_pane;
}

void AirportDetailViewController::setPresentingVC(DetailPresentationViewController* pane)
{
    m_pane = pane;
    // The pane cancels its queue's requests at each presentation, so a board of an airport no
    // longer shown stops fetching.
    setNetworkQueue(pane ? &pane->detailNetworkQueue() : nullptr);
    if (isViewLoaded())
        fillPaneBars();
}

sv::ScrollView* AirportDetailViewController::collectionView() const
{
    // Asking for the table would load the view; the pane asks only of a shown board.
    return isViewLoaded() ? const_cast<AirportDetailViewController*>(this)->tableView() : nullptr;
}

void AirportDetailViewController::fillPaneBars()
{
    DetailTabBar* bar = m_pane ? m_pane->tabBarView() : nullptr;
    if (!bar || !m_departuresButton || !m_arrivalsButton)
        return;
    bar->setShadowBarColor(kBoardLines);
    bar->setSeparatorColor(kBoardLines);
    bar->setButtons(QList<DetailTabBarButton*> { m_departuresButton, m_arrivalsButton });
    bar->setBackgroundColor(kBoardBackground);
    sv::setTintColor(bar, Qt::white);
}

void AirportDetailViewController::showShareOptions(QWidget* sender)
{
    if (m_pane && m_airport)
        m_pane->showShareOptions(m_airport, sender);
}

void AirportDetailViewController::openPaneFully()
{
    if (m_pane)
        m_pane->transitionToState(PaneState::Open, 0);
}

void AirportDetailViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->setBackgroundColor(kBoardBackground);
    table->setSeparatorColor(kBoardLines);
    // The pane enables scrolling once it is open.
    table->setScrollEnabled(false);
    // The pane's button bar lies over the board's foot: the last flight scrolls clear of it. Shown
    // whole on a phone there is no bar.
    const bool underBar = !m_forceFullscreen || traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    const double bottom = underBar ? DetailPresentationViewController::kTabBarHeight : 0.0;
    table->setContentInset(sv::EdgeInsetsMake(0, 0, bottom, 0));
    table->setScrollIndicatorInsets(sv::EdgeInsetsMake(0, 0, bottom, 0));
    if (auto* navigation = qobject_cast<DetailNavigationController*>(navigationController())) {
        DetailNavigationBar* bar = navigation->detailNavigationBar();
        bar->setBarTintColor(kBoardBackground);
        sv::setTintColor(bar, Qt::white);
        if (bar->shadowView())
            bar->shadowView()->setColor(kBoardBackground);
        bar->dragLozenge()->setAlpha(m_forceFullscreen ? 0.0 : 1.0);
    }
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new AirportOverviewCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kOverviewCell);
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new AirportBoardCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kBoardCell);
    m_loadingLabel = new QLabel(sv::localizedString("Loading…"), table);
    m_loadingLabel->setObjectName(QStringLiteral("boardLoading"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = m_loadingLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_loadingLabel->setPalette(palette);
    // The airport's board is fetched once, here, when the screen first has a view.
    fillPaneBars();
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
    QString icao;
    m_airportName.clear();
    if (m_airport) {
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            code = m_airport->iata();
            icao = m_airport->icao();
            m_airportName = m_airport->name();
        });
    }
    m_data->setAirportCode(code, icao);
    reloadBoard();
    fetchData(true);
}

void AirportDetailViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    m_pollTimer->start();
    if (m_pane && m_pane->tabBarView())
        m_pane->tabBarView()->show();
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
    if (isViewLoaded() && tableView()->isScrollEnabled() != enabled)
        tableView()->setScrollEnabled(enabled);
}

void AirportDetailViewController::showDepartureBoard()
{
    m_board = AirportBoard::departures;
    reloadBoard();
    openPaneFully();
}

void AirportDetailViewController::showArrivalBoard()
{
    m_board = AirportBoard::arrivals;
    reloadBoard();
    openPaneFully();
}

void AirportDetailViewController::dismissView()
{
    emit closeRequested();
    if (!m_forceFullscreen && m_pane) {
        // The close button drops whatever the pane was to do once closed.
        m_pane->setDismissalCallback({});
        m_pane->transitionToState(PaneState::Closed, 0);
        return;
    }
    sv::ViewController* screen
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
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

double AirportDetailViewController::tableViewHeightForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.index == 0 ? kOverviewRowHeight : kFlightRowHeight;
}

sv::TableViewCell* AirportDetailViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    if (indexPath.index == 0) {
        auto* overview = static_cast<AirportOverviewCell*>(
            tableView.dequeueReusableCellWithIdentifierForIndexPath(kOverviewCell, indexPath));
        overview->fill(AirportBoardRows::overviewRings(m_data->fractions(m_board)));
        return overview;
    }
    auto* cell = static_cast<AirportBoardCell*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kBoardCell, indexPath));
    const auto& flights = m_data->board(m_board);
    const int index = indexPath.index - 1;
    if (index >= 0 && index < int(flights.size()))
        cell->fill(AirportBoardRows::rowContent(*flights[std::size_t(index)], m_board, m_displayedZone), m_board);
    return cell;
}

bool AirportDetailViewController::tableViewShouldHighlightRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.index > 0;
}

void AirportDetailViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto& flights = m_data->board(m_board);
    const int index = indexPath.index - 1;
    if (index < 0 || index >= int(flights.size()))
        return;
    const AirportBoardItemPtr flight = flights[std::size_t(index)];
    const QString flightNo = flight->flightNo;
    // Only an aircraft that flies this row's flight: another may carry the same number at the
    // same time elsewhere, and this one may have landed.
    const AirportBoard board = m_board;
    const QStringList airportCodes = m_data->airportCodes();
    std::shared_ptr<TARNPlane> plane = TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(
        flightNo, [&](const TARNPlane& candidate) {
            return routeMayFlyBoardFlight(candidate.route(), *flight, board, airportCodes);
        });
    if (!plane) {
        explainFlightNotInTheAir(*flight);
        return;
    }
    if (m_pane) {
        // The map selects and centres the aircraft once the pane has gone.
        QPointer<TARNMapContainerViewController> container = m_pane->mapContainer();
        m_pane->setDismissalCallback([container, plane] {
            if (container && container->mapVC())
                container->mapVC()->selectAnnotation(plane, true);
        });
        m_pane->transitionToState(PaneState::Closed, 0);
        return;
    }
    emit liveFlightChosen(flightNo);
}

void AirportDetailViewController::explainFlightNotInTheAir(const AirportBoardItem& flight)
{
    // A flight that has landed, has not yet left or flies out of range has no aircraft on the
    // map to show: the user is told so, rather than the click going unanswered, and is offered
    // what the map offers for a flight it does not track.
    TARNNotTrackedAnswer answer { .title = sv::localizedString("Not currently tracked"),
        .message
        = sv::stringWithFormat(sv::localizedString("Flight %@ from %@ to %@ is out of range or not currently tracked."),
            { flight.flightNo, flight.depApt, flight.arrApt }),
        .style = sv::AlertController::Style::Alert,
        .objectName = QStringLiteral("notTrackedAlert") };
    if (QPointer<TARNMapContainerViewController> container = m_pane ? m_pane->mapContainer() : nullptr) {
        const QString flightNo = flight.flightNo;
        answer.createAlert = [container, flightNo] {
            if (container)
                container->createOneShotAlert(flightNo);
        };
        answer.playback = [container, flightNo] {
            if (container)
                container->showPreviousFlightsForFlightNo(flightNo);
        };
        answer.faq = [container, url = notTrackedFAQURL(TARNNotTrackedSubject::flight, flightNo)] {
            if (container)
                container->showURLFromAPNS(url);
        };
    }
    presentViewController(answer.make(), true);
}
