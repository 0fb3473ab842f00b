/*
 * Runs the detail screen of one aircraft as a sectioned list, alone or inside the sliding pane. A
 * full fetch or a poll fills m_data, whose listener calls back here; the reply handlers then
 * reload the list, and the cell methods draw each row from m_data through the cell builders.
 * Between replies a second timer takes a new copy of the aircraft and writes moving values into
 * the cells on screen. m_sections decides which sections and rows exist, so the list and that
 * table have to change together, inside one batch. Taking another aircraft clears m_data first and
 * fetches afterwards.
 */
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpansionCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/DetailHelpItem.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailCellBuilders.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailLiveValues.h>

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Device/LoopingSound.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/DetailPaneView/DetailCollectionViewLayout.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryPresenter.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Has to match the name the map posts under. addObservers listens for it so that the tab bar
// follows a change of follow mode made outside this screen.
constexpr const char* kFollowModeToggledNotification = "com.tarnwick.skyvane.glMap.followModeToggled";
// These are positions in the list. They can be constants because header, overview and live lead
// the display order and the first section that can open, the live extended one, comes below them
// at position 3. Sections further down move, so they are looked up with indexOfSection.
constexpr int kHeaderSection = 0;
constexpr int kOverviewSection = 1;
constexpr int kLiveSection = 2;

// Template images are drawn in the tint colour, which is what lets updateTabBar turn a button red
// without a second picture.
QImage templateImage(const char* name)
{
    return sv::imageWithRenderingMode(
        sv::imageNamed(QString::fromLatin1(name)), sv::ImageRenderingMode::AlwaysTemplate);
}

// The cast is unchecked: Cell must be the class that viewDidLoad registered for this kind,
// otherwise the returned pointer is used as the wrong type.
template <typename Cell> Cell* dequeue(sv::CollectionView& view, DetailCellKind kind, const sv::IndexPath& indexPath)
{
    return static_cast<Cell*>(
        view.dequeueReusableCellWithReuseIdentifierForIndexPath(reuseIdentifier(kind), indexPath));
}

} // namespace

// The plane must not be null, as it is dereferenced in the initialiser list. Members initialise in
// the order the class declares them, so m_plane has to be declared before m_data, which reads it.
// A tablet counts as full screen whatever the caller passes.
PlaneDetailViewController::PlaneDetailViewController(std::shared_ptr<TARNPlane> plane, bool fullscreen, QObject* parent)
    : sv::ViewController(parent)
    , m_plane(std::move(plane))
    , m_data(PlaneDetailData::create(PlaneDetailAircraft::of(*m_plane), glideClock()))
    , m_sections(sv::UserDefaults::standard())
    , m_forceFullscreen(fullscreen || traitCollection().idiom == sv::UserInterfaceIdiom::Pad)
    , m_galleryPresenter(new ImageGalleryPresenter(this))
{
    // The timers are only set up here; startTimers sets them going once the screen appears. The
    // poll asks for new data, the dynamic timer redraws moving values, and the one-shot timer
    // repeats a failed load while the poll is idle.
    m_deltaPollTimer.setInterval(kDeltaPollIntervalMs);
    connect(&m_deltaPollTimer, &QTimer::timeout, this, &PlaneDetailViewController::performDeltaPoll);
    m_dynamicUpdateTimer.setInterval(kDynamicUpdateIntervalMs);
    connect(&m_dynamicUpdateTimer, &QTimer::timeout, this, &PlaneDetailViewController::updateDynamicValues);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kDeltaPollIntervalMs);
    // The state is read again when the timer fires, so a load that has recovered in the meantime
    // is not fetched a second time.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_data->loadFailed())
            performFullFetch();
    });

    // Callbacks kept by m_data may come after this screen is gone. A QPointer turns null when its
    // object is destroyed, so each lambda tests it before touching the screen.
    QPointer<PlaneDetailViewController> self(this);
    // The queue belongs to the pane and is looked up at each call, because setPresentingVC can set
    // or change the pane after construction. Without a pane the answer is null.
    m_data->setRequestQueue([self]() -> sv::OperationQueue* {
        return self && self->m_presentingVC ? &self->m_presentingVC->detailNetworkQueue() : nullptr;
    });
    // The callbacks are matched by position: full reply, delta reply, picture, loading state.
    // Three of them take no arguments, so swapping those would still compile and run the wrong
    // handler.
    m_data->setListener({ [self] {
                             if (self)
                                 self->fullReplyTaken();
                         },
        [self] {
            if (self)
                self->deltaReplyTaken();
        },
        [self](PlaneDetailData::Picture picture) {
            if (self)
                self->pictureTaken(picture);
        },
        [self] {
            if (self)
                self->loadingDidSet();
        } });
    // There may be no application object. The screen then hears of no state changes, and
    // startTimers treats it as being in the foreground.
    if (auto* application = sv::Application::shared())
        connect(application, &sv::Application::stateChanged, this, &PlaneDetailViewController::applicationStateChanged);
}

PlaneDetailViewController::~PlaneDetailViewController()
{
    // The list finishes its running batch as it goes, and the batch's completion comes back
    // here: let it go while the sections it asks about still exist, and tell the completion
    // that the screen is going.
    m_tearingDown = true;
    // The QPointer held by a batch completion is still set at this point, because Qt clears it in
    // the QObject destructor, which runs after this body. That is why the completions test
    // m_tearingDown as well as the pointer.
    if (m_collectionView) {
        // The list is cut off from its data source and delegate before it is deleted, so that it
        // cannot ask for cells or sizes on its way out.
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
        delete m_collectionView.data();
    }
}

void PlaneDetailViewController::didTapImage()
{
    // The photo grows out of the picture inside the card, not out of its white frame.
    ImageFrameView* frame = m_presentingVC ? m_presentingVC->imageView() : nullptr;
    // Without a pane there is no card to grow from, so the thumbnail serves as the picture and the
    // source view is null.
    presentGallery(frame ? frame->image() : m_data->thumbnailImage(), frame ? frame->imageView() : nullptr);
}

void PlaneDetailViewController::didTapAircraftPhoto(sv::ImageView* photoImageView)
{
    presentGallery(photoImageView ? photoImageView->image() : m_data->thumbnailImage(), photoImageView);
}

void PlaneDetailViewController::presentGallery(const QImage& sourceImage, QWidget* sourceView)
{
    // Photos that are not there yet and an empty list of photos are treated alike: the tap does
    // nothing.
    const auto& photos = m_data->photos();
    if (!photos || photos->isEmpty())
        return;
    // The gallery opens at the photo the detail shows, which need not be the first.
    m_galleryPresenter->presentGallery(*this, *photos, sourceImage, sourceView, m_data->thumbnailRecord());
}

