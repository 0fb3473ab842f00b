#pragma once

#include <QString>

#include <optional>
#include <vector>

using OptionalStrings = std::vector<std::optional<QString>>;

// The first present string with at least one character, else the default.
[[nodiscard]] QString firstNonEmptyString(const QString& defaultString, const OptionalStrings& strings);

// The present strings with at least one character, joined by the separator; the default when none.
[[nodiscard]] QString joinedNonEmptyStrings(const QString& separator, const QString& defaultString,
                                           const OptionalStrings& strings);
