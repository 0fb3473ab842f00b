#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace sv {

// The phone platform's date and time styles over a locale's own formats. Qt knows a short and a
// long form; the medium forms lie between them: the long date without its weekday and with the
// month's short name ("Mar 20, 2026"), the long time without its zone ("5:29:33 PM").
enum class DateFormatStyle { None, Short, Medium, Long };

[[nodiscard]] QString dateFormatForStyle(const QLocale& locale, DateFormatStyle style);
[[nodiscard]] QString timeFormatForStyle(const QLocale& locale, DateFormatStyle style);
// The date in the first style and its time in the second, joined by a space; what a style of
// None leaves out is left out.
[[nodiscard]] QString formattedDate(
    const QDateTime& date, const QLocale& locale, DateFormatStyle dateStyle, DateFormatStyle timeStyle);

} // namespace sv
