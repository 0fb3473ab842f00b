#pragma once

// The airport table of the application, loaded from a small "airports" file of a bundle of the
// target's own, so that replies naming airports find some and a damaged download falls back to
// a copy that reads in microseconds.

#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {

inline QString folderOfRun()
{
    static QTemporaryDir folder;
    return folder.path();
}

inline void useSmallAirportTable()
{
    static const bool once = [] {
        const QDir root(folderOfRun());
        root.mkpath(QStringLiteral("bundle"));
        sv::ApplicationPaths::setRootForTesting(root.filePath(QStringLiteral("home")));
        sv::ApplicationPaths::setBundleOverride(root.filePath(QStringLiteral("bundle")));
        if (QFile airports(root.filePath(QStringLiteral("bundle/airports.json")));
            airports.open(QIODevice::WriteOnly)) {
            airports.write(
                R"([["Heathrow","London","United Kingdom","LHR","EGLL",51.47,-0.45,true,"Europe/London",true],)"
                R"(["Schiphol","Amsterdam","Netherlands","AMS","EHAM",52.31,4.76,true,"Europe/Amsterdam",true],)"
                R"(["Kennedy","New York","United States","JFK","KJFK",40.64,-73.78,true,"America/New_York",true]])");
        }
        // The marker collection is not a reader of the file: the table alone is kept.
        AirportMarkerBinding binding;
        binding.makeAirport = [](const QVariantList& row) { return std::make_shared<TARNAirport>(row); };
        binding.iata = [](const TARNAirport& airport) { return airport.iata(); };
        binding.formattedCode = [](const TARNAirport& airport) { return airport.formattedCode(); };
        binding.city = [](const TARNAirport& airport) { return airport.city(); };
        binding.mirrorIntoMarkers = [](const AirportTable&) {};
        AirportManager::setMarkerBinding(std::move(binding));
        (void)AirportManager::sharedManager();
        return true;
    }();
    (void)once;
}

} // namespace fuzz
