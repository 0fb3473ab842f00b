#pragma once

#include <QList>
#include <QVariant>

#include <functional>
#include <memory>

namespace sv {
class HTTPRequestOperationManager;
class MapPolygon;
} // namespace sv

// The volcanic-ash advisory areas of the application API, kept as map polygons for the
// platform map. The map asks for a check each time it appears; at most one poll a call, and
// with areas known at most one poll every ten minutes. Main thread only.
class TARNVolcanoManager {
public:
    static constexpr double kRefreshInterval = 600.0;

    static TARNVolcanoManager& sharedInstance();
    TARNVolcanoManager();
    ~TARNVolcanoManager();
    TARNVolcanoManager(const TARNVolcanoManager&) = delete;
    TARNVolcanoManager& operator=(const TARNVolcanoManager&) = delete;

    [[nodiscard]] const QList<std::shared_ptr<sv::MapPolygon>>& polyArray() const { return m_polyArray; }
    [[nodiscard]] double lastUpdate() const { return m_lastUpdate; }

    // With no areas, polls; otherwise announces the areas it has (so the map draws them) and
    // polls again when the last reply is older than ten minutes.
    void checkforOverlay();
    void pollForOverlay();
    // Every member but "position" is one area: an array of {"lat", "lon"} points.
    void parseJSON(const QVariant& reply);

    // The clock, in seconds since 1970; tests set their own.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    [[nodiscard]] int pollsSent() const { return m_pollsSent; }
    // Polls whose reply, or failure, has been taken up.
    [[nodiscard]] int pollsAnswered() const { return m_pollsAnswered; }

private:
    QList<std::shared_ptr<sv::MapPolygon>> m_polyArray;
    double m_lastUpdate = 0;
    int m_pollsSent = 0;
    int m_pollsAnswered = 0;
    std::function<double()> m_clock;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_network;
};

// Posted (no object, no user info) when the ash areas are new or asked for again.
inline constexpr auto kVolcanoOverlayChangeNotification = "com.tarnwick.skyvane.volcano.overlaychange";
