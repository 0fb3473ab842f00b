#pragma once

#include <QString>
#include <QStringList>

namespace sv {

// A user-visible text looked up in the application's string table with the English text as
// the key; the key itself when the table has no entry.
[[nodiscard]] QString localizedString(const char* key);
// The same for a key that is not the English text itself (one kept as it was first spelt, so that
// the tables' entries for it still apply): `value` when the table has no entry.
[[nodiscard]] QString localizedStringWithDefaultValue(const char* key, const QString& value);
// Fills each "%@" of a format, in order, with the next argument, and each "%n$@" with the n-th;
// "%%" is a percent sign. A placeholder without an argument becomes empty, and any other "%"
// directive stays as text, so a format from outside can never read more than it was given.
[[nodiscard]] QString stringWithFormat(const QString& format, const QStringList& arguments);

} // namespace sv
