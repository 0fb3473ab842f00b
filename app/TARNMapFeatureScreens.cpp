#include "TARNMapFeatureScreens.h"

#include <MenuAndAccount/TARNAuthManager.h>
#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>
#include <ViewControllers/MapFeatures/TARNChartViewController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QDateTime>

void registerMapFeatureScreens()
{
    using Screen = TARNMapContainerViewController::Screen;
    TARNMapContainerViewController::setScreenFactory(Screen::PlaybackControls,
        [](const QVariant& date) { return new TARNPlaybackViewController(date.toDateTime()); });
    TARNMapContainerViewController::setScreenFactory(
        Screen::Bookmarks, [](const QVariant&) { return new TARNBookmarksViewController; });
    TARNMapContainerViewController::setScreenFactory(
        Screen::ChartList, [](const QVariant&) { return new TARNChartViewController; });
    TARNChartViewController::setAccountManagerPresenter([](sv::ViewController* over) {
        TARNAuthManager::sharedInstance().presentManagerInControllerCompletionFailure(over);
    });
    TARNMapContainerViewController::setScreenFactory(Screen::PreviousFlights,
        [](const QVariant& flightNumber) { return new TARNPreviousFlightsViewController(flightNumber.toString()); });
    TARNMapContainerViewController::setScreenFactory(
        Screen::PlaneHistory, [](const QVariant& adshex) { return new TARNHistoryViewController(adshex.toString()); });
}
