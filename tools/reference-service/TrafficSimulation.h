#pragma once

#include "ReferenceData.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace refsvc {

struct SimulationOptions {
    // About how many aircraft a live poll lists at any moment.
    int aircraftCount = 12000;
    quint64 seed = 1;
};

// The texts of one flight as its live rows carry them; an absent one is written as null.
struct RowTexts {
    char route[16] = {};
    char flightNumber[12] = {};
    char callsign[12] = {};
    char squawk[8] = {};
    bool hasRoute = false;
    bool hasFlightNumber = false;
    bool hasCallsign = false;
    bool hasSquawk = false;
};

enum class FlightPhase { TaxiOut, Climb, Cruise, Descent, TaxiIn };

// One aircraft as a live poll lists it: its last reported position at or before the asked time.
struct AircraftState {
    int slot = 0;
    double lat = 0;
    double lon = 0;
    int altitude = 0; // feet
    int heading = 0; // degrees, [0, 360)
    int speed = 0; // knots over ground
    int verticalRate = 0; // feet per minute
    qint64 positionTime = 0;
    qint64 leg = 0;
    qint64 flightId = 0;
    FlightPhase phase = FlightPhase::TaxiOut;
    // Copied from the leg so that a reply can be written without it.
    RowTexts texts;
};

struct PathPoint {
    double lat = 0;
    double lon = 0;
    int altitude = 0;
    int speed = 0;
    qint64 time = 0;
};

// The aircraft behind one simulation slot: it keeps its identity for ever and flies out and back
// from its home airport, one leg per fixed period.
struct AircraftIdentity {
    quint32 hex = 0;
    char hexText[8] = {};
    char registration[12] = {};
    bool hasRegistration = true;
    int type = 0; // index into ReferenceData::aircraftTypes()
    int airline = -1; // index into ReferenceData::airlines(), -1 for a private aircraft
    int home = 0; // index into the airports
    bool faa = false; // listed under the FAA class flag
    double legLength = 0;
    double phase = 0;
    int reportInterval = 5;
    int reportPhase = 0;
    // The aircraft flies numbers 2n - 1 out of its home and 2n back; no other aircraft of its
    // airline flies them.
    int flightNumber = 0;
    // The airline that sells seats on the flights under numbers of its own (the 9500 block), and
    // those numbers out and back, 0 for a direction it does not sell; each number is sold on one
    // flight only.
    int codesharePartner = -1;
    int codeshareNumbers[2] = {};
};

// One leg of one aircraft: a flight with its schedule, or a leg spent on the ground.
struct FlightLeg {
    qint64 index = 0;
    int slot = 0;
    bool flies = false;
    int departure = -1;
    int arrival = -1;
    double legStart = 0;
    double taxiOutStart = 0;
    double takeoff = 0;
    double landing = 0;
    double taxiInEnd = 0;
    double distanceNm = 0;
    double cruiseAltitude = 0;
    double cruiseSpeed = 0;
    double climbStartSpeed = 0;
    double landingSpeed = 0;
    double climbTime = 0;
    double cruiseTime = 0;
    double descentTime = 0;
    double climbDistance = 0;
    double gapStart = 0; // out of coverage in [gapStart, gapEnd)
    double gapEnd = 0;
    double taxiHeadingOut = 0;
    double taxiHeadingIn = 0;
    int delayMinutes = 0;
    qint64 flightId = 0;
    RowTexts texts;

    [[nodiscard]] bool activeAt(double t) const { return flies && t >= taxiOutStart && t < taxiInEnd; }
    [[nodiscard]] bool inGapAt(double t) const { return t >= gapStart && t < gapEnd; }
};

// Deterministic world air traffic: every quantity is a pure function of (seed, aircraft, time), so
// any instant, past or present, gives the same answer every time it is asked. No HTTP in here.
class TrafficSimulation {
public:
    TrafficSimulation(const ReferenceData& data, SimulationOptions options);
    ~TrafficSimulation();

