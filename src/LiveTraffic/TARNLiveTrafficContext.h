#pragma once

// What the aircraft markers of one live picture and the index that holds them read of that
// picture: the clocks they move by (the device's time of the frame, and the server's cached for
// it), the playback they ease through, and where a selected aircraft's flight path is asked for
// and kept. The picture's data manager keeps it up to date; markers are handed it by whoever
// calls them (one shared context, never a copy in each marker). A test makes its own.
//
// Threads: the values are written on the main thread and the networking queue and read on any,
// hence atomic. Flight-path records change hands only inside flightPathQueue().

#include <Platform/Foundation/DispatchQueue.h>

#include <atomic>
#include <functional>
#include <memory>

class TARNPlane;

class TARNLiveTrafficContext {
public:
    static constexpr const char* kFlightPathUpdatedNotification = "com.tarnwick.skyvane.flightpath.updated";
    // Asks for the flight path of an aircraft as of its report time; the answer reaches the
    // marker through TARNPlane::setFlightPath.
    using FlightPathFetcher = std::function<void(const std::shared_ptr<TARNPlane>& plane, double timestamp)>;

    // The context the shared data manager and marker index work with.
    static TARNLiveTrafficContext& shared();

    TARNLiveTrafficContext();
    TARNLiveTrafficContext(const TARNLiveTrafficContext&) = delete;
    TARNLiveTrafficContext& operator=(const TARNLiveTrafficContext&) = delete;

    // --- Clocks, in seconds since 1970 ---
    [[nodiscard]] double currentDeviceTime() const { return m_currentDeviceTime.load(std::memory_order_relaxed); }
    void setCurrentDeviceTime(double time) { m_currentDeviceTime.store(time, std::memory_order_relaxed); }
    // The server's time every marker of the frame is reckoned to.
    [[nodiscard]] double cachedCurrentServerTS() const
    {
        return m_cachedCurrentServerTS.load(std::memory_order_relaxed);
    }
    void setCachedCurrentServerTS(double ts) { m_cachedCurrentServerTS.store(ts, std::memory_order_relaxed); }

    // --- Playback ---
    [[nodiscard]] bool playbackActive() const { return m_playbackActive.load(std::memory_order_acquire); }
    void setPlaybackActive(bool active) { m_playbackActive.store(active, std::memory_order_release); }
    [[nodiscard]] double playbackCurrentTS() const { return m_playbackCurrentTS.load(std::memory_order_relaxed); }
    [[nodiscard]] double playbackStartTS() const { return m_playbackStartTS.load(std::memory_order_relaxed); }
    [[nodiscard]] double playbackTargetTS() const { return m_playbackTargetTS.load(std::memory_order_relaxed); }
    void setPlaybackCurrentTS(double ts) { m_playbackCurrentTS.store(ts, std::memory_order_relaxed); }
    void setPlaybackStartTS(double ts) { m_playbackStartTS.store(ts, std::memory_order_relaxed); }
    void setPlaybackTargetTS(double ts) { m_playbackTargetTS.store(ts, std::memory_order_relaxed); }

    // --- Flight paths ---
    // Set once, before any marker is selected; without one nothing is fetched.
    void setFlightPathFetcher(FlightPathFetcher fetcher) { m_flightPathFetcher = std::move(fetcher); }
    void fetchFlightPath(const std::shared_ptr<TARNPlane>& plane, double timestamp) const
    {
        if (m_flightPathFetcher)
            m_flightPathFetcher(plane, timestamp);
    }
    [[nodiscard]] sv::DispatchQueue& flightPathQueue() { return m_flightPathQueue; }

private:
    std::atomic<double> m_currentDeviceTime { 0 };
    std::atomic<double> m_cachedCurrentServerTS { 0 };
    std::atomic<bool> m_playbackActive { false };
    std::atomic<double> m_playbackCurrentTS { 0 };
    std::atomic<double> m_playbackStartTS { 0 };
    std::atomic<double> m_playbackTargetTS { 0 };
    FlightPathFetcher m_flightPathFetcher;
    sv::DispatchQueue m_flightPathQueue;
};
