/*
 * Hosts the map screen: it holds the current map provider as a child view controller and lays the
 * count label, the location button and the playback strip over it. The screens it opens come from
 * process-wide factories registered by kind; without a factory the matching button is left out and
 * the request comes to nothing. Its constructor installs it as the shared map host and screen
 * services. Changes to the bars, the strip or the view's size end in positionMapLabel(), which
 * keeps label and button above the strip. Overlay messages, chart warnings and live-data notices
 * meet in the label.
 */
#include <ViewControllers/MapView/TARNMapContainerViewController.h>

#include <ViewControllers/MapView/TARNGMapViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>
#include <ViewControllers/MapView/TARNPlaybackControls.h>

#include <Application/TARNSettingsManager.h>
#include <DataManagers/LocationManager.h>
#include <DataManagers/PermissionsManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButton.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/MapLocationButton.h>
#include <TARNUI/TARNNavigationController.h>

#include <QHash>
#include <QLoggingCategory>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMapScreen)

namespace {
// The hooks are statics inside functions, made at first use, so a registration that runs during
// another unit's static initialisation still finds its table ready. They are shared by all
// containers and outlive each of them.
QHash<int, TARNMapContainerViewController::ScreenFactory>& screenFactories()
{
    static QHash<int, TARNMapContainerViewController::ScreenFactory> factories;
    return factories;
}
TARNMapContainerViewController::LocationFetcher& sharedLocationFetcher()
{
    static TARNMapContainerViewController::LocationFetcher fetcher;
    return fetcher;
}
TARNMapContainerViewController::SearchFactory& sharedSearchFactory()
{
    static TARNMapContainerViewController::SearchFactory factory;
    return factory;
}
TARNMapContainerViewController::DetailPanePresenter& sharedDetailPanePresenter()
{
    static TARNMapContainerViewController::DetailPanePresenter presenter;
    return presenter;
}
TARNMapContainerViewController::FilterIconProvider& sharedFilterIconProvider()
{
    static TARNMapContainerViewController::FilterIconProvider provider;
    return provider;
}
// The span in degrees, both ways, of the region shown around the user when the map zooms to them.
constexpr double kUserLocationSpan = 1.5;
// The map counts as centred on the user while latitude and longitude each differ by less than this
// many degrees.
constexpr float kCentredTolerance = 0.01f;
} // namespace

void TARNMapContainerViewController::setScreenFactory(Screen screen, ScreenFactory factory)
{
    // An empty factory withdraws a screen, because hasScreen() tests the stored function. Its key
    // stays in the table, however, so contains() goes on answering true for it.
    screenFactories()[int(screen)] = std::move(factory);
    // A map screen on show gains (or loses) the button of that screen at once.
    if (auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
        container && container->isViewLoaded())
        container->updateUI();
}

bool TARNMapContainerViewController::hasScreen(Screen screen)
{
    return bool(screenFactories().value(int(screen)));
}

sv::ViewController* TARNMapContainerViewController::makeScreen(Screen screen, const QVariant& argument)
{
    // value() gives an empty function for a kind nobody registered. Working on a copy keeps the
    // function alive even if it registers its own screen anew while it runs. Null therefore means
    // either no factory or a factory that returned no screen, and callers treat both alike.
    const ScreenFactory factory = screenFactories().value(int(screen));
    return factory ? factory(argument) : nullptr;
}

bool TARNMapContainerViewController::hasScreenFactory(Screen screen)
{
    return bool(screenFactories().value(int(screen)));
}

void TARNMapContainerViewController::setLocationFetcher(LocationFetcher fetcher)
{
    sharedLocationFetcher() = std::move(fetcher);
}

TARNMapContainerViewController::LocationFetcher TARNMapContainerViewController::locationFetcher()
{
    return sharedLocationFetcher();
}

void TARNMapContainerViewController::setSearchFactory(SearchFactory factory)
{
    // Read once, in the constructor: a factory set later has no effect on a container that already
    // exists.
    sharedSearchFactory() = std::move(factory);
}

void TARNMapContainerViewController::setDetailPanePresenter(DetailPanePresenter presenter)
{
    sharedDetailPanePresenter() = std::move(presenter);
}

void TARNMapContainerViewController::setFilterIconProvider(FilterIconProvider provider)
{
    // This does not redraw the button. The new image shows from the next
    // updateFilterButtonImage(), which updateUI() calls at its end.
    sharedFilterIconProvider() = std::move(provider);
}

