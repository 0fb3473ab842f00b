// The filter search's reply (airlines or aircraft types found for a typed term), as the
// network hands it over: a status, the body's bytes.

#include "FuzzEntry.h"

#include <Networking/NetworkResponse.h>
#include <ViewControllers/FilterView/FilterSearchReply.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    NetworkResponse response;
    response.httpResponse = sv::HTTPURLResponse(
        QUrl(QStringLiteral("http://127.0.0.1/api.php")), 200, { { "Content-Type", "application/json" } });
    response.data = fuzz::bytes(data, size);
    for (const FilterSearchResult& result : FilterSearchReply::resultsFromResponse(response)) {
        if (result.title.isNull() || result.value.isNull())
            __builtin_trap();
    }
    return 0;
}
