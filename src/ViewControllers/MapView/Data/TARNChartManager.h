#pragma once

#include <ViewControllers/MapView/Data/TARNChartObject.h>

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace sv {
class HTTPRequestOperationManager;
}

// The catalogue of aviation charts in the user's order, and which of them are on. The chart
// list screen switches and orders them; the map providers lay the active ones over the map.
// The on/off state and order live in the user default "svActiveCharts". Main thread only: the
// catalogue's reply is applied there, so the maps never see the list half rebuilt.
class TARNChartManager {
public:
    static TARNChartManager& sharedInstance();
    TARNChartManager();
    ~TARNChartManager();
    TARNChartManager(const TARNChartManager&) = delete;
    TARNChartManager& operator=(const TARNChartManager&) = delete;

    [[nodiscard]] const QList<TARNChartObjectPtr>& chartList() const { return m_chartList; }
    // The list as the chart screen rearranges it.
    [[nodiscard]] QList<TARNChartObjectPtr>& mutableChartList() { return m_chartList; }
    // The charts that are on, in list order.
    [[nodiscard]] QList<TARNChartObjectPtr> activeCharts() const;

    // Loads the catalogue and calls one of the blocks on the main thread. On success the list
    // holds the catalogue's charts with their stored state, sorted by order then name, and the
    // stored list keeps only charts that still exist. A failure leaves the list as it was.
    void getChartsWithSuccess(std::function<void()> success, std::function<void(const QString& error)> failure);
    // Puts the charts of a catalogue reply into the list, as a successful load does.
    void applyCatalogue(const QVariant& reply);

    // Stores which charts are on, in list order ({"name", "order"} with 0, 1, 2 …), and gives
    // every chart that is off the order 99999.
    void saveActiveCharts();
    // Whether the stored list names any chart: only then is there something for a new map to show.
    [[nodiscard]] static bool hasStoredActiveCharts();
    // Removes every tile fetched for the charts (and the rest of the map's tile cache).
    static void clearCache();

private:
    QList<TARNChartObjectPtr> m_chartList;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_network;
};

// Posted (no object, no user info) when the chart list screen closes; the map providers then
// lay the active charts again.
inline constexpr auto kChartsUpdatedNotification = "com.tarnwick.charts.updated";