    [[nodiscard]] const ReferenceData& data() const { return m_data; }
    [[nodiscard]] const SimulationOptions& options() const { return m_options; }
    [[nodiscard]] int slotCount() const { return int(m_identities.size()); }
    [[nodiscard]] const AircraftIdentity& identity(int slot) const { return m_identities[size_t(slot)]; }
    [[nodiscard]] std::optional<int> slotWithHex(quint32 hex) const;

    // Every aircraft a live poll at time t lists, each at its last report at or before t.
    void statesAt(qint64 t, std::vector<AircraftState>& out) const;
    // The aircraft of one slot as listed at time t, if it is listed then.
    [[nodiscard]] std::optional<AircraftState> reportedStateAt(int slot, qint64 t) const;
    // The aircraft's exact state at time t while its leg is active (gaps included).
    [[nodiscard]] std::optional<AircraftState> exactStateAt(int slot, double t) const;

    // The leg of a slot that contains time t.
    [[nodiscard]] FlightLeg legAt(int slot, double t) const;
    // The legs of a slot that overlap [from, to] (flying or not), oldest first. Leaves the leg cache
    // of the live polls as it is.
    [[nodiscard]] std::vector<FlightLeg> legsBetween(int slot, double from, double to) const;
    // The leg named by a playback flight identifier.
    [[nodiscard]] std::optional<FlightLeg> legWithFlightId(qint64 flightId) const;
    // Positions of a leg every 30 s within [from, to], oldest first; gaps in coverage stay empty.
    [[nodiscard]] std::vector<PathPoint> pathOf(const FlightLeg& leg, double from, double to) const;

    static constexpr int pathStepSeconds = 30;
    // Flight numbers are at most four digits: 1 to 8998 for the flights an airline flies, out odd
    // and back even, so an airline flies at most this many aircraft. The 9000 block is left to
    // cancelled flights and the 9500 block to the numbers partners sell.
    static constexpr int flightNumberPairs = 4499;
    static constexpr int codeshareBlock = 9500;
    static constexpr int codeshareBlockSize = 500;

private:
    struct SlotCache;
    void buildIdentities();
    [[nodiscard]] AircraftIdentity makeIdentity(int slot, const std::vector<int>& fleetSizes) const;
    void numberFlights();
    void sellCodeshares();
    void registerAircraftApart();
    [[nodiscard]] const char* registryOf(const AircraftIdentity& id) const;
    [[nodiscard]] FlightLeg computeLeg(int slot, qint64 index) const;
    [[nodiscard]] const FlightLeg& cachedLeg(int slot, qint64 index) const;
    [[nodiscard]] qint64 legIndexAt(const AircraftIdentity& id, double t) const;
    [[nodiscard]] const std::vector<std::pair<int, float>>& neighboursOf(int airport) const;
    [[nodiscard]] int chooseDestination(int slot, qint64 rotation, double maxNm, double minNm) const;
    [[nodiscard]] AircraftState stateOnLeg(const FlightLeg& leg, double t) const;
    [[nodiscard]] qint64 reportTimeAt(const AircraftIdentity& id, qint64 t) const;

    const ReferenceData& m_data;
    SimulationOptions m_options;
    std::vector<AircraftIdentity> m_identities;
    struct Weighted {
        std::vector<int> items;
        std::vector<double> cumulative;
        [[nodiscard]] int pick(double u) const;
        [[nodiscard]] bool empty() const { return items.empty(); }
    };
    Weighted m_destinations;
    std::vector<Weighted> m_homesByAirline;
    std::vector<Weighted> m_hubsByAirline;
    Weighted m_anyHome;
    Weighted m_longHaulHomes;
    // Airports within short-haul reach of each home airport, searched once on first use; guarded
    // by m_cacheMutex like the leg cache.
    static constexpr double neighbourRadiusNm = 2500;
    mutable std::vector<std::vector<std::pair<int, float>>> m_neighbours;
    std::vector<std::array<double, 3>> m_unitVectors;
    std::vector<std::pair<quint32, int>> m_hexIndex; // sorted by hex
    mutable std::mutex m_cacheMutex;
    mutable std::unique_ptr<SlotCache[]> m_cache;
};

} // namespace refsvc