// The label and the location button start without a parent, since the root view does not exist
// yet. updateUI() gives them to it; if that never happens, the destructor deletes them.
TARNMapContainerViewController::TARNMapContainerViewController(QObject* parent)
    : sv::ViewController(parent)
    , m_mapLabelView(new MapLabelView)
    , m_locationButton(new MapLocationButton)
{
    setObjectName(QStringLiteral("mapContainer"));
    m_mapLabelView->setCount(0, 0);
    // A button on the map itself, where every window has room for it: on a light card so that
    // it reads over land, sea and the night side alike.
    m_locationButton->setFixedSize(kLocationButtonSize, kLocationButtonSize);
    // A click on the button leaves the keyboard focus where it was.
    m_locationButton->setFocusPolicy(Qt::NoFocus);
    m_locationButton->setToolTip(sv::localizedString("Show my location"));
    m_locationButton->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 235); border: 1px "
                                                   "solid rgba(0, 0, 0, 40); border-radius: 8px; }"));
    connect(m_locationButton, &QToolButton::clicked, this, [this] { toggleUserLocation(); });
    m_popoverCloseBarButtonItem = new sv::BarButtonItem(
        sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { dismissPopoverWithAnimation(); }, this);
    m_searchCancelBarButtonItem = new sv::BarButtonItem(
        sv::localizedString("Cancel"), sv::BarButtonItem::Style::Plain, [this] { cancelSearch(); }, this);
    // From here on the shared accessors answer with this screen. A container made later takes its
    // place there, which is why the destructor looks before it clears them.
    TARNMapScreenServices::install(this);
    TARNGLMapViewHost::install(this);
    // A long message wraps clear of the location button; a label that grew by a line keeps
    // its bottom above the map's edge.
    m_mapLabelView->setSideInset(kLocationButtonSize + 2 * kLocationButtonMargin);
    connect(m_mapLabelView, &MapLabelView::laidOut, this, &TARNMapContainerViewController::positionMapLabel);
    m_liveDataStateNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(TARNPlaneDataManager::kLiveDataStateChangedNotification), nullptr,
        &sv::DispatchQueue::main(), [this](const sv::Notification&) { showLiveDataNotice(); });
    // m_ownedSearchManager keeps the search alive and m_searchManager is the pointer the other
    // methods use. Without a factory both stay null, and the methods here test for that.
    if (const SearchFactory& makeSearch = sharedSearchFactory()) {
        m_ownedSearchManager = makeSearch(*this);
        m_searchManager = m_ownedSearchManager.get();
    }
}

TARNMapContainerViewController::~TARNMapContainerViewController()
{
    // A newer container may have installed itself meanwhile; its registration must survive the end
    // of this one.
    if (TARNMapScreenServices::shared() == this)
        TARNMapScreenServices::install(nullptr);
    if (TARNGLMapViewHost::shared() == this)
        TARNGLMapViewHost::install(nullptr);
    if (m_mapVC)
        m_mapVC->teardown();
    // The view may have gone first and taken the label and the button with it.
    if (m_mapLabelView && !m_mapLabelView->parent())
        delete m_mapLabelView.data();
    if (m_locationButton && !m_locationButton->parent())
        delete m_locationButton.data();
}

TARNMapViewController* TARNMapContainerViewController::mapVC() const
{
    return m_mapVC;
}

void TARNMapContainerViewController::loadView()
{
    auto* plain = new QWidget;
    plain->setObjectName(QStringLiteral("mapContainerView"));
    // A child widget lets its parent show through unless it fills its own background, so the black
    // set below needs this. It is what shows while no map covers the view.
    plain->setAutoFillBackground(true);
    QPalette palette = plain->palette();
    palette.setColor(QPalette::Window, Qt::black);
    plain->setPalette(palette);
    setView(plain);
}

void TARNMapContainerViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    updateUI();
    // Bars that were hidden when another screen covered this one are back when the user returns.
    setToolbarsVisible(true, false);
}

void TARNMapContainerViewController::viewWillLayoutSubviews()
{
    if (m_mapVC && m_mapVC->isViewLoaded())
        m_mapVC->view()->setGeometry(view()->rect());
    // The strip is laid out first, because the label and the button take their bottom edge from
    // its new geometry. Likewise the label is measured again before it is placed, as its position
    // depends on its height.
    layoutPlaybackControls();
    // The label wraps to the window's width: a narrower window may need more lines.
    if (m_mapLabelView)
        m_mapLabelView->updateLayout();
    positionMapLabel();
}

// Takes a child out of this screen without deleting it; that is left to the caller. The child
// hears of it first, then its view goes, then the relation is cut. A view that was not loaded is
// left alone, since asking for it would create it just to remove it.
void TARNMapContainerViewController::detachChild(sv::ViewController* child)
{
    child->willMoveToParentViewController(nullptr);
    if (child->isViewLoaded()) {
        child->view()->hide();
        child->view()->setParent(nullptr);
    }
    child->removeFromParentViewController();
}

void TARNMapContainerViewController::loadMapWithProvider(MapProvider provider, const QVariantMap& options)
{
    // The old map is gone from the screen before the new one is made, so two maps never share the
    // view, and m_mapVC is null in between. Deletion waits for the event loop, because the change
    // of provider may have been asked for from one of the old map's own handlers.
    if (m_mapVC) {
        TARNMapViewController* old = m_mapVC;
        old->teardown();
        detachChild(old);
        m_mapVC = nullptr;
        old->deleteLater();
    }
    TARNMapViewController* map = nullptr;
    if (provider == MapProvider::vectorKit)
        map = new TARNGMapViewController(options);
    else
        map = new TARNMapKitViewController(options);
    // Both members are set before map->view() loads the view, so that a call coming back to this
    // screen during loading finds the new map and its provider.
    m_mapProvider = provider;
    m_mapVC = map;
    QWidget* mapView = map->view();
    mapView->setGeometry(view()->rect());
    map->willMoveToParentViewController(this);
    // The map lies under the label and the playback controls.
    mapView->setParent(view());
    mapView->lower();
    // Qt hides a widget when it is given a new parent, so it has to be shown again.
    mapView->show();
    addChildViewController(map);
    map->didMoveToParentViewController(this);

    // A new map knows nothing of the user's position. It is fetched again here, without moving the
    // camera.
    if (TARNSettingsManager::sharedInstance().showUserLocation())
        showUserLocation(false);
}

