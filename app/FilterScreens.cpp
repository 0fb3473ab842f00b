#include "FilterScreens.h"

#include "TARNAppDelegate.h"

#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/ListView/AirportListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

namespace {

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

} // namespace

void registerFilterScreens()
{
    TARNFilterDataManager::sharedInstance();
    TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::Filters,
        [](const QVariant&) -> sv::ViewController* { return new FilterViewController; });
    TARNMapContainerViewController::setFilterIconProvider(
        [] { return TARNFilterDataManager::sharedInstance().filterIconWithBadge(); });
    // The editor's "Add a new airport" row picks from the map's airports.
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
