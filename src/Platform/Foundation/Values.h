#pragma once

#include <QString>
#include <QVariant>

namespace sv {

// The phone platform's coercions of dynamic values (JSON, user info, user defaults).
// A numeric string read as an integer gives its leading number ("12abc" -> 12, "abc" -> 0);
// a string read as a Boolean is true when, after spaces, a sign and leading zeros, it starts
// with Y, y, T, t or a digit 1-9 ("YES", "true", "1", "007"); numbers are true when non-zero.
[[nodiscard]] qint64 integerValue(const QVariant& value);
[[nodiscard]] bool boolValue(const QVariant& value);
[[nodiscard]] double doubleValue(const QVariant& value);
[[nodiscard]] float floatValue(const QVariant& value);
// Strings as they are, numbers printed, anything else a null QString.
[[nodiscard]] QString stringValue(const QVariant& value);

[[nodiscard]] bool isNumber(const QVariant& value);
[[nodiscard]] bool isString(const QVariant& value);
// Absent (invalid) or JSON null.
[[nodiscard]] bool isNil(const QVariant& value);

} // namespace sv