// Gives the pane two ways to get aircraft content: make builds a new screen, reuse refits the one
// it already has. Both receive a general annotation and test by cast whether it is a TARNPlane. If
// it is not, make returns null, and reuse returns false and leaves the content as it was.
void PlaneDetailViewController::registerWithDetailPane()
{
    DetailContentFactory factory;
    factory.make = [](const TARNAnnotationPtr& annotation) -> sv::ViewController* {
        auto plane = std::dynamic_pointer_cast<TARNPlane>(annotation);
        return plane ? new PlaneDetailViewController(std::move(plane), false) : nullptr;
    };
    factory.reuse = [](sv::ViewController& content, const TARNAnnotationPtr& annotation) {
        auto* detail = qobject_cast<PlaneDetailViewController*>(&content);
        auto plane = std::dynamic_pointer_cast<TARNPlane>(annotation);
        if (!detail || !plane)
            return false;
        detail->setPlane(std::move(plane));
        return true;
    };
    DetailPresentationViewController::setContentFactory(DetailContentKind::Aircraft, std::move(factory));
}

// Moves the screen to another aircraft. Null is ignored, which keeps m_plane usable for the
// methods that dereference it unchecked. The reset comes before the fetch so that nothing of the
// former aircraft is left when the new reply arrives, and so that the reset cannot undo what the
// fetch has begun.
void PlaneDetailViewController::setPlane(std::shared_ptr<TARNPlane> plane)
{
    if (!plane)
        return;
    m_plane = std::move(plane);
    resetView();
    performFullFetch();
}

// Set the pane before the view loads: viewDidLoad reads it once to wire the card's image, the tab
// bar and the share button. The full screen flag is only raised here, so passing null later does
// not lower it.
void PlaneDetailViewController::setPresentingVC(DetailPresentationViewController* pane)
{
    m_presentingVC = pane;
    if (pane && pane->iPad())
        m_forceFullscreen = true;
}

sv::ScrollView* PlaneDetailViewController::collectionView() const
{
    return m_collectionView;
}

// --- View ---

void PlaneDetailViewController::loadView()
{
    // Qt stacks later siblings above earlier ones, so the spinner, the failure text and the title
    // created after the list lie over it. setView comes last, once the page is complete.
    QWidget* root = makeWhitePage();

    auto* layout = new DetailCollectionViewLayout;
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    m_collectionView = new sv::CollectionView(layout, root);

    m_bodyActivityIndicator = new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::Gray, root);
    // Whether the spinner shows is decided by loadingDidSet alone. It keeps animating from here
    // on, and stopping it would not hide it.
    m_bodyActivityIndicator->setHidesWhenStopped(false);
    m_bodyActivityIndicator->startAnimating();

    // Shown in place of the spinner when the detail could not be had; the next minute asks again.
    auto* failed
        = new QLabel(sv::localizedString("Flight details are not available right now.\nTrying again shortly."), root);
    failed->setAlignment(Qt::AlignCenter);
    failed->setWordWrap(true);
    DetailLabelStyle::setTextColor(failed, PlaneDetailPalette::titleColor());
    failed->hide();
    m_loadFailedView = failed;

    m_titleLabel = new sv::AttributedLabel(root);
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setTextColor(PlaneDetailPalette::valueColor());
    m_titleLabel->resize(300, 44);
    setView(root);
}

void PlaneDetailViewController::viewDidLayoutSubviews()
{
    QWidget* root = view();
    m_collectionView->setGeometry(root->rect());
    // Centres the spinner across the page with its top 80 above the middle. On a page of 400 by
    // 800 Qt gives the centre as (199, 399), so a spinner 20 wide is placed at x 189 and y 319.
    const QSize spinner = m_bodyActivityIndicator->sizeHint();
    m_bodyActivityIndicator->setGeometry(
        QRect(QPoint(0, 0), spinner).translated(root->rect().center() - QPoint(spinner.width() / 2, 80)));
    // On a page of 400 by 800 the text is 360 wide and runs from y 260 to 320, about where the
    // spinner was. The lower bound of 0 keeps the width from going negative on a page narrower
    // than 40.
    m_loadFailedView->setGeometry(20, root->height() / 2 - 140, std::max(0, root->width() - 40), 60);
}

void PlaneDetailViewController::viewDidLoad()
{
    // One graph view serves the whole life of the screen. It waits hidden under the page until
    // liveCell hands it to the graph cell, so its rows and highlight do not depend on which cell
    // is in use.
    m_graphView = new GraphView(view());
    m_graphView->hide();
    m_graphView->setDelegate(this);

    // Scrolling starts off. The setInteractionEnabled call below turns it on at once when full
    // screen; in a phone's pane the list stays still until it is called again with true.
    m_collectionView->setScrollEnabled(false);
    navigationItem()->setTitleView(m_titleLabel);
    if (m_presentingVC && m_presentingVC->imageView())
        m_presentingVC->imageView()->setDelegate(this);
    setInteractionEnabled(m_forceFullscreen);

    if (auto* navigation = qobject_cast<DetailNavigationController*>(navigationController())) {
        if (DetailNavigationBar* bar = navigation->detailNavigationBar()) {
            // The drag mark and the shadow are opposites: a pane that can be dragged shows the
            // mark, a full screen detail shows the shadow.
            sv::setAlpha(bar->dragLozenge(), m_forceFullscreen ? 0.0 : 1.0);
            sv::setAlpha(bar->shadowView(), m_forceFullscreen ? 1.0 : 0.0);
        }
    }

    // Room below the list for the pane's button bar, or none full screen on a phone.
    const bool paneOrTablet = !m_forceFullscreen || traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    // In the pane, and on a tablet in either case, the content gets 114 below and the scroll
    // indicator 44. Full screen on a phone gives 60 and 0. The content inset is the larger of the
    // two in both cases, so the last row can be scrolled clear of the bottom edge.
    m_collectionView->setContentInset(sv::EdgeInsetsMake(0, 0, paneOrTablet ? 114.0 : 60.0, 0));
    m_collectionView->setScrollIndicatorInsets(sv::EdgeInsetsMake(0, 0, paneOrTablet ? 44.0 : 0.0, 0));

    m_focusModeButton = new DetailTabBarButton(view());
    m_focusModeButton->setImageForState(templateImage("focus-mode"));
    m_focusModeButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { toggleFocusMode(); });
    m_followPlaneButton = new DetailTabBarButton(view());
    m_followPlaneButton->setImageForState(templateImage("follow-plane"));
    m_followPlaneButton->addTarget(
        this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { toggleFollowPlane(); });
    // Both buttons begin as hidden children of the page, so they stay out of sight when there is
    // no tab bar to take them.
    m_focusModeButton->hide();
    m_followPlaneButton->hide();
    if (m_presentingVC) {
        if (DetailTabBar* bar = m_presentingVC->tabBarView()) {
            bar->setBackgroundColor(Qt::white);
            bar->setShadowBarColor(QColor::fromRgbF(0, 0, 0, 0.15f));
            bar->setSeparatorColor(QColor(229, 231, 234));
            sv::setTintColor(bar, QColor());
            bar->setButtons(QList<DetailTabBarButton*> { m_focusModeButton, m_followPlaneButton });
        }
    }

    using Kind = DetailCellKind;
    // All the cell kinds are registered here, before the data source is set, so the list cannot
    // ask for a kind that has no maker. A new kind needs a line below and a dequeue call naming
    // the same class.
    const auto registerCell = [this](Kind kind, auto make) {
        m_collectionView->registerClassForCellWithReuseIdentifier(
            [make](const QString&) -> sv::CollectionViewCell* { return make(); }, reuseIdentifier(kind));
    };
    registerCell(Kind::Header, [] { return new PlaneDetailHeaderCell; });
    registerCell(Kind::Expansion, [] { return new PlaneDetailExpansionCell; });
    registerCell(Kind::Overview, [] { return new PlaneDetailExpandedOverviewCell; });
    registerCell(Kind::FlightHeader, [] { return new PlaneDetailFlightHeaderCell; });
    registerCell(Kind::DaysOfOperation, [] { return new PlaneDetailDaysOfOperationCell; });
    registerCell(Kind::SingleColumn, [] { return new PlaneDetailSingleColumnCell; });
    registerCell(Kind::TwoColumn, [] { return new PlaneDetailTwoColumnCell; });
    registerCell(Kind::ThreeColumn, [] { return new PlaneDetailThreeColumnCell; });
    registerCell(Kind::AircraftImage, [] { return new PlaneDetailAircraftImageCell; });
    registerCell(Kind::GraphData, [] { return new PlaneDetailGraphDataCell; });
    registerCell(Kind::Graph, [] { return new PlaneDetailGraphCell; });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);

    m_shareButton = new sv::Button(sv::Button::Type::Custom);
    m_shareButton->setImageForState(templateImage("share"));
    m_shareButton->resize(28, 28);
    m_shareButton->addTarget(
        this, sv::ControlEvent::TouchUpInside, [this](sv::Control* sender) { showShareOptions(sender); });
    m_closeButton = new sv::Button(sv::Button::Type::Custom);
    m_closeButton->setImageForState(templateImage("cancel"));
    m_closeButton->resize(20, 20);
    // Inside the pane the close button fades in as the pane opens; on its own the screen always
    // needs a way out.
    sv::setAlpha(m_closeButton, m_presentingVC ? 0.0 : 1.0);
    m_closeButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { dismissView(); });
    // A sharing pane only exists inside the pane.
    m_shareButton->setVisible(m_presentingVC != nullptr);
    navigationItem()->setRightBarButtonItems({ new sv::BarButtonItem(m_shareButton, this) });
    navigationItem()->setLeftBarButtonItems({ new sv::BarButtonItem(m_closeButton, this) });

    // The order matters. The reset empties m_data before the fetch can fill it, and the visible
    // sections are built before any reply is drawn. loadingDidSet is called by hand at the end
    // because a change reported before the list existed was dropped by its early return.
    resetView();
    updateVisibleSections();
    performFullFetch();
    addObservers();
    loadingDidSet();
}

