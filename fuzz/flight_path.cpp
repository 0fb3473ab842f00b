// The flight path of a live or a playback aircraft: {"path": [[lat, lon, alt, speed, time], ...]}.

#include "FuzzEntry.h"

#include <LiveTraffic/TARNLiveReplyParser.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static TARNLiveReplyParser parser;
    bool hasPath = false;
    QString error;
    const auto path = parser.parseFlightPathReply(fuzz::bytes(data, size), &hasPath, &error);
    if (path && !hasPath && !path->empty())
        __builtin_trap();
    return 0;
}
