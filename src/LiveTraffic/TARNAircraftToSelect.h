#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One aircraft of a past flight as a history list names it, for the replay of that flight to
// select: by what tells the aircraft apart (its hex address, the service's number of the flight
// it flew, its registration), or failing those by its flight number on the flight's route, not
// by the flight number alone, which two aircraft may carry at once.
struct TARNAircraftToSelect {
    QString adshex;
    std::optional<int64_t> flightId;
    QString registration;
    // What the flight is called (its number, or its callsign): the words of the answer when the
    // aircraft is not there.
    QString designator;
    // The airports the flight flew between ("LHR-BFS"): where nothing above names the aircraft,
    // the aircraft of the designator that flies this route is the one.
    QString route;

    // Whether anything but the designator names the aircraft.
    [[nodiscard]] bool identifiesAnAircraft() const
    {
        return namesTheAircraftItself() || (!designator.isEmpty() && !route.isEmpty());
    }
    // Whether the aircraft is named by what no other aircraft carries.
    [[nodiscard]] bool namesTheAircraftItself() const
    {
        return !adshex.isEmpty() || flightId.has_value() || !registration.isEmpty();
    }
    friend bool operator==(const TARNAircraftToSelect&, const TARNAircraftToSelect&) = default;
};
