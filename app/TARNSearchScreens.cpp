#include "TARNSearchScreens.h"

#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>

void registerSearchScreens()
{
    TARNMapContainerViewController::setSearchFactory(
        [](TARNMapContainerViewController& container) { return makeMapContainerSearch(container); });
    // The map screen's nearby list; an argument of 1 asks for every aircraft instead.
    TARNMapContainerViewController::setScreenFactory(
        TARNMapContainerViewController::Screen::NearbyPlanes, [](const QVariant& argument) -> sv::ViewController* {
            const bool all = argument.isValid() && argument.toInt() == 1;
            return new AircraftListViewController(all ? AircraftListType::all : AircraftListType::nearby);
        });
    // An airport marker's pane shows its arrivals and departures.
    DetailPresentationViewController::setContentFactory(
        DetailContentKind::Airport, AirportDetailViewController::paneContentFactory());
}
