#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

using OptionalStrings = std::vector<std::optional<QString>>;

// The first present string with at least one character, else the default.
[[nodiscard]] QString firstNonEmptyString(const QString& defaultString, const OptionalStrings& strings);

// The present strings with at least one character, joined by the separator; the default when none.
[[nodiscard]] QString joinedNonEmptyStrings(
    const QString& separator, const QString& defaultString, const OptionalStrings& strings);

// Where `term` first occurs in `text` from `from` on, ignoring case as QString does; -1 when
// nowhere. Codes, designators and routes are plain ASCII and are compared by hand; where a
// compared character leaves ASCII (some fold into ASCII letters), Qt's comparison decides.
[[nodiscard]] qsizetype indexOfIgnoringCase(QStringView text, QStringView term, qsizetype from = 0);