// Makes a bar item around a real button and hands that button to the action, so that a popover can
// hang from it. An empty image name leaves the button without an icon; the filter button is made
// that way and gets its icon from updateFilterButtonImage(). The item is a child of this screen
// until updateUI() replaces it.
sv::BarButtonItem* TARNMapContainerViewController::makeImageButton(
    const QString& image, std::function<void(QWidget*)> action)
{
    auto* button = new sv::BarButton;
    button->setObjectName(QStringLiteral("barButton:%1").arg(image));
    button->setFixedSize(kBarButtonSize, kBarButtonSize);
    button->setIconSize(QSize(kBarButtonSize, kBarButtonSize));
    button->setFocusPolicy(Qt::NoFocus);
    if (!image.isEmpty())
        button->setIcon(sv::iconNamed(image));
    connect(button, &sv::BarButton::clicked, this, [button, action = std::move(action)] { action(button); });
    return new sv::BarButtonItem(button, this);
}

void TARNMapContainerViewController::updateUI()
{
    QWidget* root = view();
    if (m_searchManager)
        navigationItem()->setTitleView(m_searchManager->searchBar());
    // Comparing parents makes this run once for each root view, though updateUI() runs at every
    // appearance and whenever a screen is registered.
    if (m_mapLabelView->parentWidget() != root) {
        m_mapLabelView->setParent(root);
        m_mapLabelView->show();
        // A map screen made while the polls fail says so from the start.
        showLiveDataNotice();
    }
    m_mapLabelView->raise();
    // Unlike the label, the button follows the bars: if it joins the view while they are hidden,
    // it starts hidden too.
    if (m_locationButton->parentWidget() != root) {
        m_locationButton->setParent(root);
        m_locationButton->setVisible(m_toolbarsVisible);
    }
    m_locationButton->raise();

    // The old items are deleted later, not at once: the navigation item still holds them until the
    // two place calls below, and this method may have been reached through a click on one of them.
    for (const QPointer<sv::BarButtonItem>& item : { m_menuBarButtonItem, m_arBarButtonItem, m_filtersBarButtonItem,
             m_playbackBarButtonItem, m_bookmarksBarButtonItem, m_chartsBarButtonItem })
        if (item)
            item->deleteLater();
    // A button whose screen nobody provides would do nothing: each is made only while its
    // screen is registered (see setScreenFactory).
    const auto buttonFor = [this](Screen screen, const QString& image,
                               void (TARNMapContainerViewController::*show)(QWidget*)) {
        return hasScreen(screen) ? makeImageButton(image, [this, show](QWidget* sender) { (this->*show)(sender); })
                                 : nullptr;
    };
    m_menuBarButtonItem = buttonFor(Screen::Menu, QStringLiteral("menu"), &TARNMapContainerViewController::showMenu);
    m_arBarButtonItem = buttonFor(Screen::AR, QStringLiteral("AR"), &TARNMapContainerViewController::showAR);
    // The filter button's badge image comes from the filter engine.
    m_filtersBarButtonItem = buttonFor(Screen::Filters, QString(), &TARNMapContainerViewController::showFilters);
    m_playbackBarButtonItem = buttonFor(
        Screen::PlaybackControls, QStringLiteral("playback"), &TARNMapContainerViewController::showPlaybackControls);
    m_bookmarksBarButtonItem
        = buttonFor(Screen::Bookmarks, QStringLiteral("bookmarks"), &TARNMapContainerViewController::showBookmarks);
    m_chartsBarButtonItem
        = buttonFor(Screen::ChartList, QStringLiteral("charts"), &TARNMapContainerViewController::showChartList);
    placeLeftBarButtonItems();
    placeRightBarButtonItems();
    positionMapLabel();
    // The filter button has just been made anew without an icon, so its image must be set again
    // after each rebuild.
    updateFilterButtonImage();
}

void TARNMapContainerViewController::placeLeftBarButtonItems()
{
    // The filters narrow what the whole map shows, so their button sits beside the menu; each
    // is there only when the application has its screen.
    QList<sv::BarButtonItem*> items;
    // With both screens registered, a wide bar shows the menu and then the filters, while a
    // compact one keeps the menu alone. An item that was not made is null and is passed over.
    for (const QPointer<sv::BarButtonItem>& item : { m_menuBarButtonItem, m_filtersBarButtonItem })
        if (item && (item == m_menuBarButtonItem || !barHoldsOnlyMenuAndCamera()))
            items.append(item);
    navigationItem()->setLeftBarButtonItems(items);
}

bool TARNMapContainerViewController::barHoldsOnlyMenuAndCamera() const
{
    // A narrow bar leaves its room to the search: the other tools are a click away in the menu.
    return traitCollection().horizontalSizeClass == sv::SizeClass::Compact;
}

void TARNMapContainerViewController::traitCollectionDidChange()
{
    // A change of size class makes no new items. The existing ones are sorted out again, so a tool
    // dropped from a narrow bar returns when the bar widens.
    sv::ViewController::traitCollectionDidChange();
    placeLeftBarButtonItems();
    placeRightBarButtonItems();
}