void PlaneDetailViewController::addObservers()
{
    // The blocks are sent to the main queue since they touch widgets, and each tests the pointer
    // because a block already queued can run after the screen has gone.
    QPointer<PlaneDetailViewController> self(this);
    auto& centre = sv::NotificationCenter::defaultCenter();
    m_followModeToggledNotifier = centre.addObserverForName(QString::fromLatin1(kFollowModeToggledNotification),
        nullptr, &sv::DispatchQueue::main(), [self](const sv::Notification&) {
            if (self)
                self->updateTabBar();
        });
    m_liveDataUpdatedNotifier
        = centre.addObserverForName(QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr,
            &sv::DispatchQueue::main(), [self](const sv::Notification&) {
                if (!self)
                    return;
                // The copy comes first: the glides are aimed at the values in m_data, which would
                // still be the former ones otherwise.
                self->takeAircraftCopy();
                self->m_data->retargetGlides(glideClock());
            });
    m_flightPathUpdatedNotifier
        = centre.addObserverForName(QString::fromLatin1(TARNPlaneDataManager::kFlightPathUpdatedNotification), nullptr,
            &sv::DispatchQueue::main(), [self](const sv::Notification&) {
                if (self)
                    self->updateGraphData();
            });
}

// --- Appearing and timers ---

void PlaneDetailViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    if (m_presentingVC && m_presentingVC->tabBarView())
        m_presentingVC->tabBarView()->show();
    // loadingDidSet and applicationStateChanged read this flag before they start a timer. Without
    // it, restoring the window would set the timers going for a screen that is not showing.
    m_onScreen = true;
    startTimers();
    updateTabBar();
}

void PlaneDetailViewController::viewWillDisappear(bool animated)
{
    sv::ViewController::viewWillDisappear(animated);
    if (m_presentingVC && m_presentingVC->tabBarView())
        m_presentingVC->tabBarView()->hide();
    m_onScreen = false;
    stopTimers();
    if (m_backgroundMusicPlayer)
        m_backgroundMusicPlayer->stop();
}

// Starts whichever timers the present state calls for. It is used both on appearing and when a
// minimised window comes back.
void PlaneDetailViewController::startTimers()
{
    // A minimised window refreshes nothing; restoring it starts the timers again.
    if (const auto* application = sv::Application::shared();
        application && application->applicationState() == sv::Application::State::Background)
        return;
    // During playback there is no polling, but the dynamic timer still runs, because the values
    // shown go on moving.
    if (!TARNPlaneDataManager::sharedInstance().playbackActive())
        m_deltaPollTimer.start();
    m_dynamicUpdateTimer.start();
    // The one-shot retry stands in for the poll while that is idle, as in playback. A retry
    // already counting is left alone, since starting a running QTimer begins its interval afresh
    // and would put the retry off.
    if (m_data->loadFailed() && !m_deltaPollTimer.isActive() && !m_retryTimer.isActive())
        m_retryTimer.start();
}

void PlaneDetailViewController::stopTimers()
{
    m_deltaPollTimer.stop();
    m_dynamicUpdateTimer.stop();
    m_retryTimer.stop();
}

void PlaneDetailViewController::applicationStateChanged()
{
    const auto* application = sv::Application::shared();
    if (application && application->applicationState() == sv::Application::State::Background)
        stopTimers();
    else if (m_onScreen && !m_dynamicUpdateTimer.isActive())
        startTimers();
}

// --- Pane ---

void PlaneDetailViewController::setInteractionEnabled(bool enabled)
{
    if (m_collectionView && m_collectionView->isScrollEnabled() != enabled)
        m_collectionView->setScrollEnabled(enabled);
    // Kept even when there is no list yet to pass it on to.
    m_interactionEnabled = enabled;
}

void PlaneDetailViewController::viewWillTransitionToPreview()
{
    // The preview shows the top of the list, so a list left scrolled down jumps back to the
    // header. The count is tested because an empty list has no first item to scroll to.
    if (m_collectionView && m_collectionView->numberOfSections() > 0)
        m_collectionView->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath::forItem(0, 0), sv::CollectionView::ScrollPosition::Top, false);
}

