// A playback chunk: [[time, {"planes": ...}], ...].

#include "FuzzEntry.h"

#include <LiveTraffic/TARNLiveReplyParser.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static TARNLiveReplyParser parser;
    QString error;
    const auto chunk = parser.parsePlaybackReply(fuzz::bytes(data, size), &error);
    if (!chunk)
        return 0;
    for (const auto& [time, snapshot] : *chunk) {
        (void)time;
        if (!snapshot)
            continue;
        for (const auto& group : snapshot->groups())
            for (size_t i = group.begin; i < group.end; ++i)
                if (!snapshot->row(group.flag, snapshot->entries().at(i).hex))
                    __builtin_trap();
    }
    return 0;
}