void TARNMapContainerViewController::updateFilterButtonImage()
{
    // There is no item while the filter screen is not registered, and then there is nothing to
    // draw on.
    auto* button = m_filtersBarButtonItem ? qobject_cast<QToolButton*>(m_filtersBarButtonItem->customView()) : nullptr;
    if (!button || !sharedFilterIconProvider())
        return;
    QImage image = sharedFilterIconProvider()();
    // A template image carries a shape without colours of its own, so it is painted in the view's
    // tint. Other images keep their colours.
    if (sv::renderingMode(image) == sv::ImageRenderingMode::AlwaysTemplate)
        image = sv::tintedImage(image, sv::tintColor(view()));
    button->setIcon(QIcon(QPixmap::fromImage(image)));
}

void TARNMapContainerViewController::placeRightBarButtonItems()
{
    // The map's own tools sit beside the camera view, where the eye goes after the search:
    // playback, bookmarks and the chart list.
    // A button shows only when there is a screen behind it.
    QList<sv::BarButtonItem*> items;
    // The camera entry is simply true because its item is null when the screen is not registered,
    // and the loop tests for that. In a compact bar the camera is the one item of these four that
    // stays.
    const std::pair<QPointer<sv::BarButtonItem>, bool> candidates[] = { { m_arBarButtonItem, true },
        { m_playbackBarButtonItem, screenFactories().contains(int(Screen::PlaybackControls)) },
        { m_bookmarksBarButtonItem, screenFactories().contains(int(Screen::Bookmarks)) },
        { m_chartsBarButtonItem, screenFactories().contains(int(Screen::ChartList)) } };
    for (const auto& [item, shown] : candidates)
        if (item && shown && (item == m_arBarButtonItem || !barHoldsOnlyMenuAndCamera()))
            items.append(item);
    navigationItem()->setRightBarButtonItems(items);
}

void TARNMapContainerViewController::setToolbarsVisible(bool visible, bool animated)
{
    // Set before anything is laid out: layoutPlaybackControls() reads it to choose the strip's
    // place, and positionMapLabel() further down reads where the strip then lies.
    m_toolbarsVisible = visible;
    if (sv::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(!visible, animated);
    layoutPlaybackControls();
    // The location button is one of the map's tools: it goes and comes back with the bars.
    if (m_locationButton && m_locationButton->parentWidget())
        m_locationButton->setVisible(visible);
    positionMapLabel();
    // Focus held inside the view is given up with the bars, so that keys do not go on to a control
    // the user no longer works with.
    if (!visible && isViewLoaded())
        if (QWidget* focused = view()->focusWidget())
            focused->clearFocus();
}

void TARNMapContainerViewController::positionMapLabel()
{
    QWidget* superview = m_mapLabelView ? m_mapLabelView->parentWidget() : nullptr;
    if (!superview)
        return;
    // In a view 800 wide and 600 high with no strip, a label of 200 by 40 starts at x = 400 - 100
    // = 300 and y = 600 - 40 less the margin. The location button is placed from here as well, so
    // callers need this one call for both.
    const int bottom = mapControlsBottom(superview);
    m_mapLabelView->move(superview->width() / 2 - m_mapLabelView->width() / 2,
        bottom - m_mapLabelView->height() - kMapLabelBottomMargin);
    positionLocationButton();
}

void TARNMapContainerViewController::positionLocationButton()
{
    QWidget* superview = m_locationButton ? m_locationButton->parentWidget() : nullptr;
    if (!superview)
        return;
    m_locationButton->move(superview->width() - m_locationButton->width() - kLocationButtonMargin,
        mapControlsBottom(superview) - m_locationButton->height() - kLocationButtonBottomMargin);
}

int TARNMapContainerViewController::mapControlsBottom(const QWidget* superview) const
{
    // The label and the location button sit at the bottom of the map, above the playback strip
    // (and its knob) while that is on screen.
    int bottom = superview->height();
    // A strip slid below the edge has a top greater than the view's height, and the minimum then
    // gives the height itself: with bars hidden, label and button rest at the map's own bottom. A
    // strip that does not share their parent is ignored, since its geometry would be in other
    // coordinates.
    if (m_playbackVC && m_playbackVC->isViewLoaded() && m_playbackVC->view()->parentWidget() == superview)
        bottom = std::min(bottom, m_playbackVC->view()->geometry().top());
    return bottom;
}

QRect TARNMapContainerViewController::anchorRectFor(QWidget* sender) const
{
    if (!sender || !sender->parentWidget())
        return {};
    // The button may sit in the navigation bar, outside this view's own tree, so its corner goes
    // through global coordinates. The rectangle can therefore lie outside the view's bounds. A
    // missing sender gives an empty one.
    const QPoint global = sender->parentWidget()->mapToGlobal(sender->geometry().topLeft());
    return QRect(viewIfLoaded()->mapFromGlobal(global), sender->size());
}

void TARNMapContainerViewController::presentPopoverScreen(
    sv::ViewController* screen, QWidget* sender, sv::BarButtonItem* item)
{
    // Tested before anything is dismissed, so a request for a screen nobody provides leaves an
    // open popover as it is.
    if (!screen)
        return;
    // A screen asked for from outside the bar (the settings behind a refusal's "Open Settings")
    // hangs from the menu button, where the user otherwise finds it, instead of from the window's
    // corner under the bar.
    if (!sender && !item && m_menuBarButtonItem)
        sender = m_menuBarButtonItem->widget();
    auto* navigation = new TARNNavigationController(screen);
    // Measured while the sender is sure to exist: it may belong to the popover that the next line
    // closes.
    const QRect anchor = anchorRectFor(sender);
    dismissPopover();
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::Popover);
    presentViewController(navigation, true);
    const sv::TraitCollection traits = traitCollection();
    // In a compact window there may be no room outside the popover to click on, so the screen
    // needs a "Close". This screen becomes the delegate further down, after presenting, so the
    // first time is seen to here; the delegate methods take care of later changes.
    if (traits.isCompactInEitherDirection())
        putCloseItemOnFirstScreen(navigation);
    sv::PopoverPresentationController* popover = navigation->popoverPresentationController();
    popover->setPermittedArrowDirections(unsigned(sv::PopoverArrowDirection::Any));
    // A bar item takes precedence over a rectangle. With neither an item nor a sender the
    // rectangle is empty.
    if (item) {
        popover->setBarButtonItem(item);
    } else {
        popover->setSourceView(view());
        popover->setSourceRect(anchor);
    }
    popover->setDelegate(this);
    // A click into the search field beside the popover reaches the field, whose search then
    // takes the popover's place, and what the user goes on to type lands in it.
    if (m_searchManager && m_searchManager->searchBar())
        popover->setPassthroughViews({ m_searchManager->searchBar() });
}