void PlaneDetailViewController::viewWillTransitionToFullscreen(double progress)
{
    // Drives the cross-fade between the pane's card and the full screen header. At a progress of
    // 0.5 the card's picture, the close button and the header's container are all half visible.
    // Values outside 0 to 1 are clamped, and a forced full screen counts as 1 throughout.
    const double p = m_forceFullscreen ? 1.0 : std::clamp(progress, 0.0, 1.0);
    if (m_presentingVC && m_presentingVC->imageView() && !m_presentingVC->imageView()->image().isNull())
        m_presentingVC->imageView()->setAlpha(1.0 - p);
    // On its own the screen always shows its close button.
    if (m_closeButton)
        sv::setAlpha(m_closeButton, m_presentingVC ? p : 1.0);
    if (!m_collectionView)
        return;
    // The header may be scrolled out of sight and have no cell; the cast then gives null and the
    // fade is skipped.
    if (auto* header = dynamic_cast<PlaneDetailHeaderCell*>(
            m_collectionView->cellForItemAtIndexPath(sv::IndexPath::forItem(0, kHeaderSection)))) {
        sv::setAlpha(header->fullscreenContainerView(), p);
        // A container that is still fading lets clicks through to what lies behind it, and takes
        // them itself from 0.9 upwards.
        header->fullscreenContainerView()->setAttribute(Qt::WA_TransparentForMouseEvents, p < 0.9);
    }
}

// Closes in one of three ways. A full screen detail without a pane dismisses itself, a tablet's
// pane closes with its dismissal callback in place, and a phone's pane closes with the callback
// removed. Neither full screen nor in a pane, there is nothing to close.
void PlaneDetailViewController::dismissView()
{
    if (m_forceFullscreen && !m_presentingVC) {
        dismissViewController(true);
        return;
    }
    if (!m_presentingVC)
        return;
    if (m_forceFullscreen) {
        // The tablet's pane goes as the pane goes, reporting its closing as usual.
        m_presentingVC->transitionToState(PaneState::Closed, 0);
        return;
    }
    // Removed before the transition starts, so that closing by this button does not report a
    // dismissal.
    m_presentingVC->setDismissalCallback({});
    m_presentingVC->transitionToState(PaneState::Closed, 0);
}

// --- Reset and data ---

void PlaneDetailViewController::takeAircraftCopy()
{
    // m_data works on a snapshot and does not follow m_plane by itself. The poll, the dynamic
    // timer and the live data notification therefore refresh it before they use m_data.
    m_data->setAircraft(PlaneDetailAircraft::of(*m_plane));
}

void PlaneDetailViewController::resetView()
{
    // Everything after this line reads the emptied data: the reload draws from it and the music is
    // chosen by the new aircraft's flag. The null tests below are needed because setPlane can run
    // before the view has loaded.
    m_data->reset(PlaneDetailAircraft::of(*m_plane), glideClock());
    m_graphData.clear();
    if (m_graphView)
        m_graphView->setData({});
    if (m_presentingVC && m_presentingVC->imageView())
        m_presentingVC->imageView()->setImage(QImage());
    reloadData();
    updateBackgroundMusic();
}

void PlaneDetailViewController::performFullFetch()
{
    // This fetch takes the place of a waiting retry. If it fails too, loadingDidSet starts a new
    // one.
    m_retryTimer.stop();
    m_data->performFullFetch(TARNPlaneDataManager::sharedInstance().playbackActive());
}

void PlaneDetailViewController::performDeltaPoll()
{
    takeAircraftCopy();
    m_data->performPollTick(TARNPlaneDataManager::sharedInstance().playbackActive());
}

// Shows one of three things: the list, the spinner or the failure text. A failed load can still
// count as loading; the list then stays hidden, the spinner goes and the text takes its place.
void PlaneDetailViewController::loadingDidSet()
{
    if (!m_collectionView)
        return;
    const bool loading = m_data->loading();
    const bool failed = m_data->loadFailed();
    m_collectionView->setHidden(loading);
    m_bodyActivityIndicator->setVisible(loading && !failed);
    m_loadFailedView->setVisible(failed);
    // While the poll timer runs it does the asking, so the retry is started only when the poll is
    // idle. Off screen nothing is started; startTimers catches up on the next appearance.
    if (failed && m_onScreen && !m_deltaPollTimer.isActive() && !m_retryTimer.isActive())
        m_retryTimer.start();
}

void PlaneDetailViewController::fullReplyTaken()
{
    // A reply that left no info gives nothing to draw, so the list stays as it is and
    // detailDidLoad is not emitted.
    if (!m_data->info())
        return;
    // The title tells of the aircraft shown, and of a replay, even while the header row, which
    // writes it as it is drawn, is scrolled out of the list: a pane reused for the next aircraft
    // keeps its scroll. Every aircraft comes with a full reply, and so does a replay's start or
    // end, which clears the selection: the refresh between replies leaves the title alone.
    if (m_titleLabel)
        PlaneDetailCellBuilders::updateTitleLine(
            *m_titleLabel, *m_data, TARNPlaneDataManager::sharedInstance().playbackActive());
    // The time zones are set before the reload, because the rows drawn by it show times. The
    // signal goes out last, when the list has been told of the new content.
    updateAirportTimezones();
    sv::ViewAnimation::performWithoutAnimation([this] { reloadData(); });
    emit detailDidLoad();
}

void PlaneDetailViewController::deltaReplyTaken()
{
    updateAirportTimezones();
    reloadData();
}

void PlaneDetailViewController::pictureTaken(PlaneDetailData::Picture picture)
{
    // Each picture reloads only the sections that draw it, which spares the rest of the list. The
    // airline logo appears in two of them. A null thumbnail leaves the pane's card untouched, but
    // the header is still reloaded.
    switch (picture) {
    case PlaneDetailData::Picture::Thumbnail:
        if (!m_data->thumbnailImage().isNull() && m_presentingVC && m_presentingVC->imageView())
            m_presentingVC->imageView()->presentWithImage(m_data->thumbnailImage());
        reloadSectionWithoutAnimation(DetailSections::header);
        break;
    case PlaneDetailData::Picture::AircraftImage:
        reloadSectionWithoutAnimation(DetailSections::aircraft);
        break;
    case PlaneDetailData::Picture::AirlineLogo:
        reloadSectionWithoutAnimation(DetailSections::flight);
        reloadSectionWithoutAnimation(DetailSections::overview);
        break;
    }
}

void PlaneDetailViewController::updateAirportTimezones()
{
    m_data->updateAirportTimezones(TARNSettingsManager::sharedInstance().airportTimezone());
}

void PlaneDetailViewController::reloadData()
{
    if (m_collectionView)
        m_collectionView->reloadData();
}

void PlaneDetailViewController::updateVisibleSections()
{
    m_sections.updateVisibleSections();
}

void PlaneDetailViewController::reloadSectionWithoutAnimation(DetailSections kind)
{
    // Looked up by kind because positions shift: aircraft is section 3 while live is collapsed and
    // section 4 once its extended section is open. A kind that is not visible has no position, and
    // there is nothing to reload.
    const auto section = indexOfSection(kind);
    if (!section || !m_collectionView)
        return;
    sv::ViewAnimation::performWithoutAnimation([&] { m_collectionView->reloadSections({ *section }); });
}

// --- Live values ---

