#pragma once

#include <QString>

#include <array>
#include <optional>

// The kinds of flight alert (the value of TARNAlert's alertType) with their value patterns and
// the messages that doubt a value, and the tables by which the editor's categories and the
// list's sections name them.
namespace TARNAlertKind {

inline constexpr qint64 kRegistration = 0;
// Never created here; opened and kept under the airline category.
inline constexpr qint64 kLegacy = 1;
inline constexpr qint64 kHexCode = 2;
inline constexpr qint64 kSquawk = 3;
inline constexpr qint64 kAircraftType = 4;
inline constexpr qint64 kAirlineOrFlight = 5;

// The bounds that mean "Anywhere": max latitude, min latitude, max longitude, min longitude.
inline constexpr std::array<double, 4> kAnywhereBounds { 180, -180, 180, -180 };

// The kind's pattern, matched against the whole value; none for a kind that takes any value.
[[nodiscard]] std::optional<QString> pattern(qint64 kind);
// Whether the value fits the kind, case- and diacritic-insensitively. An empty value never fits.
[[nodiscard]] bool valueMatchesKind(const QString& value, qint64 kind);
// The message shown before an alert with a doubtful value is saved; empty for a kind without one.
[[nodiscard]] QString doubtMessage(const QString& value, qint64 kind);

// The editor's categories (0 "Airline" … 4 "Hex") and the kinds they stand for.
inline constexpr int kCategoryCount = 5;
[[nodiscard]] qint64 alertTypeForCategoryIndex(qint64 index);
[[nodiscard]] int categoryIndexForAlertType(qint64 kind);

// The alert list's five sections: "Squawk", "Aircraft Type", "Airline / Flight No",
// "Registration", "Hex Code".
inline constexpr int kSectionCount = 5;
[[nodiscard]] qint64 sectionToNumberTranslation(int section);
[[nodiscard]] QString sectionTitle(int section);

} // namespace TARNAlertKind
