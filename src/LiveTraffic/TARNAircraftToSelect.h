#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One aircraft of a past flight as a history list names it, for the replay of that flight to
// select: by what tells the aircraft apart (its hex address, the service's number of the flight
// it flew, its registration), not by the flight number two aircraft may carry at once.
struct TARNAircraftToSelect {
    QString adshex;
    std::optional<int64_t> flightId;
    QString registration;
    // What the flight is called (its number, or its callsign): the words of the answer when the
    // aircraft is not there.
    QString designator;

    // Whether anything but the designator names the aircraft.
    [[nodiscard]] bool identifiesAnAircraft() const
    {
        return !adshex.isEmpty() || flightId.has_value() || !registration.isEmpty();
    }
    friend bool operator==(const TARNAircraftToSelect&, const TARNAircraftToSelect&) = default;
};