// Puts the item on the root screen of the stack, so screens pushed on top of it keep their own
// left item. One shared item serves each popover in turn. A controller that is not a navigation
// controller, or has no screens, is left unchanged.
void TARNMapContainerViewController::putCloseItemOnFirstScreen(sv::ViewController* presented)
{
    auto* navigation = qobject_cast<sv::NavigationController*>(presented);
    if (!navigation || navigation->viewControllers().isEmpty())
        return;
    navigation->viewControllers().first()->navigationItem()->setLeftBarButtonItem(m_popoverCloseBarButtonItem);
}

void TARNMapContainerViewController::removeCloseItemFromFirstScreen(sv::ViewController* presented)
{
    auto* navigation = qobject_cast<sv::NavigationController*>(presented);
    if (!navigation || navigation->viewControllers().isEmpty())
        return;
    navigation->viewControllers().first()->navigationItem()->setLeftBarButtonItem(nullptr);
}

sv::ViewController* TARNMapContainerViewController::viewControllerForAdaptivePresentationStyle(
    sv::PopoverPresentationController& controller, sv::ModalPresentationStyle style)
{
    Q_UNUSED(style);
    // The call serves as the sign that the popover is about to take another form. No other
    // controller is offered: the one already presented stays and gains its "Close".
    putCloseItemOnFirstScreen(controller.presentedViewController());
    return nullptr;
}

void TARNMapContainerViewController::prepareForPopoverPresentation(sv::PopoverPresentationController& controller)
{
    // A real popover closes by a click outside it; it needs no "Close".
    removeCloseItemFromFirstScreen(controller.presentedViewController());
}

// This and the other bar actions need no test for a missing screen, because makeScreen() then
// gives null and presentPopoverScreen() ignores it.
void TARNMapContainerViewController::showMenu(QWidget* sender)
{
    presentPopoverScreen(makeScreen(Screen::Menu, {}), sender);
}

void TARNMapContainerViewController::showBookmarks(QWidget* sender)
{
    presentPopoverScreen(makeScreen(Screen::Bookmarks, {}), sender);
}

void TARNMapContainerViewController::showChartList(QWidget* sender)
{
    presentPopoverScreen(makeScreen(Screen::ChartList, {}), sender);
}

void TARNMapContainerViewController::showFilters(QWidget* sender)
{
    presentPopoverScreen(makeScreen(Screen::Filters, {}), sender);
}

void TARNMapContainerViewController::showSettings(sv::BarButtonItem* sender, const QVariant& argument)
{
    // The argument goes to the factory as it is. When the sender is null too, the popover hangs
    // from the menu button.
    presentPopoverScreen(makeScreen(Screen::Settings, argument), nullptr, sender);
}

void TARNMapContainerViewController::showTARNApps()
{
    sv::ViewController* apps = makeScreen(Screen::TARNApps, {});
    if (!apps)
        return;
    auto* navigation = new sv::NavigationController(apps);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

void TARNMapContainerViewController::showAR(QWidget* sender)
{
    Q_UNUSED(sender);
    if (!screenFactories().contains(int(Screen::AR))) {
        qCInfo(lcMapScreen) << "No camera view to show";
        return;
    }
    // The camera view needs the camera and the position: both are asked for first.
    QPointer<TARNMapContainerViewController> weakSelf(this);
    const QList<int> permissions { int(PermissionsManager::Permission::camera),
        int(PermissionsManager::Permission::location) };
    // The answer may come long after the question, when this screen has gone. The camera screen is
    // made once both permissions are granted, so a refusal builds nothing.
    PermissionsManager::fetchPermissionsFromViewControllerWithCallback(permissions, this, [weakSelf](bool granted) {
        if (!weakSelf || !granted)
            return;
        sv::ViewController* camera = makeScreen(Screen::AR, {});
        if (!camera)
            return;
        auto* navigation = new TARNNavigationController(camera);
        navigation->setNavigationBarHidden(true, false);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FullScreen);
        weakSelf->presentViewController(navigation, true);
    });
}

