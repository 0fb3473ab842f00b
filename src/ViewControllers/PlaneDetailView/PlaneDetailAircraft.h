#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QString>

#include <cstdint>
#include <optional>

class TARNPlane;

// The fields of the shown aircraft that the detail reads, copied at one instant. The live
// model changes an aircraft's fields on its own queues, so the detail never reads them from
// the marker directly: it takes a copy under the marker collection's guard.
struct PlaneDetailAircraft {
    QString adshex;
    QString reg;
    QString fltno;
    QString callsign;
    QString type;
    QString squawk;
    int visFlag = 0;
    std::optional<int64_t> flightId;
    double speed = 0;
    double rotation = 0;
    double altitude = 0;
    double lastUpdatedTS = 0;
    sv::Coordinate2D coordinate;
    // Where the aircraft is at the instant the picture shows (TARNPlane::estimatedCoordinateWithClamping,
    // clamped): reckoned on live, where the map draws it in a replay.
    sv::Coordinate2D estimatedCoordinate;
    int64_t mtime = 0; // time of the reported position, seconds since 1970

    // Taken from a replay's snapshots. The detail's reply tells of the service's own moment,
    // not of the replayed one: of a replayed aircraft's state the detail shows only what its
    // snapshots give.
    bool replayed = false;
    // A replayed aircraft's row in the next snapshot, where the replay takes it next.
    struct ReplayTarget {
        double altitude = 0;
        double speed = 0;
        int64_t mtime = 0;
        sv::Coordinate2D position;
    };
    std::optional<ReplayTarget> replayTarget;

    // Takes the marker collection's guard (never call it holding that guard).
    [[nodiscard]] static PlaneDetailAircraft of(const TARNPlane& plane);
    // For a caller that already holds the guard.
    [[nodiscard]] static PlaneDetailAircraft ofGuarded(const TARNPlane& plane);
};
