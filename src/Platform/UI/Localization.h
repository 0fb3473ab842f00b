#pragma once

#include <QString>
#include <QStringList>

namespace sv {

// A user-visible text looked up in the application's string table with the English text as
// the key; the key itself when the table has no entry.
[[nodiscard]] QString localizedString(const char* key);
// Fills each "%@" of a format, in order, with the next argument.
[[nodiscard]] QString stringWithFormat(const QString& format, const QStringList& arguments);

} // namespace sv