void PlaneDetailViewController::updateDynamicValues()
{
    // Writes new values into cells that are already on screen, with no reload, so that scrolling
    // and presses are not disturbed. A hidden list means the detail is still loading.
    if (!m_collectionView || m_collectionView->isHidden())
        return;
    // Taken before motionOnScreen, so that the speeds, heights and times below all come from the
    // same state of the aircraft.
    takeAircraftCopy();
    const PlaneDetailData::Motion motion = motionOnScreen();
    if (auto* header = dynamic_cast<PlaneDetailHeaderCell*>(
            m_collectionView->cellForItemAtIndexPath(sv::IndexPath::forItem(0, kHeaderSection)))) {
        configureHeaderCell(*header, false);
        PlaneDetailCellBuilders::updateHeaderStatus(*header,
            { m_data.get(), &TARNFlightDataManager::sharedInstance(), motion.altitude, motion.speed, m_forceFullscreen,
                false, timesCountedFrom() });
    }
    if (auto* overview = dynamic_cast<PlaneDetailExpandedOverviewCell*>(
            m_collectionView->cellForItemAtIndexPath(sv::IndexPath::forItem(0, kOverviewSection))))
        configureOverviewCell(*overview, false);
    // With the graph open, the values row may be showing the point the user is dragging over. Live
    // values written here would overwrite it, so the row is left to graphViewDidChangeHighlight
    // and the reloads.
    if (!m_sections.showingGraph()) {
        if (auto* live = dynamic_cast<PlaneDetailGraphDataCell*>(
                m_collectionView->cellForItemAtIndexPath(sv::IndexPath::forItem(1, kLiveSection))))
            PlaneDetailCellBuilders::updateLiveValues(*live,
                planeDetailLiveValues(motion.altitude, motion.speed, motion.heading, std::nullopt,
                    TARNFlightDataManager::sharedInstance()));
    }
    refreshLiveExtendedRows();
}

void PlaneDetailViewController::configureHeaderCell(PlaneDetailHeaderCell& cell, bool updateStaticData)
{
    // Called with updateStaticData true when a cell is dequeued, since a recycled cell may hold
    // old content, and with false from the dynamic timer, where only moving values need writing.
    const PlaneDetailData::Motion motion = motionOnScreen();
    const PlaneDetailCellBuilders::HeaderInputs inputs { m_data.get(), &TARNFlightDataManager::sharedInstance(),
        motion.altitude, motion.speed, m_forceFullscreen, TARNSettingsManager::sharedInstance().showBoldAirportCodes(),
        timesCountedFrom(), TARNPlaneDataManager::sharedInstance().playbackActive() };
    PlaneDetailCellBuilders::configureHeaderCell(cell, inputs, updateStaticData, m_titleLabel);
}

PlaneDetailData::Motion PlaneDetailViewController::motionOnScreen()
{
    return m_data->motionOnScreen(TARNPlaneDataManager::sharedInstance().context(), glideClock());
}

void PlaneDetailViewController::configureOverviewCell(PlaneDetailExpandedOverviewCell& cell, bool updateStaticData)
{
    PlaneDetailCellBuilders::configureOverviewCell(cell,
        { m_data.get(), &TARNFlightDataManager::sharedInstance(), listWidth(),
            TARNSettingsManager::sharedInstance().showBoldAirportCodes(), timesCountedFrom() },
        updateStaticData);
}

// The one clock for the glides: m_data is created, reset, retargeted and read with it. Mixing in
// another clock would make the moving values jump.
double PlaneDetailViewController::glideClock()
{
    return TARNPlaneDataManager::sharedInstance().context().movingClock(sv::currentMediaTime());
}

// Header and overview both count their times from this value, so the two cannot disagree within
// one refresh.
double PlaneDetailViewController::timesCountedFrom()
{
    return TARNPlaneDataManager::sharedInstance().shownTS();
}

double PlaneDetailViewController::listWidth() const
{
    return m_collectionView ? m_collectionView->width() : 0;
}

// --- Graph ---

bool PlaneDetailViewController::planeHasFlightPath() const
{
    bool has = false;
    // The path is guarded by this queue, so it is read there, and only the yes or no leaves the
    // block. The caller waits for the answer and must not be on that queue itself, as a serial
    // queue would then wait for itself.
    TARNPlaneDataManager::sharedInstance().flightPathQueue().sync([&] { has = m_plane->flightPath() != nullptr; });
    return has;
}

void PlaneDetailViewController::toggleGraph()
{
    if (!m_collectionView || !planeHasFlightPath())
        return;
    const bool showing = !m_sections.showingGraph();
    // The change as one batch against what the list shows now, then one reload, so that a quick
    // second toggle can never delete a row the list does not have. The table changes inside the
    // batch, once the list has settled its own counts (see the expansion rows).
    QPointer<PlaneDetailViewController> self(this);
    // The first block captures local variables by reference and so must run before this call
    // returns. The completion may run later and holds copies instead.
    m_collectionView->performBatchUpdates(
        [&] {
            const int shown = m_collectionView->numberOfItemsInSection(kLiveSection);
            m_sections.setShowingGraph(showing);
            const int wanted = m_sections.numberOfItems(kLiveSection);
            if (auto* live = dynamic_cast<PlaneDetailGraphDataCell*>(
                    m_collectionView->cellForItemAtIndexPath(sv::IndexPath::forItem(1, kLiveSection))))
                live->setGraphState(showing, true);
            // The graph is item 2, between the values and the expansion row. Opening takes the
            // section from 3 rows to 4 and inserts item 2; closing takes it from 4 to 3 and
            // deletes item 2. If the list already shows the wanted count, neither is done.
            if (wanted > shown)
                m_collectionView->insertItemsAtIndexPaths({ sv::IndexPath::forItem(2, kLiveSection) });
            else if (wanted < shown && shown >= 3)
                m_collectionView->deleteItemsAtIndexPaths({ sv::IndexPath::forItem(2, kLiveSection) });
        },
        [self, showing](bool) {
            if (!self || self->m_tearingDown || !self->m_collectionView)
                return;
            self->m_collectionView->reloadData();
            // A second toggle may have closed the graph before this completion ran, so the present
            // state is tested along with the one this batch asked for.
            if (showing && self->m_sections.showingGraph())
                self->m_collectionView->scrollToItemAtIndexPathAtScrollPosition(sv::IndexPath::forItem(1, kLiveSection),
                    sv::CollectionView::ScrollPosition::CenteredVertically, true);
        });
}

void PlaneDetailViewController::updateGraphData()
{
    QPointer<PlaneDetailViewController> self(this);
    // Holding the shared pointer keeps the aircraft alive while the queue works, even if the
    // screen moves to another one. The units are read here too, before the work leaves the main
    // thread.
    const std::shared_ptr<TARNPlane> plane = m_plane;
    const PlaneDetailGraphRows::Units units = PlaneDetailGraphRows::Units::current();
    // The path is read on the queue that guards it, in one pass over one record; only the
    // finished rows come back to the main thread.
    TARNPlaneDataManager::sharedInstance().flightPathQueue().async([self, plane, units] {
        std::vector<PlaneDetailGraphRows::Sample> samples;
        // A path of one point makes no line, so it yields no rows, just as a missing path does,
        // and the graph is emptied.
        if (const FlightPath* path = plane->flightPath(); path && path->count() > 1)
            samples = PlaneDetailGraphRows::build(*path, units);
        sv::DispatchQueue::main().async([self, plane, samples = std::move(samples)] {
            // The screen may have been given another aircraft while the rows were built. Rows that
            // belong to the former one are dropped here.
            if (self && self->m_plane == plane)
                self->applyGraphRows(samples);
        });
    });
}

