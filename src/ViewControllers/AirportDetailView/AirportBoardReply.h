#pragma once

#include <ViewControllers/AirportDetailView/AirportBoardItem.h>

#include <QTimeZone>
#include <QVariant>

#include <optional>
#include <vector>

// The share of a board's flights with each status, 0 to 1 each.
struct AirportBoardFractions {
    double early = 0;
    double onTime = 0;
    double late = 0;
    double cancelled = 0;
};

// One board of a reply, in board order, with its status shares.
struct AirportBoardList {
    std::vector<AirportBoardItemPtr> items;
    AirportBoardFractions fractions;
    // Items of the reply's list that could not be read and were left out.
    int skipped = 0;
};

// What one "r=airport" reply gives the board screen.
struct AirportBoardReply {
    AirportBoardList arrivals;
    AirportBoardList departures;
    // The zone of the first item whose offset makes one.
    std::optional<QTimeZone> timezone;
};

// Reads the payload of an "r=airport" reply; none when it is not a JSON object. An item
// without one of its required values ("flightNumber", "depApt", "arrApt", the scheduled time,
// "offset", "cancelled"), or with one of another type, is left out and the rest kept. A
// missing or malformed list gives an empty board with zero shares, so that the overview
// always describes the rows below it.
[[nodiscard]] std::optional<AirportBoardReply> parseAirportBoardReply(const QVariant& payload);
