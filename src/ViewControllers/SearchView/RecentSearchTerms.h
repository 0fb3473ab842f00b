#pragma once

#include <QString>
#include <QStringList>

// The user's recent search terms under the user default "recentSearchTerms": most recent
// first, at most 25, read afresh on every use.
namespace RecentSearchTerms {

inline constexpr int kRecentSearchLimit = 25;

// The stored list; empty when it is missing or not a list of strings.
[[nodiscard]] QStringList recentSearchTerms();
// Puts a term first (dropping an equal older entry), keeps 25, stores the list and logs the
// analytics event "search". An empty term is neither stored nor logged.
void addRecentSearch(const QString& term);

} // namespace RecentSearchTerms
