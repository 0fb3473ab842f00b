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
#include <cstdint>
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
    // Switches the traffic shown: to a replay (also from one replay to another moment) or back to
    // live traffic. Every switch is a new traffic epoch; staying live is none.
    void setPlaybackActive(bool active)
    {
        if (!active && !playbackActive())
            return;
        // The mode is written before the epoch moves on: whoever reads the new epoch (and then
        // the mode) sees the new mode.
        m_playbackActive.store(active, std::memory_order_release);
        m_trafficEpoch.fetch_add(1, std::memory_order_acq_rel);
    }
    // Counts the switches of the traffic shown. Data built for an earlier epoch is no longer what
    // the map shows: the index drops its batch, and the map passes over its news still on the way.
    // A builder reads the epoch before it looks at the mode, so that data it goes on to build after
    // a switch it did not see carries the ended epoch, never the new one.
    [[nodiscard]] uint64_t trafficEpoch() const { return m_trafficEpoch.load(std::memory_order_acquire); }
    [[nodiscard]] double playbackCurrentTS() const { return m_playbackCurrentTS.load(std::memory_order_relaxed); }
    [[nodiscard]] double playbackStartTS() const { return m_playbackStartTS.load(std::memory_order_relaxed); }
    [[nodiscard]] double playbackTargetTS() const { return m_playbackTargetTS.load(std::memory_order_relaxed); }
    void setPlaybackCurrentTS(double ts) { m_playbackCurrentTS.store(ts, std::memory_order_relaxed); }
    void setPlaybackStartTS(double ts) { m_playbackStartTS.store(ts, std::memory_order_relaxed); }
    void setPlaybackTargetTS(double ts) { m_playbackTargetTS.store(ts, std::memory_order_relaxed); }

    // How far the replay's clock has gone from the snapshot the aircraft start from towards the
    // one they move to, 0 to 1: what the map eases a replayed aircraft by. Two snapshots of the
    // same instant leave nothing to ease: the aircraft are at their targets.
    [[nodiscard]] double playbackProgress() const
    {
        const double start = playbackStartTS();
        const double target = playbackTargetTS();
        if (target == start)
            return 1.0;
        const double progress = 1.0 - (target - playbackCurrentTS()) / (target - start);
        return progress < 0.0 ? 0.0 : (progress > 1.0 ? 1.0 : progress);
    }

    // --- The picture's own instant ---
    // The instant the aircraft are shown at: the replayed moment during a replay, the frame's
    // server time live. Whatever is worked out for an aircraft "now" (where it is, how far it
    // has flown, how high it is, the sun on the map) is worked out for this instant, so that
    // the map, the detail and the camera view never disagree about when "now" is.
    [[nodiscard]] double shownTS() const { return playbackActive() ? playbackCurrentTS() : cachedCurrentServerTS(); }
    // The clock by which what is shown of an aircraft moves on between its reports (a speed
    // gliding to its newest value): live `deviceClock`, any clock of the device in seconds; in a
    // replay the replay's own, which runs as fast as the replay and holds while it is paused.
    [[nodiscard]] double movingClock(double deviceClock) const
    {
        return playbackActive() ? playbackCurrentTS() : deviceClock;
    }
    // Seconds the picture has run on since a marker took its last row at the device time
    // `lastUpdatedTS`: live by the device's clock; in a replay by the replay's clock, since every
    // replayed marker took its row with the snapshot the replay's clock last started from.
    [[nodiscard]] double secondsSinceRowTakenAt(double lastUpdatedTS) const
    {
        return playbackActive() ? playbackCurrentTS() - playbackStartTS() : currentDeviceTime() - lastUpdatedTS;
    }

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
    std::atomic<uint64_t> m_trafficEpoch { 1 };
    std::atomic<double> m_playbackCurrentTS { 0 };
    std::atomic<double> m_playbackStartTS { 0 };
    std::atomic<double> m_playbackTargetTS { 0 };
    FlightPathFetcher m_flightPathFetcher;
    sv::DispatchQueue m_flightPathQueue;
};
