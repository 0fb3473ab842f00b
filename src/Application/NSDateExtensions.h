#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Date arithmetic and calendar questions, in the device's calendar and time zone (asked anew on
// every call). Arithmetic adds fixed numbers of seconds: a day is always 86,400 s.
namespace NSDateExtension {

[[nodiscard]] QDateTime dateWithDaysFromNow(int days);
[[nodiscard]] QDateTime dateWithDaysBeforeNow(int days);
[[nodiscard]] QDateTime dateTomorrow();
[[nodiscard]] QDateTime dateYesterday();
[[nodiscard]] QDateTime dateWithHoursFromNow(int hours);
[[nodiscard]] QDateTime dateWithHoursBeforeNow(int hours);
[[nodiscard]] QDateTime dateWithMinutesFromNow(int minutes);
[[nodiscard]] QDateTime dateWithMinutesBeforeNow(int minutes);
// "never", "%d secs ago", "%d min(s) ago", "%d hour(s) ago", "%d day(s) ago", through the string table.
[[nodiscard]] QString timeAgoSinceWithCurrentDate(const QDateTime& date, const QDateTime& currentDate);
// The month's name through the string table; none outside 1 to 12.
[[nodiscard]] std::optional<QString> nameOfMonth(int month);

[[nodiscard]] bool isEqualToDateIgnoringTime(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isToday(const QDateTime& date);
[[nodiscard]] bool isTomorrow(const QDateTime& date);
[[nodiscard]] bool isYesterday(const QDateTime& date);
// Both dates in the same calendar week (weeks start on the locale's first day of the week).
[[nodiscard]] bool isSameWeekAsDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isThisWeek(const QDateTime& date);
[[nodiscard]] bool isNextWeek(const QDateTime& date);
[[nodiscard]] bool isLastWeek(const QDateTime& date);
[[nodiscard]] bool isSameMonthAsDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isThisMonth(const QDateTime& date);
[[nodiscard]] bool isSameYearAsDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isThisYear(const QDateTime& date);
[[nodiscard]] bool isNextYear(const QDateTime& date);
[[nodiscard]] bool isLastYear(const QDateTime& date);
[[nodiscard]] bool isEarlierThanDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isLaterThanDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isLaterThanOrEqualToDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] bool isTypicallyWeekend(const QDateTime& date);
[[nodiscard]] bool isTypicallyWorkday(const QDateTime& date);

[[nodiscard]] QDateTime dateWithoutTime(const QDateTime& date);
[[nodiscard]] QDateTime dateAtStartOfDay(const QDateTime& date);
[[nodiscard]] QDateTime dateAtEndOfDay(const QDateTime& date);
[[nodiscard]] QDateTime dateAtStartOfMonth(const QDateTime& date);
// The last day of the date's month at 23:59:59.
[[nodiscard]] QDateTime dateAtEndOfMonth(const QDateTime& date);
[[nodiscard]] QDateTime dateByAddingDays(const QDateTime& date, int days);
[[nodiscard]] QDateTime dateBySubtractingDays(const QDateTime& date, int days);
[[nodiscard]] QDateTime dateByAddingHours(const QDateTime& date, int hours);
[[nodiscard]] QDateTime dateBySubtractingHours(const QDateTime& date, int hours);
[[nodiscard]] QDateTime dateByAddingMinutes(const QDateTime& date, int minutes);
[[nodiscard]] QDateTime dateBySubtractingMinutes(const QDateTime& date, int minutes);

// The calendar difference from `other` to `date`.
struct DateComponents {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0, weekdayOrdinal = 0, weekOfYear = 0;
};
[[nodiscard]] DateComponents componentsWithOffsetFromDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 minutesAfterDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 minutesBeforeDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 hoursAfterDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 hoursBeforeDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 daysAfterDate(const QDateTime& date, const QDateTime& other);
[[nodiscard]] qint64 daysBeforeDate(const QDateTime& date, const QDateTime& other);
// The hour (0 to 23) nearest to the date: its hour after adding half an hour.
[[nodiscard]] int nearestHour(const QDateTime& date);

[[nodiscard]] int hour(const QDateTime& date);
[[nodiscard]] int minute(const QDateTime& date);
[[nodiscard]] int seconds(const QDateTime& date);
[[nodiscard]] int day(const QDateTime& date);
[[nodiscard]] int month(const QDateTime& date);
[[nodiscard]] int year(const QDateTime& date);
// The week of the month, counted from 1, weeks starting on the locale's first day of the week.
[[nodiscard]] int week(const QDateTime& date);
// 1 is Sunday.
[[nodiscard]] int weekday(const QDateTime& date);
// The how-manieth such weekday of the month.
[[nodiscard]] int nthWeekday(const QDateTime& date);

} // namespace NSDateExtension

namespace NSDateFormatterExtension {
// Re-formats a date text from one date format to another (the platform's date patterns); none
// when the text does not parse.
[[nodiscard]] std::optional<QString> dateStringFromStringSourceFormatDestinationFormat(
    const QString& text, const QString& sourceFormat, const QString& destinationFormat);
} // namespace NSDateFormatterExtension
