// The airport board reply: arrivals and departures, each a list of flights with their times.

#include "FuzzEntry.h"

#include <ViewControllers/AirportDetailView/AirportBoardReply.h>

namespace {

void check(const AirportBoardList& board)
{
    const AirportBoardFractions& f = board.fractions;
    for (const double share : { f.early, f.onTime, f.late, f.cancelled }) {
        if (!(share >= 0 && share <= 1))
            __builtin_trap();
    }
    for (const auto& item : board.items) {
        if (!item || item->flightNo.isNull())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    if (const auto reply = parseAirportBoardReply(fuzz::json(data, size))) {
        check(reply->arrivals);
        check(reply->departures);
    }
    return 0;
}
