// The historic search's reply: past aircraft and flights for a typed term. The input is the
// term, a line "@@", then the reply's payload; two aircraft are live, so that the reply's
// records are also matched against the map's.

#include "AirportTable.h"
#include "FuzzEntry.h"

#include <Platform/Http/ServiceConfiguration.h>
#include <ViewControllers/SearchView/HistoricSearchReply.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    fuzz::useSmallAirportTable();
    static const SearchSnapshot snapshot = [] {
        auto aircraft = std::make_shared<std::vector<SearchAircraftRecord>>();
        aircraft->push_back({ nullptr, QStringLiteral("4CA1F3"), QStringLiteral("FR1234"), QStringLiteral("RYR1234"),
            QStringLiteral("EI-ABC"), QStringLiteral("DUB-LHR"), QStringLiteral("RYR") });
        aircraft->push_back(
            { nullptr, QStringLiteral("A1B2C3"), QString(), QString(), QString(), QString(), QString() });
        SearchSnapshot s;
        s.aircraft = aircraft;
        return s;
    }();
    const auto [term, reply] = fuzz::split(data, size);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    const QVariant payload = error.error == QJsonParseError::NoError ? document.toVariant() : QVariant();
    const auto results = HistoricSearchReply::resultsFromPayload(payload, QString::fromUtf8(term), snapshot);
    if (!results)
        return 0;
    for (const SearchResult& result : *results) {
        (void)result.titleStyling();
        (void)result.descriptionStyling();
        // A record's address is made only from values that look like a hex address or a
        // flight number: nothing of the reply reaches the address unchecked.
        if (const HistoricRecord* record = result.historicRecord()) {
            if (const auto url = HistoricSearchReply::notFoundFAQURL(*record)) {
                if (!url->isValid() || url->host() != QUrl(sv::ServiceConfiguration::shared().appAPIBaseURL()).host())
                    __builtin_trap();
            }
        }
    }
    return 0;
}
