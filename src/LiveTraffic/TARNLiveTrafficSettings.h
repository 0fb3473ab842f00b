#pragma once

#include <atomic>
#include <cstdint>

// The settings the live traffic model reads off the main thread. The settings store is a
// main-thread object, but rows are applied and positions reckoned on the networking queue:
// those readers see this copy, which the main thread refreshes every tick and before every
// poll.
class TARNLiveTrafficSettings {
public:
    // Main thread: copies the current values out of TARNSettingsManager.
    static void refreshFromSettingsManager();

    [[nodiscard]] static bool movePlanes() { return s_movePlanes.load(std::memory_order_relaxed); }
    static void setMovePlanes(bool value) { s_movePlanes.store(value, std::memory_order_relaxed); }
    [[nodiscard]] static bool injectSanta() { return s_injectSanta.load(std::memory_order_relaxed); }
    static void setInjectSanta(bool value) { s_injectSanta.store(value, std::memory_order_relaxed); }
    [[nodiscard]] static bool highlightMarkerMatch() { return s_highlightMarkerMatch.load(std::memory_order_relaxed); }
    static void setHighlightMarkerMatch(bool value) { s_highlightMarkerMatch.store(value, std::memory_order_relaxed); }
    [[nodiscard]] static int64_t planeLabelContent() { return s_planeLabelContent.load(std::memory_order_relaxed); }
    static void setPlaneLabelContent(int64_t value) { s_planeLabelContent.store(value, std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> s_movePlanes { true };
    static inline std::atomic<bool> s_injectSanta { false };
    static inline std::atomic<bool> s_highlightMarkerMatch { false };
    static inline std::atomic<int64_t> s_planeLabelContent { 3 };
};
