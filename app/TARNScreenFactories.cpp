#include "TARNScreenFactories.h"

#include "DetailSummaryViewController.h"
#include "TARNAppDelegate.h"

#include <Application/TARNCoreDataManager.h>
#include <CameraView/TARNARViewController.h>
#include <LiveTraffic/TARNPlane.h>
#include <MenuAndAccount/PlaneAlertActivity.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNAuthManager.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/ListView/AirportListViewController.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapFeatures/TARNChartViewController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>

#include <QDateTime>
#include <QUrl>

// The one place where the screens of the shipped application are made known: every screen the
// map screen opens, the map screen's pieces that later subsystems provide (the search field,
// the filter button's badge, the detail pane), what the detail pane shows for each kind of
// marker, and the screens that one screen opens from another subsystem. A screen that is not
// registered here cannot be reached, and the map screen shows no button for it (the menu and
// camera-view buttons appear only once their screen is here).
//
// To add a screen the map opens: include its header and add a factory that makes it, e.g.
//
//     provide(Screen::Menu, [](const QVariant&) -> sv::ViewController* {
//         return new TARNMenuViewController;
//     });
//
// The argument carries what the screen needs (see the Screen enumeration): a flight number,
// a hex address, a URL or a date. Link the screen's library to skyvane_app in app/CMakeLists.txt.

