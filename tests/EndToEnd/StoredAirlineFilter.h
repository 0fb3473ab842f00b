#pragma once

// A filter for one airline (its code in the flight number or callsign), stored and switched on
// as the filter screens store one, for as long as the object lives. The filter engine takes it
// up at once; the map follows with its next rebuild.

#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <QString>

#include <memory>

class StoredAirlineFilter {
public:
    explicit StoredAirlineFilter(const QString& airline)
    {
        sv::ManagedObjectContext* context = TARNFilterDataManager::sharedInstance().managedObjectContext();
        if (!context)
            return;
        m_filter = context->insertNewObject<TARNFilter>();
        m_filter->setFilterName(airline);
        m_filter->setFilterActive(true);
        auto detail = context->insertNewObject<TARNFilterDetail>();
        detail->setFilterDetailType(int(TARNFilterDetailType::Airline));
        detail->setFilterDetail(airline);
        detail->setParentFilter(m_filter);
        if (context->save()) {
            context->rollback();
            m_filter.reset();
            return;
        }
        TARNFilterDataManager::sharedInstance().recacheFilters();
    }

    ~StoredAirlineFilter()
    {
        sv::ManagedObjectContext* context = TARNFilterDataManager::sharedInstance().managedObjectContext();
        if (!m_filter || !context)
            return;
        // Its detail goes with it.
        context->deleteObject(m_filter);
        (void)context->save();
        TARNFilterDataManager::sharedInstance().recacheFilters();
    }

    StoredAirlineFilter(const StoredAirlineFilter&) = delete;
    StoredAirlineFilter& operator=(const StoredAirlineFilter&) = delete;

    [[nodiscard]] bool stored() const { return m_filter != nullptr; }

private:
    std::shared_ptr<TARNFilter> m_filter;
};
