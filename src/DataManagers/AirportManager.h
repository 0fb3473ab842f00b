#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <Platform/Foundation/NotificationCenter.h>

class TARNAirport;

using AirportTable = QHash<QString, std::shared_ptr<TARNAirport>>;

// What the airport table needs of the airport marker and the marker collection, which belong
// to the live-traffic model, built after this library. The live-traffic model installs it with
// makeAirportMarkerBinding<TARNAirport, TARNQuadTreeManager, TARNMarkerBatch>() before it
// first asks for the table.
struct AirportMarkerBinding {
    // A marker made from one row, or null when none can be made.
    std::function<std::shared_ptr<TARNAirport>(const QVariantList& row)> makeAirport;
    std::function<QString(const TARNAirport&)> iata;
    std::function<QString(const TARNAirport&)> formattedCode;
    std::function<QString(const TARNAirport&)> city;
    // Brings the marker collection in line with a freshly loaded table.
    std::function<void(const AirportTable& table)> mirrorIntoMarkers;
};

// The airports of the map by IATA code, built from the "airports" metadata file and mirrored
// into the marker collection; reloaded when a newer file has been downloaded. Look-ups may run
// on any thread: a load swaps the whole table at once.
class AirportManager {
public:
    static AirportManager& sharedManager();
    // Installs the marker side; install it before the first sharedManager(), or the table stays
    // empty until the next load.
    static void setMarkerBinding(AirportMarkerBinding binding);

    void updateMetadata();
    [[nodiscard]] std::shared_ptr<TARNAirport> fetchAirportWithIATA(const QString& code) const;
    // The display text of a route such as "AAA-BBB"; a null text is no route.
    [[nodiscard]] QString formatRouteString(const QString& route, bool expand) const;

    [[nodiscard]] AirportTable airports() const;
    void setAirports(const AirportTable& table);

private:
    AirportManager();
    void loadTable();

    mutable std::mutex m_mutex;
    AirportTable m_airports;
    sv::NotificationObserver m_metadataDidUpdateNotifier;
};

// The binding over the live-traffic model's own types.
template <typename Airport, typename QuadTreeManager, typename MarkerBatch>
AirportMarkerBinding makeAirportMarkerBinding()
{
    AirportMarkerBinding binding;
    binding.makeAirport = [](const QVariantList& row) { return std::make_shared<Airport>(row); };
    binding.iata = [](const TARNAirport& airport) { return static_cast<const Airport&>(airport).iata(); };
    binding.formattedCode
        = [](const TARNAirport& airport) { return static_cast<const Airport&>(airport).formattedCode(); };
    binding.city = [](const TARNAirport& airport) { return static_cast<const Airport&>(airport).city(); };
    binding.mirrorIntoMarkers = [](const AirportTable& table) {
        auto& markers = QuadTreeManager::sharedInstance();
        const auto existing = markers.fetchObjectsWithClasses(QStringList { QStringLiteral("TARNAirport") }, false);
        QHash<QString, bool> existingIdentifiers;
        for (const auto& marker : existing)
            existingIdentifiers.insert(marker->uniqueID(), true);
        QHash<QString, bool> tableIdentifiers;
        auto batch = std::make_shared<MarkerBatch>();
        for (const auto& airport : table) {
            auto* concrete = static_cast<Airport*>(airport.get());
            tableIdentifiers.insert(concrete->uniqueID(), true);
            (existingIdentifiers.contains(concrete->uniqueID()) ? batch->update : batch->add)
                .push_back(std::static_pointer_cast<Airport>(airport));
        }
        for (const auto& marker : existing) {
            if (!tableIdentifiers.contains(marker->uniqueID()))
                batch->remove.push_back(marker);
        }
        markers.updateObjects(std::move(batch));
    };
    return binding;
}