namespace {

using Screen = TARNMapContainerViewController::Screen;

// A page to show: a URL (with "Close", at once), or "url", "showCloseButton" and
// "closeButtonEnableDelay". A page outside the service goes to the desktop browser instead.
sv::ViewController* makeWebPage(const QVariant& argument)
{
    QUrl url;
    bool showCloseButton = true;
    int delay = 0;
    if (argument.typeId() == QMetaType::QVariantMap) {
        const QVariantMap page = argument.toMap();
        url = page.value(QStringLiteral("url")).toUrl();
        showCloseButton = page.value(QStringLiteral("showCloseButton"), true).toBool();
        delay = page.value(QStringLiteral("closeButtonEnableDelay")).toInt();
    } else {
        url = argument.toUrl();
    }
    if (!TARNWebViewController::opensInside(url)) {
        TARNWebViewController::openInDesktopBrowser(url);
        return nullptr;
    }
    return new TARNWebViewController(url, showCloseButton, delay);
}

// Hands the airport list's choice to the filter editor; it lives as long as the list.
class FilterAirportChoice : public QObject, public AirportListViewDelegate {
public:
    FilterAirportChoice(std::function<void(const AirportListEntry&)> chosen, QObject* list)
        : QObject(list)
        , m_chosen(std::move(chosen))
    {
    }
    void didSelectAirport(const AirportListEntry& airport) override
    {
        if (m_chosen)
            m_chosen(airport);
    }

private:
    std::function<void(const AirportListEntry&)> m_chosen;
};

// The screens the map screen opens from its bars, its menu, its detail pane and the
// application's entry points. A screen some caller registered first (a test's stand-in) is
// left in place.
void registerMapScreens()
{
    const auto provide = [](Screen screen, TARNMapContainerViewController::ScreenFactory factory) {
        if (!TARNMapContainerViewController::hasScreenFactory(screen))
            TARNMapContainerViewController::setScreenFactory(screen, std::move(factory));
    };
    provide(Screen::Menu, [](const QVariant&) -> sv::ViewController* {
        auto* menu = new TARNMenuViewController;
        menu->setManagedObjectContext(TARNCoreDataManager::sharedInstance().managedObjectContext());
        return menu;
    });
    provide(Screen::Settings, [](const QVariant& argument) -> sv::ViewController* {
        auto* settings = new TARNSettingsViewController;
        settings->setShowsPermissionsFirst(
            argument.toString() == QLatin1String(TARNSettingsViewController::kShowPermissionsArgument));
        return settings;
    });
    provide(Screen::TARNApps, [](const QVariant&) -> sv::ViewController* { return new TARNAppsViewController; });
    provide(Screen::WebPage, makeWebPage);
    // The one-shot alert is a request; its outcome is an alert of its own, shown when it comes.
    provide(Screen::OneShotAlert, [](const QVariant& flightNumber) -> sv::ViewController* {
        TARNAlertManager::sharedInstance().createOneShotAlert(flightNumber.toString());
        return nullptr;
    });
    provide(Screen::Filters, [](const QVariant&) -> sv::ViewController* { return new FilterViewController; });
    provide(Screen::AR, [](const QVariant&) -> sv::ViewController* { return new TARNARViewController; });
    // The nearby list; an argument of 1 asks for every aircraft instead.
    provide(Screen::NearbyPlanes, [](const QVariant& argument) -> sv::ViewController* {
        const bool all = argument.isValid() && argument.toInt() == 1;
        return new AircraftListViewController(all ? AircraftListType::all : AircraftListType::nearby);
    });
    provide(Screen::PlaybackControls,
        [](const QVariant& date) -> sv::ViewController* { return new TARNPlaybackViewController(date.toDateTime()); });
    provide(Screen::Bookmarks, [](const QVariant&) -> sv::ViewController* { return new TARNBookmarksViewController; });
    provide(Screen::ChartList, [](const QVariant&) -> sv::ViewController* { return new TARNChartViewController; });
    provide(Screen::PreviousFlights, [](const QVariant& flightNumber) -> sv::ViewController* {
        return new TARNPreviousFlightsViewController(flightNumber.toString());
    });
    provide(Screen::PlaneHistory,
        [](const QVariant& adshex) -> sv::ViewController* { return new TARNHistoryViewController(adshex.toString()); });
}

// The map screen's pieces that later subsystems provide. Containers made later own a search
// and show its field in their bar.
void registerMapScreenPieces()
{
    TARNMapContainerViewController::setSearchFactory(
        [](TARNMapContainerViewController& container) { return makeMapContainerSearch(container); });
    // The badge counts the active filters wherever the filters are offered: on the bar of a
    // wide window and in the menu, the only way to them where the bar is narrow.
    const auto badgedIcon = [] { return TARNFilterDataManager::sharedInstance().filterIconWithBadge(); };
    TARNMapContainerViewController::setFilterIconProvider(badgedIcon);
    TARNMenuViewController::setFilterIconProvider(badgedIcon);
    // A selected marker opens the pane, a cleared selection closes it.
    TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
}

// What the detail pane shows: an aircraft's detail, an airport's arrivals and departures.
void registerDetailPaneContents()
{
    PlaneDetailViewController::registerWithDetailPane();
    DetailPresentationViewController::setContentFactory(
        DetailContentKind::Airport, AirportDetailViewController::paneContentFactory());
    // Markers whose own screen has not registered still open the pane, with a summary.
    DetailSummaryViewController::registerForMissingKinds();
}

// The screens one screen opens from another subsystem, and the map's refresh after the filters
// change.
void registerScreensOpenedFromScreens()
{
    // A camera-view label opens the aircraft's full detail as a screen of its own, over the
    // camera view.
    TARNARViewController::setPlaneDetailFactory([](const std::shared_ptr<TARNPlane>& plane) -> sv::ViewController* {
        return new PlaneDetailViewController(plane, true);
    });
    // An aircraft's share sheet offers "Add Alert": the alert editor on the aircraft's hex code.
    DetailPresentationViewController::setAlertActivityFactory(
        [](const QString& adshex) -> sv::Activity* { return new PlaneAlertActivity(adshex); });
    TARNChartViewController::setAccountManagerPresenter([](sv::ViewController* over) {
        TARNAuthManager::sharedInstance().presentManagerInControllerCompletionFailure(over);
    });
    // The filter editor's "Add a new airport" row picks from the map's airports.
    FilterCreateViewController::setAirportListFactory(
        [](std::function<void(const AirportListEntry&)> chosen) -> sv::ViewController* {
            auto* list = new AirportListViewController;
            list->setDelegate(new FilterAirportChoice(std::move(chosen), list));
            return list;
        });
    // The map screen redraws its bars, the badge among them, after every change of the list.
    FilterViewController::setMapRefresher([] {
        if (TARNAppDelegate* delegate = TARNAppDelegate::sharedDelegate())
            if (TARNMapContainerViewController* map = delegate->mapContainerVC())
                map->updateUI();
    });
}

} // namespace

void registerScreenFactories()
{
    registerMapScreens();
    registerMapScreenPieces();
    registerDetailPaneContents();
    registerScreensOpenedFromScreens();
}