void PlaneDetailViewController::applyGraphRows(const std::vector<PlaneDetailGraphRows::Sample>& samples)
{
    GraphRows rows;
    rows.reserve(samples.size());
    // Each sample becomes a pair of points with the same timestamp, altitude first and speed
    // second. liveCell reads the highlighted points in that order, so the two must not be swapped
    // here alone.
    for (const auto& sample : samples)
        rows.push_back({ std::make_shared<GraphDataPoint>(sample.altitude, sample.timestamp),
            std::make_shared<GraphDataPoint>(sample.speed, sample.timestamp) });
    // A copy stays here so that liveCell can fill the graph view again if the view's row count
    // ever differs.
    m_graphData = rows;
    if (m_graphView)
        m_graphView->setData(std::move(rows));
    reloadData();
    emit graphDataDidChange();
}

void PlaneDetailViewController::graphViewDidChangeHighlight()
{
    if (!m_collectionView || m_collectionView->numberOfSections() <= kLiveSection)
        return;
    // Reloading the values row makes liveCell run again, and that is where the highlighted points
    // are read. The section count is tested first because the list may not have reached the live
    // section yet.
    sv::ViewAnimation::performWithoutAnimation(
        [this] { m_collectionView->reloadItemsAtIndexPaths({ sv::IndexPath::forItem(1, kLiveSection) }); });
}

// --- Tab bar, follow and focus ---

TARNGLMapView* PlaneDetailViewController::glMapView() const
{
    return m_presentingVC ? m_presentingVC->glMapView() : nullptr;
}

void PlaneDetailViewController::updateTabBar()
{
    TARNGLMapView* map = glMapView();
    if (!map || !m_focusModeButton || !m_followPlaneButton)
        return;
    // Red marks a mode that is on. An invalid colour, the same as the tab bar was given in
    // viewDidLoad, takes the mark away again.
    sv::setTintColor(m_focusModeButton, map->inFocusMode() ? QColor(Qt::red) : QColor());
    sv::setTintColor(m_followPlaneButton, map->inFollowMode() ? QColor(Qt::red) : QColor());
}

void PlaneDetailViewController::toggleFollowPlane()
{
    if (!m_presentingVC)
        return;
    TARNGLMapView* map = glMapView();
    TARNMapContainerViewController* container = m_presentingVC->mapContainer();
    TARNMapViewController* mapVC = container ? container->mapVC() : nullptr;
    if (!map || !mapVC)
        return;
    map->setInFollowMode(!map->inFollowMode());
    updateTabBar();
    // The mode is read back from the map after the change. Turning it off ends here; centring and
    // moving the pane belong to turning it on.
    if (!map->inFollowMode())
        return;
    // The position is taken from the aircraft itself, not from the copy in m_data, which may be as
    // old as the last refresh.
    mapVC->setCenterCoordinate(PlaneDetailAircraft::of(*m_plane).coordinate, kFollowZoomLevel, false);
    // A fully open pane goes back to its preview, so that the map with the followed aircraft can
    // be seen.
    if (m_presentingVC->currentState() == PaneState::Open)
        m_presentingVC->transitionToState(PaneState::Preview, 0);
}

void PlaneDetailViewController::toggleFocusMode()
{
    // Focus mode keeps the aircraft in the part of the map the pane leaves free.
    TARNGLMapView* map = glMapView();
    if (!map)
        return;
    map->setInFocusMode(!map->inFocusMode());
    updateTabBar();
}

// --- Share, help and history ---

void PlaneDetailViewController::showShareOptions(QWidget* sender)
{
    if (m_presentingVC)
        m_presentingVC->showShareOptions(m_plane, sender);
}

void PlaneDetailViewController::didSelectExpandedCell(QWidget* button)
{
    if (!button)
        return;
    // A button without a tag property gives 0 from toInt, which could pass for a real help item.
    // The test for a valid property below tells a missing tag from a tag of 0.
    const auto item = detailHelpItemWithTag(button->property("tag").toInt());
    if (!item || !button->property("tag").isValid())
        return;
    const DetailHelpText help = detailHelpText(*item);
    auto* sheet = new sv::AlertController(help.title, help.text, sv::AlertController::Style::ActionSheet);
    sheet->addAction({ sv::localizedString("Done"), sv::AlertController::ActionStyle::Cancel, {} });
    presentViewController(sheet, true);
    if (auto* popover = sheet->popoverPresentationController()) {
        // The button is the whole column of its row: the popover stands beside the row, so that
        // the value it explains stays in sight.
        popover->setSourceView(button);
        popover->setSourceRect(button->rect());
    }
}

void PlaneDetailViewController::showHistory()
{
    if (!m_presentingVC || !m_presentingVC->mapContainer())
        return;
    m_presentingVC->mapContainer()->showPlaneHistoryForADSHEX(m_data->aircraft().adshex);
}

void PlaneDetailViewController::updateBackgroundMusic()
{
    // Without the seasonal flag the player is stopped and released. resetView calls this after
    // m_data has its new aircraft, so the music follows the aircraft shown.
    if (!isVisFlag(m_data->aircraft().visFlag, TARNVisFlag::seasonal)) {
        if (m_backgroundMusicPlayer)
            m_backgroundMusicPlayer->stop();
        m_backgroundMusicPlayer.reset();
        return;
    }
    // An existing player is used again, so moving from one seasonal aircraft to the next does not
    // load the sound twice.
    if (!m_backgroundMusicPlayer) {
        // A missing sound or no audio output leaves the detail silent.
        m_backgroundMusicPlayer
            = sv::LoopingSound::fromFile(sv::ApplicationPaths::bundleFile(QStringLiteral("santa_loop.aiff")));
        if (!m_backgroundMusicPlayer)
            return;
        // A negative count repeats the sound until it is stopped.
        m_backgroundMusicPlayer->setNumberOfLoops(-1);
        m_backgroundMusicPlayer->prepareToPlay();
    }
    m_backgroundMusicPlayer->play();
}

// --- Collection view ---

int PlaneDetailViewController::numberOfSectionsInCollectionView(sv::CollectionView&)
{
    return m_sections.numberOfSections();
}

int PlaneDetailViewController::collectionViewNumberOfItemsInSection(sv::CollectionView&, int section)
{
    return m_sections.numberOfItems(section);
}