void TARNMapContainerViewController::showNearbyPlanes(QWidget* sender)
{
    Q_UNUSED(sender);
    sv::ViewController* list = makeScreen(Screen::NearbyPlanes, {});
    if (!list)
        return;
    auto* navigation = new TARNNavigationController(list);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

void TARNMapContainerViewController::showPreviousFlightsForFlightNo(const QString& flightNo)
{
    sv::ViewController* flights = makeScreen(Screen::PreviousFlights, flightNo);
    if (!flights)
        return;
    auto* navigation = new sv::NavigationController(flights);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    frontmostPresentedViewController()->presentViewController(navigation, true);
}

void TARNMapContainerViewController::showPlaneHistoryForADSHEX(const QString& adshex)
{
    sv::ViewController* history = makeScreen(Screen::PlaneHistory, adshex);
    if (!history)
        return;
    auto* navigation = new sv::NavigationController(history);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    // The aircraft's detail pane, or a screen over it, asks for this while it is presented:
    // it goes over the pane rather than being refused by the map screen underneath.
    frontmostPresentedViewController()->presentViewController(navigation, true);
}

void TARNMapContainerViewController::showPlaybackControlsWithDate(const QDateTime& date)
{
    // One strip at a time: a further request moves the existing one to the new date. The first
    // date reaches a new strip through its factory's argument instead.
    if (m_playbackVC) {
        if (auto* controls = dynamic_cast<TARNPlaybackControls*>(m_playbackVC.data()))
            controls->startPlaybackWithDate(date);
        return;
    }
    sv::ViewController* playback = makeScreen(Screen::PlaybackControls, date);
    if (!playback)
        return;
    // The order matters: layoutPlaybackControls() returns at once while this member is null, and
    // positionMapLabel() at the end counts the strip only when its view already has this view as
    // its parent.
    m_playbackVC = playback;
    addChildViewController(playback);
    QWidget* controls = playback->view();
    controls->setParent(view());
    layoutPlaybackControls();
    controls->raise();
    controls->show();
    playback->didMoveToParentViewController(this);
    positionMapLabel();
}

void TARNMapContainerViewController::layoutPlaybackControls()
{
    if (!m_playbackVC || !m_playbackVC->isViewLoaded() || !isViewLoaded())
        return;
    // The strip is the bottom 60 points; a taller view holds room above it for what stands
    // over the map (the speed knob). Hidden bars slide it below the bottom edge.
    QWidget* controls = m_playbackVC->view();
    const QSize hint = controls->sizeHint();
    const int height = hint.isValid() ? std::max(hint.height(), int(kPlaybackControlsHeight)) : kPlaybackControlsHeight;
    const QRect bounds = view()->rect();
    // For a view 600 high and a strip asking for 90 of which 60 are the strip proper, visible bars
    // put the top at 510. Hidden bars put it at 600 + 30 = 630, below the edge with all it
    // carries. A strip asking for less than 60 gets 60.
    const int top = m_toolbarsVisible ? bounds.height() - height : bounds.height() + (height - kPlaybackControlsHeight);
    controls->setGeometry(0, top, bounds.width(), height);
}

void TARNMapContainerViewController::hidePlaybackControls()
{
    if (!m_playbackVC)
        return;
    sv::ViewController* playback = m_playbackVC;
    detachChild(playback);
    // Cleared before the label is placed, so that label and button drop back to the map's edge.
    // Deletion waits for the event loop, as the request may come from a button on the strip
    // itself.
    m_playbackVC = nullptr;
    playback->deleteLater();
    positionMapLabel();
}

void TARNMapContainerViewController::setShowLoadingActivityIndicator(bool show)
{
    // Casting a null pointer gives null, so a call made while no strip is on screen is simply
    // dropped. The same holds for startPlaybackWithDate() and playbackUpdateUI().
    if (auto* controls = dynamic_cast<TARNPlaybackControls*>(m_playbackVC.data()))
        controls->setShowLoadingActivityIndicator(show);
}

void TARNMapContainerViewController::startPlaybackWithDate(const QDateTime& date)
{
    if (auto* controls = dynamic_cast<TARNPlaybackControls*>(m_playbackVC.data()))
        controls->startPlaybackWithDate(date);
}

void TARNMapContainerViewController::showCoverageGapAlert(const QString& adshex, double timestamp)
{
    auto* alert = new sv::AlertController(sv::localizedString("Coverage Gap"),
        sv::localizedString("Sorry, this plane has flown outside of our tracking network temporarily.\nDon't worry, "
                            "we'll pick it up again soon!\nPress skip to fast forward."),
        sv::AlertController::Style::Alert);
    // The last argument is the button's index, 0 for Cancel and 1 for Skip, in the order they are
    // added. Both actions carry their own copy of the aircraft and the time, because the alert is
    // still open after this method has returned.
    alert->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, [adshex, timestamp] {
                          TARNPlaneDataManager::sharedInstance().alertViewClickedButtonAtIndex(adshex, timestamp, 0);
                      } });
    alert->addAction({ sv::localizedString("Skip"), sv::AlertController::ActionStyle::Default, [adshex, timestamp] {
                          TARNPlaneDataManager::sharedInstance().alertViewClickedButtonAtIndex(adshex, timestamp, 1);
                      } });
    frontmostPresentedViewController()->presentViewController(alert, true);
}

