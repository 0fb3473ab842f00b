#pragma once

#include <ViewControllers/SearchView/SearchResult.h>
#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

// The reply of "r=historicSearch": past aircraft and flights matching the term, without those
// the live results already answer for, and with those the active filters hide marked so.
namespace HistoricSearchReply {

// The results of a payload, or none when the payload is not a JSON object. Malformed elements
// are left out and the rest kept; aircraft first, then flights, each in reply order.
[[nodiscard]] std::optional<std::vector<SearchResult>> resultsFromPayload(
    const QVariant& payload, const QString& term, const SearchSnapshot& snapshot);

// The help page about an aircraft or flight that is not tracked now, on the application API
// host, or none when the record's hex address or flight number does not look like one (a
// server-supplied value is never pasted into an address unchecked).
[[nodiscard]] std::optional<QUrl> notFoundFAQURL(const HistoricRecord& record);

} // namespace HistoricSearchReply