sv::CollectionViewCell* PlaneDetailViewController::collectionViewCellForItemAtIndexPath(
    sv::CollectionView& view, const sv::IndexPath& indexPath)
{
    // A position the table does not know falls back to the header. The switch has no default, so a
    // compiler can warn when a new kind of section is added without a case.
    switch (m_sections.sectionAt(indexPath.section).value_or(DetailSections::header)) {
    case DetailSections::header: {
        auto* cell = dequeue<PlaneDetailHeaderCell>(view, DetailCellKind::Header, indexPath);
        configureHeaderCell(*cell, true);
        cell->setDelegate(this);
        return cell;
    }
    case DetailSections::overview: {
        auto* cell = dequeue<PlaneDetailExpandedOverviewCell>(view, DetailCellKind::Overview, indexPath);
        configureOverviewCell(*cell, true);
        return cell;
    }
    case DetailSections::live:
        return liveCell(indexPath);
    case DetailSections::liveExtended:
        return liveExtendedCell(indexPath);
    case DetailSections::aircraft:
        return aircraftCell(indexPath);
    case DetailSections::aircraftExtended:
        return aircraftExtendedCell(indexPath);
    case DetailSections::flight:
        return flightCell(indexPath);
    case DetailSections::flightExtended:
        return flightExtendedCell(indexPath);
    }
    return nullptr;
}

// Items 0 and 1 are the identifiers and the live values. Item 2 is the graph while it is shown;
// otherwise item 2 is the expansion row, which moves to item 3 when the graph is open.
sv::CollectionViewCell* PlaneDetailViewController::liveCell(const sv::IndexPath& indexPath)
{
    sv::CollectionView& view = *m_collectionView;
    const int item = indexPath.item();
    const bool graph = m_sections.showingGraph();
    if (item == 0) {
        auto* cell = dequeue<PlaneDetailThreeColumnCell>(view, DetailCellKind::ThreeColumn, indexPath);
        PlaneDetailCellBuilders::configureIdentifierCell(*cell, m_data->aircraft());
        return cell;
    }
    if (item == 1) {
        auto* cell = dequeue<PlaneDetailGraphDataCell>(view, DetailCellKind::GraphData, indexPath);
        std::optional<DetailGraphHighlight> highlight;
        // The graph reports one point per series while the user drags on it; anything short of
        // both series shows the live values.
        if (graph && m_graphView && m_graphView->highlightedPoints().size() >= 2 && m_graphView->highlightedPoints()[0]
            && m_graphView->highlightedPoints()[1])
            highlight = DetailGraphHighlight { m_graphView->highlightedPoints()[0]->value,
                m_graphView->highlightedPoints()[1]->value };
        const PlaneDetailData::Motion motion = motionOnScreen();
        const auto values = planeDetailLiveValues(
            motion.altitude, motion.speed, motion.heading, highlight, TARNFlightDataManager::sharedInstance());
        PlaneDetailCellBuilders::configureLiveValuesCell(*cell, values, graph, this, [this] { toggleGraph(); });
        return cell;
    }
    if (item == 2 && graph) {
        auto* cell = dequeue<PlaneDetailGraphCell>(view, DetailCellKind::Graph, indexPath);
        cell->setGraph(m_graphView);
        m_graphView->show();
        // applyGraphRows normally fills the view already, and this makes up for a difference. Only
        // the counts are compared, so new rows of equal number have to go through applyGraphRows
        // to be seen.
        if (m_graphView->data().size() != m_graphData.size())
            m_graphView->setData(m_graphData);
        return cell;
    }
    auto* cell = dequeue<PlaneDetailExpansionCell>(view, DetailCellKind::Expansion, indexPath);
    PlaneDetailCellBuilders::configureExpansionCell(*cell, DetailSections::live, m_sections.showingExtendedLiveData(),
        TARNPlaneDataManager::sharedInstance().playbackActive());
    return cell;
}

sv::CollectionViewCell* PlaneDetailViewController::liveExtendedCell(const sv::IndexPath& indexPath)
{
    auto* cell = dequeue<PlaneDetailThreeColumnCell>(*m_collectionView, DetailCellKind::ThreeColumn, indexPath);
    // Records what the row shows, so that refreshLiveExtendedRows can tell whether it has changed.
    // The reference writes straight into the map, which creates the entry on first use.
    std::vector<DetailColumn>& columns = m_liveExtendedShown[indexPath.item()];
    columns = planeDetailLiveExtendedRow(*m_data, indexPath.item(), TARNFlightDataManager::sharedInstance());
    PlaneDetailCellBuilders::configureThreeColumnCell(
        *cell, columns, true, this, [this](QWidget* button) { didSelectExpandedCell(button); });
    return cell;
}

void PlaneDetailViewController::refreshLiveExtendedRows()
{
    const std::optional<int> section = indexOfSection(DetailSections::liveExtended);
    // A section sliding in or out is built whole once it has.
    if (!section || !m_collectionView || m_collectionView->isAnimatingUpdates())
        return;
    QList<sv::IndexPath> changed;
    for (int item = 0; item < m_sections.numberOfItems(*section); ++item) {
        const sv::IndexPath path = sv::IndexPath::forItem(item, *section);
        // A row that is off screen or was never built is passed over, because liveExtendedCell
        // builds it from current values when it comes into view.
        const auto shown = m_liveExtendedShown.find(item);
        if (!m_collectionView->cellForItemAtIndexPath(path) || shown == m_liveExtendedShown.end())
            continue;
        // Only rows whose columns differ are reloaded, so an unchanged row keeps its cell and a
        // press on its button is not cut short. The record needs no update here: the reload runs
        // liveExtendedCell, which writes it.
        if (planeDetailLiveExtendedRow(*m_data, item, TARNFlightDataManager::sharedInstance()) != shown->second)
            changed.push_back(path);
    }
    if (!changed.isEmpty())
        sv::ViewAnimation::performWithoutAnimation([&] { m_collectionView->reloadItemsAtIndexPaths(changed); });
}

sv::CollectionViewCell* PlaneDetailViewController::aircraftCell(const sv::IndexPath& indexPath)
{
    sv::CollectionView& view = *m_collectionView;
    switch (indexPath.item()) {
    case 0: {
        auto* cell = dequeue<PlaneDetailAircraftImageCell>(view, DetailCellKind::AircraftImage, indexPath);
        PlaneDetailCellBuilders::configureAircraftImageCell(*cell, *m_data);
        return cell;
    }
    case 1: {
        auto* cell = dequeue<PlaneDetailTwoColumnCell>(view, DetailCellKind::TwoColumn, indexPath);
        PlaneDetailCellBuilders::configureAircraftTypeCell(*cell, *m_data, this, [this] { showHistory(); });
        // The history opens only where the map screen has its history screens.
        const bool historyAvailable
            = TARNMapContainerViewController::hasScreenFactory(TARNMapContainerViewController::Screen::PlaneHistory);
        // showHistory goes through the pane's map, so without a pane the button is off and its
        // chevron hidden, even when the history screen exists.
        cell->columnTwoButton()->setEnabled(historyAvailable && m_presentingVC);
        cell->columnTwoChevron()->setVisible(historyAvailable && m_presentingVC);
        return cell;
    }
    case 2: {
        auto* cell = dequeue<PlaneDetailThreeColumnCell>(view, DetailCellKind::ThreeColumn, indexPath);
        PlaneDetailCellBuilders::configureThreeColumnCell(*cell, planeDetailAircraftRow(*m_data, 2), false);
        cell->bottomSeparator()->hide();
        return cell;
    }
    // Item 3 is the expansion row, below the photo, the type and the three columns.
    default: {
        auto* cell = dequeue<PlaneDetailExpansionCell>(view, DetailCellKind::Expansion, indexPath);
        PlaneDetailCellBuilders::configureExpansionCell(
            *cell, DetailSections::aircraft, m_sections.showingExtendedAircraftData());
        return cell;
    }
    }
}