void TARNMapContainerViewController::toggleSearchUI(bool begin)
{
    // Any idiom other than Pad is treated as a phone here: rendering pauses during the search and
    // the bar gets a "Cancel". On a Pad the map keeps drawing and an open popover is closed.
    const bool phone = traitCollection().idiom != sv::UserInterfaceIdiom::Pad;
    TARNGLMapView* overlay = m_mapVC ? m_mapVC->glMapView() : nullptr;
    if (begin) {
        // A search opened without a click on its field (the search shortcut) may find the bars
        // hidden by a click on the map: the field comes back to type into, and the results hang
        // below it as they do after a click.
        if (!m_toolbarsVisible)
            setToolbarsVisible(true, false);
        if (phone && overlay)
            overlay->pauseRendering();
        else if (!phone)
            dismissPopover();
        // The items leave the bar but still exist, so the place calls in the other branch can put
        // the same ones back. "Cancel" goes with them, since those calls set the whole right side.
        navigationItem()->setLeftBarButtonItem(nullptr, true);
        navigationItem()->setRightBarButtonItem(phone ? m_searchCancelBarButtonItem : nullptr, true);
    } else {
        // The counterpart of the pause at the beginning. Without it a phone's overlay would stand
        // still after the search closed.
        if (phone && overlay)
            overlay->startRendering();
        placeLeftBarButtonItems();
        placeRightBarButtonItems();
    }
}

void TARNMapContainerViewController::cancelSearch()
{
    // Closing tells the search's delegate, this screen, which puts the bars back.
    if (m_searchManager)
        m_searchManager->closeSearch({});
    else
        toggleSearchUI(false);
}

void TARNMapContainerViewController::showUserLocation(bool zoom)
{
    QPointer<TARNMapContainerViewController> weakSelf(this);
    // One handler takes both outcomes, and a position that comes with an error text counts as a
    // failure. It looks up the map when the answer arrives, so if the provider changed during the
    // fetch, the marker goes to the map now on show.
    auto handle = [weakSelf, zoom](std::optional<sv::Coordinate2D> location, const QString& error) {
        if (!weakSelf || !weakSelf->m_mapVC)
            return;
        TARNMapViewController* map = weakSelf->m_mapVC;
        if (location && error.isEmpty()) {
            if (zoom)
                map->setMapRegion({ *location, { kUserLocationSpan, kUserLocationSpan } });
            // The position is given before the marker is switched on, so that it does not first
            // appear at an older place.
            map->setUserLocation(location);
            map->setShowingUserLocation(true);
        } else {
            map->setShowingUserLocation(false);
            qCWarning(lcMapScreen) << "Unable to determine location" << error;
            // Said over whatever the map screen shows now, so that it is seen.
            LocationManager::showErrorFromViewController(weakSelf->frontmostPresentedViewController());
        }
    };
    // Without a source the handler runs at once with no position and takes the failure path, so
    // the user gets the same error as after a failed fetch.
    if (const LocationFetcher fetcher = locationFetcher())
        fetcher(std::move(handle));
    else
        handle(std::nullopt, QStringLiteral("no location source"));
}

void TARNMapContainerViewController::toggleUserLocation()
{
    if (!m_mapVC)
        return;
    const auto location = m_mapVC->userLocation();
    const sv::Coordinate2D centre = m_mapVC->centerCoordinate();
    // The button hides the marker if the map is already centred on it and otherwise goes to the
    // user. With the user at latitude 51.500 and the centre at 51.505, on the same longitude, a
    // click hides the marker. After a pan to 51.520 it fetches the position again and centres
    // there.
    if (location && m_mapVC->showingUserLocation()
        && std::fabs(float(centre.latitude - location->latitude)) < kCentredTolerance
        && std::fabs(float(centre.longitude - location->longitude)) < kCentredTolerance) {
        m_mapVC->setShowingUserLocation(false);
        return;
    }
    showUserLocation(true);
}

void TARNMapContainerViewController::showDetailPaneForAnnotation(const std::shared_ptr<TARNAnnotation>& annotation)
{
    const DetailPanePresenter presenter = sharedDetailPanePresenter();
    if (!presenter)
        return;
    // The presenter is given the pane now open, or null, and what it returns becomes the current
    // one. detailViewDidClose() compares against this pointer to tell a current pane from one that
    // has been replaced.
    m_detailPresentationVC = presenter(*this, m_detailPresentationVC, annotation);
}

void TARNMapContainerViewController::dismissDetailPane()
{
    if (!m_detailPresentationVC)
        return;
    // The pointer is not cleared here. A pane reports its closing through detailViewDidClose(),
    // which needs it to recognise the pane and then clears it. A screen without the pane interface
    // is dismissed like any other.
    if (auto* pane = dynamic_cast<DetailPresentationPane*>(m_detailPresentationVC.data()))
        pane->dismiss({});
    else
        m_detailPresentationVC->dismissViewController(true);
}

void TARNMapContainerViewController::detailViewDidClose(const QObject& closed)
{
    // A pane that goes after a newer one took its place leaves the selection to the newer one.
    if (&closed != m_detailPresentationVC.data())
        return;
    // The pane's marker is read while the pane can still be reached. The pointer is then cleared
    // before the selection changes, so that a call to dismissDetailPane() resulting from that
    // change finds no pane.
    const auto* pane = dynamic_cast<const DetailPresentationPane*>(m_detailPresentationVC.data());
    const TARNAnnotationPtr shown = pane ? pane->annotation() : nullptr;
    m_detailPresentationVC = nullptr;
    TARNGLMapView* map = m_mapVC ? m_mapVC->glMapView() : nullptr;
    if (!map)
        return;
    const TARNAnnotationPtr selected = map->selectedAnnotation();
    // A user who picked another aircraft while the pane was closing keeps that selection. When the
    // pane shows no marker, or its own is still selected, the selection is cleared.
    if (shown && selected && selected != shown)
        return;
    map->selectAnnotation(nullptr);
}

