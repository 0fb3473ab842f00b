#pragma once

#include <QString>

#include <vector>

class NetworkResponse;

// What a filter search looks for; the number is the request's "type".
enum class FilterSearchType : int { airlines = 0, aircraft = 1 };

// One found term: the text shown (handed on as the display text) and the term itself.
struct FilterSearchResult {
    QString title;
    QString value;
    friend bool operator==(const FilterSearchResult&, const FilterSearchResult&) = default;
};

namespace FilterSearchReply {
// The reply's usable items, in order: objects whose values are all strings and that have
// "title" and "data". Any failed or unusable reply gives none.
[[nodiscard]] std::vector<FilterSearchResult> resultsFromResponse(const NetworkResponse& response);
} // namespace FilterSearchReply