sv::CollectionViewCell* PlaneDetailViewController::aircraftExtendedCell(const sv::IndexPath& indexPath)
{
    const auto columns = planeDetailAircraftExtendedRow(*m_data, indexPath.item());
    // Row 2 takes the full width for its first column, while the other rows show three. The
    // columns for this row must not be empty, as front is called on them without a test.
    if (indexPath.item() == 2) {
        auto* cell = dequeue<PlaneDetailSingleColumnCell>(*m_collectionView, DetailCellKind::SingleColumn, indexPath);
        PlaneDetailCellBuilders::configureSingleColumnCell(*cell, columns.front(), true);
        return cell;
    }
    auto* cell = dequeue<PlaneDetailThreeColumnCell>(*m_collectionView, DetailCellKind::ThreeColumn, indexPath);
    PlaneDetailCellBuilders::configureThreeColumnCell(*cell, columns, true);
    return cell;
}

sv::CollectionViewCell* PlaneDetailViewController::flightCell(const sv::IndexPath& indexPath)
{
    sv::CollectionView& view = *m_collectionView;
    switch (indexPath.item()) {
    case 0: {
        auto* cell = dequeue<PlaneDetailFlightHeaderCell>(view, DetailCellKind::FlightHeader, indexPath);
        PlaneDetailCellBuilders::configureFlightHeaderCell(*cell, *m_data);
        return cell;
    }
    case 1: {
        auto* cell = dequeue<PlaneDetailDaysOfOperationCell>(view, DetailCellKind::DaysOfOperation, indexPath);
        PlaneDetailCellBuilders::configureDaysOfOperationCell(*cell, *m_data);
        return cell;
    }
    // Item 2 is the expansion row, below the flight header and the days of operation.
    default: {
        auto* cell = dequeue<PlaneDetailExpansionCell>(view, DetailCellKind::Expansion, indexPath);
        PlaneDetailCellBuilders::configureExpansionCell(
            *cell, DetailSections::flight, m_sections.showingExtendedFlightData());
        return cell;
    }
    }
}

sv::CollectionViewCell* PlaneDetailViewController::flightExtendedCell(const sv::IndexPath& indexPath)
{
    const auto columns = planeDetailFlightExtendedRow(*m_data, indexPath.item());
    // Row 0 has three columns; the rows after it have one, whose text may wrap. They must use the
    // same cell class and first column as measureFlightExtendedRow, or the height reserved will
    // not fit the text.
    if (indexPath.item() == 0) {
        auto* cell = dequeue<PlaneDetailThreeColumnCell>(*m_collectionView, DetailCellKind::ThreeColumn, indexPath);
        PlaneDetailCellBuilders::configureThreeColumnCell(*cell, columns, true);
        return cell;
    }
    auto* cell = dequeue<PlaneDetailSingleColumnCell>(*m_collectionView, DetailCellKind::SingleColumn, indexPath);
    PlaneDetailCellBuilders::configureSingleColumnCell(*cell, columns.front(), true);
    return cell;
}

QSizeF PlaneDetailViewController::collectionViewLayoutSizeForItemAtIndexPath(
    sv::CollectionView& view, sv::CollectionViewLayout&, const sv::IndexPath& indexPath)
{
    const auto kind = m_sections.sectionAt(indexPath.section);
    if (!kind)
        return {};
    // Most heights are fixed, such as 58 for a plain row, or 219 for the overview with status
    // information and 83 without. The header follows the list: at 400 by 800 it is 41 % of 400,
    // which is 164. Wrapping flight rows are measured through the callback.
    PlaneDetailItemSizes::Inputs inputs { QSizeF(view.width(), view.height()), m_data->hasStatusInformation(),
        m_sections.showingGraph(), [this](int item, double width) { return measureFlightExtendedRow(item, width); } };
    return PlaneDetailItemSizes::sizeForItem(*kind, indexPath.item(), inputs);
}

double PlaneDetailViewController::measureFlightExtendedRow(int item, double width)
{
    // One cell is kept off screen purely for measuring and is made on first use, so that a layout
    // pass does not build a new cell for each row.
    if (!m_multiLineSizingCell)
        m_multiLineSizingCell = std::make_unique<PlaneDetailSingleColumnCell>();
    const auto columns = planeDetailFlightExtendedRow(*m_data, item);
    m_multiLineSizingCell->setValue(columns.front().title, columns.front().value);
    return m_multiLineSizingCell->heightForWidth(width);
}

sv::EdgeInsets PlaneDetailViewController::collectionViewLayoutInsetForSectionAtIndex(
    sv::CollectionView&, sv::CollectionViewLayout&, int section)
{
    return m_sections.insets(section);
}

void PlaneDetailViewController::collectionViewDidSelectItemAtIndexPath(
    sv::CollectionView& view, const sv::IndexPath& indexPath)
{
    // The section comes or goes as one batch, then the list is reset once. The table changes
    // inside the batch, after the list has settled its own counts: a reload still pending (a
    // reply or a picture taken since the last layout pass) would otherwise count the changed
    // table as the list's "before", and the batch would not add up.
    QPointer<PlaneDetailViewController> self(this);
    // Copied because the completion may run after the caller's index path is gone.
    const sv::IndexPath tapped = indexPath;
    // Filled in by the batch and read by the completion, which may run after this method has
    // returned; shared ownership keeps it alive for both. It stays empty when the tapped item is
    // not an expansion row, and then the list is neither changed nor reloaded.
    auto change = std::make_shared<std::optional<PlaneDetailSectionTable::ExpansionChange>>();
    view.performBatchUpdates(
        [&] {
            *change = m_sections.toggleExpansionAt(tapped.section, tapped.item());
            if (!*change)
                return;
            if (auto* cell = dynamic_cast<PlaneDetailExpansionCell*>(view.cellForItemAtIndexPath(tapped)))
                cell->setExpansionState((*change)->expanded, true);
            // The table has already changed, so the position is the one the list needs. With
            // everything collapsed, a tap on the live section's row opens its extended section at
            // 3 and moves aircraft from 3 to 4. A second tap deletes section 3 again.
            if ((*change)->expanded)
                view.insertSections({ (*change)->extendedSection });
            else
                view.deleteSections({ (*change)->extendedSection });
        },
        [self, tapped, change](bool) {
            if (!*change || !self || self->m_tearingDown || !self->m_collectionView)
                return;
            self->m_collectionView->reloadData();
            // The tapped path still points at the same row, because the new section opened below
            // it. Centring the row brings the first of the new rows into view.
            if ((*change)->expanded)
                self->m_collectionView->scrollToItemAtIndexPathAtScrollPosition(
                    tapped, sv::CollectionView::ScrollPosition::CenteredVertically, true);
        });
}