void TARNMapContainerViewController::setCountWithMax(unsigned count, unsigned max)
{
    // Once in the view, the label belongs to it and can go before this screen does. The guarded
    // pointer is then null, and late counts or messages are dropped.
    if (m_mapLabelView)
        m_mapLabelView->setCount(count, max);
}

void TARNMapContainerViewController::setMapLabelMessage(const QString& message)
{
    m_overlayMessage = message;
    showMapLabelMessage();
}

void TARNMapContainerViewController::setChartWarning(const QString& warning)
{
    m_chartWarning = warning;
    showMapLabelMessage();
}

void TARNMapContainerViewController::showMapLabelMessage()
{
    if (!m_mapLabelView)
        return;
    // The overlay's message goes before the chart warning. Both are stored, so a warning that came
    // in while a message was up appears as soon as the message is set to empty.
    const QString& shown = m_overlayMessage.isEmpty() ? m_chartWarning : m_overlayMessage;
    m_mapLabelView->setMessage(shown.isEmpty() ? QString() : shown);
}

void TARNMapContainerViewController::showLiveDataNotice()
{
    if (!m_mapLabelView)
        return;
    // An empty map or a count that stands still says nothing of why: the label says it.
    QString notice;
    // Receiving leaves the text empty, and that empty text is passed on, replacing the notice of
    // an earlier failure. The notice is kept apart from the label's message, so neither overwrites
    // the other.
    switch (TARNPlaneDataManager::sharedInstance().liveDataState()) {
    case TARNPlaneDataManager::LiveDataState::Receiving:
        break;
    case TARNPlaneDataManager::LiveDataState::Unreachable:
        notice = sv::localizedString("Unable to reach the Skyvane service");
        break;
    case TARNPlaneDataManager::LiveDataState::Failing:
        notice = sv::localizedString("The Skyvane service returned an error");
        break;
    }
    m_mapLabelView->setNotice(notice);
}

void TARNMapContainerViewController::setMapLabelHideCount(bool hide)
{
    if (m_mapLabelView)
        m_mapLabelView->setHideCount(hide);
}

void TARNMapContainerViewController::playbackUpdateUI()
{
    if (auto* controls = dynamic_cast<TARNPlaybackControls*>(m_playbackVC.data()))
        controls->updateUI();
}

QMarginsF TARNMapContainerViewController::detailPaneEdgeInsets() const
{
    // With no pane, or one without the pane interface, the margins are zero and the whole map
    // counts as uncovered.
    if (const auto* pane = dynamic_cast<const DetailPresentationPane*>(m_detailPresentationVC.data()))
        return pane->edgeInsets();
    return {};
}

void TARNMapContainerViewController::setCenterCoordinate(const sv::Coordinate2D& coordinate, bool animated)
{
    if (m_mapVC)
        m_mapVC->setCenterCoordinate(coordinate, animated);
}

void TARNMapContainerViewController::selectAnnotationZoomLevelMakeVisible(
    const TARNAnnotationPtr& annotation, double zoomLevel, bool makeVisible)
{
    if (m_mapVC)
        m_mapVC->selectAnnotation(annotation, float(zoomLevel), makeVisible);
}

void TARNMapContainerViewController::showURLFromAPNS(const QUrl& url)
{
    // A link that arrives before a map is loaded is dropped; it is not kept for later.
    if (m_mapVC)
        m_mapVC->showURLFromAPNS(url.toString());
}

void TARNMapContainerViewController::createOneShotAlert(const QString& flightNumber)
{
    // Asked separately, because a null from makeScreen() would not tell a missing editor, which is
    // logged, from a factory that dealt with the alert itself, which is no error.
    if (!hasScreenFactory(Screen::OneShotAlert)) {
        qCWarning(lcMapScreen) << "No alert editor to create an alert for" << flightNumber;
        return;
    }
    // The alert subsystem may answer with a screen, or by itself (a request and its outcome).
    sv::ViewController* editor = makeScreen(Screen::OneShotAlert, flightNumber);
    if (!editor)
        return;
    frontmostPresentedViewController()->presentViewController(new TARNNavigationController(editor), true);
}

void TARNMapContainerViewController::presentAlert(std::unique_ptr<sv::AlertController> alert)
{
    // The unique pointer gives the alert up here, so from this call on it belongs to the
    // presentation. It goes over the frontmost screen, as the map may be covered.
    frontmostPresentedViewController()->presentViewController(alert.release(), true);
}

bool TARNMapContainerViewController::prefersStatusBarHidden() const
{
    // A screen pushed over the map decides for itself. Excluding this one keeps the method from
    // calling itself without end.
    if (sv::NavigationController* navigation = navigationController())
        if (sv::ViewController* top = navigation->topViewController(); top && top != this)
            return top->prefersStatusBarHidden();
    const sv::TraitCollection traits = traitCollection();
    // The Pad is tested first, so there the status bar follows the toolbars even in a low window.
    // Elsewhere a compact height hides it whether the toolbars show or not.
    if (traits.idiom == sv::UserInterfaceIdiom::Pad)
        return !m_toolbarsVisible;
    if (traits.verticalSizeClass == sv::SizeClass::Compact)
        return true;
    return !m_toolbarsVisible;
}
