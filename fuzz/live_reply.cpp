// The live poll's reply, full or delta: {"planes": {flag: {hex: row}}}.

#include "FuzzEntry.h"

#include <LiveTraffic/TARNLiveReplyParser.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    // One parser for every reply, as the networking queue keeps one.
    static TARNLiveReplyParser parser;
    QString error;
    const TARNPlaneSnapshotPtr snapshot = parser.parseLiveReply(fuzz::bytes(data, size), &error);
    if (!snapshot)
        return 0;
    // What applying a reply asks of it: every group, every row, and look-ups by hex.
    for (const auto& group : snapshot->groups()) {
        for (size_t i = group.begin; i < group.end; ++i) {
            const auto& entry = snapshot->entries().at(i);
            if (!snapshot->row(group.flag, entry.hex) || !snapshot->listsHex(entry.hex))
                __builtin_trap();
        }
    }
    return 0;
}
