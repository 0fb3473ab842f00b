#pragma once

#include "TrafficSimulation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace refsvc {

// The area of a delta poll: "north,south,east,west" in degrees. Longitudes arrive unwrapped (a box
// over the 180th meridian may read west 170, east 190) or wrapped (west 170, east -170).
struct Bounds {
    double north = 0;
    double south = 0;
    double east = 0;
    double west = 0;

    [[nodiscard]] static std::optional<Bounds> parse(QByteArrayView text, QString* error);
    [[nodiscard]] bool contains(double lat, double lon) const;
};

// Writes the replies of the live feed straight into byte arrays: a world poll of 30,000 aircraft is
// several megabytes, which a document model would take many times longer to build.
class FeedWriter {
public:
    explicit FeedWriter(const TrafficSimulation& simulation)
        : m_simulation(simulation)
    {
    }

    // Writes the live service's placeholders in place of a missing registration ("z.NO-REG" or
    // "zNO-REG"), callsign ("z.NO-" and the hex address) or flight number (empty) instead of null.
    void setPlaceholderIdentifiers(bool on) { m_placeholders = on; }

    struct LiveFilter {
        const Bounds* bounds = nullptr;
        bool includeFaa = true;
        // Rows whose position is older than this are left out (0: none).
        qint64 notBefore = 0;
    };
    // {"planes": {flag: {hex: row}}}, flag "0" or "12" (the FAA class).
    void writeLivePoll(const std::vector<AircraftState>& states, const LiveFilter& filter, QByteArray& out) const;
    // [[time, {"planes": {flag: {hex: row}}}], ...]: the snapshots of [utc, utc + 300) on the
    // minute and not after `latest`, flag "0" or "1" (the FAA class), rows carrying the flight
    // identifier.
    void writePlaybackChunk(qint64 utc, qint64 latest, QByteArray& out) const;
    // {"path": [[lat, lon, altitude, speed, time], ...]}, newest first.
    void writePath(const std::vector<PathPoint>& oldestFirst, QByteArray& out) const;

    static constexpr int chunkSeconds = 300;
    static constexpr int snapshotSeconds = 60;

    static void appendString(QByteArray& out, QByteArrayView text);
    static void appendInt(QByteArray& out, qint64 value);
    static void appendFixed(QByteArray& out, double value, int decimals);

private:
    // "HEX":[row]
    void appendRow(QByteArray& out, const AircraftState& state, bool playback) const;
    void appendPlanes(QByteArray& out, const std::vector<AircraftState>& states, const LiveFilter& filter,
        const char* faaFlag, bool playback) const;

    const TrafficSimulation& m_simulation;
    bool m_placeholders = false;
};

} // namespace refsvc
