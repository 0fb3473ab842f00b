// A request handed to the running window by a second process over its local socket: an
// opened link, a shortcut, a continued activity or a clicked notification, as one JSON line.

#include "FuzzEntry.h"

#include <Platform/UI/OutsideRequest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const auto request = sv::OutsideRequest::fromJson(fuzz::bytes(data, size));
    if (!request)
        return 0;
    // What the window does first with a request: read its link and pass it on.
    (void)request->url.query(QUrl::FullyEncoded);
    (void)request->activity.webpageURL.toString(QUrl::FullyEncoded);
    (void)sv::OutsideRequest::fromJson(request->toJson());
    return 0;
}
