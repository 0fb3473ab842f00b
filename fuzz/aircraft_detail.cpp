// The aircraft detail's "aircraftMetadata" reply as the network hands it over: a full reply,
// then a delta poll's reply merged into it ("@@" line between the two).

#include "AirportTable.h"
#include "FuzzEntry.h"

#include <Networking/NetworkResponse.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>

namespace {

NetworkResponse responseWith(const QByteArray& body)
{
    NetworkResponse response;
    response.httpResponse = sv::HTTPURLResponse(
        QUrl(QStringLiteral("http://127.0.0.1/api.php")), 200, { { "Content-Type", "application/json" } });
    response.data = body;
    return response;
}

// What the detail's sections read, each through its typed look-up.
void readSections(const PlaneDetailInfo& info)
{
    static const std::pair<const char*, const char*> keys[] = {
        { "statusData", "depSchdUTC" },
        { "statusData", "arrSchdUTC" },
        { "statusData", "depEstUTC" },
        { "statusData", "arrEstUTC" },
        { "statusData", "depActUTC" },
        { "statusData", "departureApt" },
        { "statusData", "arrivalApt" },
        { "statusData", "depOffset" },
        { "statusData", "arrOffset" },
        { "flightData", "routing" },
        { "flightData", "daysOfOperation" },
        { "flightData", "passengerClasses" },
        { "flightData", "codeshares" },
        { "aircraftData", "typeCode" },
        { "aircraftData", "aircraftFullType" },
        { "dynamic", "trueAirSpeed" },
        { "dynamic", "vertRate" },
    };

    for (const auto& [section, key] : keys) {
        const QString s = QString::fromLatin1(section);
        const QString k = QString::fromLatin1(key);
        (void)info.doubleValue(s, k);
        (void)info.stringValue(s, k);
        (void)info.stringArrayValue(s, k);
        (void)info.intValue(s, k);
        (void)info.hasSection(s);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    fuzz::useSmallAirportTable();
    const auto [full, delta] = fuzz::split(data, size);
    const auto payload = PlaneDetailReply::payloadObject(responseWith(full));
    if (!payload)
        return 0;
    PlaneDetailFullReply reply = PlaneDetailReply::parseFullPayload(*payload);
    // Airports are taken only when the reply names them.
    if (!reply.changesAirports && (reply.departureAirport || reply.arrivalAirport))
        __builtin_trap();
    readSections(reply.info);
    if (const auto deltaPayload = PlaneDetailReply::payloadObject(responseWith(delta))) {
        reply.info.merge(*deltaPayload);
        readSections(reply.info);
    }
    return 0;
}
