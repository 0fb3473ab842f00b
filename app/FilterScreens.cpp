#include "FilterScreens.h"

#include "TARNAppDelegate.h"

#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

void registerFilterScreens()
{
    TARNFilterDataManager::sharedInstance();
    TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::Filters,
        [](const QVariant&) -> sv::ViewController* { return new FilterViewController; });
    TARNMapContainerViewController::setFilterIconProvider(
        [] { return TARNFilterDataManager::sharedInstance().filterIconWithBadge(); });
    // The map screen redraws its bars, the badge among them, after every change of the list.
    FilterViewController::setMapRefresher([] {
        if (TARNAppDelegate* delegate = TARNAppDelegate::sharedDelegate())
            if (TARNMapContainerViewController* map = delegate->mapContainerVC())
                map->updateUI();
    });
}
