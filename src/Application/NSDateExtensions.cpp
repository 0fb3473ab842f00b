#include <Application/NSDateExtensions.h>

#include <Platform/UI/Localization.h>

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace NSDateExtension {

namespace {
constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;
constexpr qint64 kMinute = 60;

QDateTime local(const QDateTime& date)
{
    return date.toTimeZone(QTimeZone::systemTimeZone());
}

QDateTime now()
{
    return local(QDateTime::currentDateTime());
}

QDateTime at(const QDate& day, const QTime& time)
{
    return QDateTime(day, time, QTimeZone::systemTimeZone());
}

// The first day of the week of `day`, for the locale's first day of the week.
QDate startOfWeek(const QDate& day)
{
    const int first = int(QLocale().firstDayOfWeek());
    const int back = (day.dayOfWeek() - first + 7) % 7;
    return day.addDays(-back);
}

// Whole quotient, its fraction dropped toward zero.
qint64 truncated(qint64 seconds, qint64 unit)
{
    return seconds / unit;
}

QString formatted(const char* key, qint64 n)
{
    QString text = sv::localizedString(key);
    return text.replace(QStringLiteral("%d"), QString::number(n));
}
} // namespace

QDateTime dateWithDaysFromNow(int days)
{
    return now().addSecs(days * kDay);
}
QDateTime dateWithDaysBeforeNow(int days)
{
    return now().addSecs(-days * kDay);
}
QDateTime dateTomorrow()
{
    return dateWithDaysFromNow(1);
}
QDateTime dateYesterday()
{
    return dateWithDaysBeforeNow(1);
}
QDateTime dateWithHoursFromNow(int hours)
{
    return now().addSecs(hours * kHour);
}
QDateTime dateWithHoursBeforeNow(int hours)
{
    return now().addSecs(-hours * kHour);
}
QDateTime dateWithMinutesFromNow(int minutes)
{
    return now().addSecs(minutes * kMinute);
}
QDateTime dateWithMinutesBeforeNow(int minutes)
{
    return now().addSecs(-minutes * kMinute);
}

QString timeAgoSinceWithCurrentDate(const QDateTime& date, const QDateTime& currentDate)
{
    const double t = double(currentDate.msecsTo(date)) / 1000.0;
    const double s = -t;
    auto rounded = [](double x) { return qint64(std::round(x)); };
    if (t > -1)
        return QStringLiteral("never");
    if (t > -60)
        return formatted("%d secs ago", qint64(s));
    if (t > -3600) {
        const qint64 n = rounded(s / 60);
        return formatted(n < 2 ? "%d min ago" : "%d mins ago", n);
    }
    if (t > -86400) {
        const qint64 n = rounded(s / 3600);
        return formatted(n < 2 ? "%d hour ago" : "%d hours ago", n);
    }
    if (t > -2629743) {
        const qint64 n = rounded(s / 86400);
        return formatted(n < 2 ? "%d day ago" : "%d days ago", n);
    }
    return sv::localizedString("never");
}

std::optional<QString> nameOfMonth(int month)
{
    static const char* const names[] = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    if (month < 1 || month > 12)
        return std::nullopt;
    return sv::localizedString(names[month - 1]);
}

bool isEqualToDateIgnoringTime(const QDateTime& date, const QDateTime& other)
{
    return local(date).date() == local(other).date();
}
bool isToday(const QDateTime& date)
{
    return isEqualToDateIgnoringTime(date, now());
}
bool isTomorrow(const QDateTime& date)
{
    return isEqualToDateIgnoringTime(date, dateTomorrow());
}
bool isYesterday(const QDateTime& date)
{
    return isEqualToDateIgnoringTime(date, dateYesterday());
}

bool isSameWeekAsDate(const QDateTime& date, const QDateTime& other)
{
    return startOfWeek(local(date).date()) == startOfWeek(local(other).date());
}
bool isThisWeek(const QDateTime& date)
{
    return isSameWeekAsDate(date, now());
}
bool isNextWeek(const QDateTime& date)
{
    return isSameWeekAsDate(date, now().addSecs(7 * kDay));
}
bool isLastWeek(const QDateTime& date)
{
    return isSameWeekAsDate(date, now().addSecs(-7 * kDay));
}
bool isSameMonthAsDate(const QDateTime& date, const QDateTime& other)
{
    const QDate a = local(date).date(), b = local(other).date();
    return a.month() == b.month() && a.year() == b.year();
}
bool isThisMonth(const QDateTime& date)
{
    return isSameMonthAsDate(date, now());
}
bool isSameYearAsDate(const QDateTime& date, const QDateTime& other)
{
    return local(date).date().year() == local(other).date().year();
}
bool isThisYear(const QDateTime& date)
{
    return isSameYearAsDate(date, now());
}
bool isNextYear(const QDateTime& date)
{
    return local(date).date().year() == now().date().year() + 1;
}
bool isLastYear(const QDateTime& date)
{
    return local(date).date().year() == now().date().year() - 1;
}
bool isEarlierThanDate(const QDateTime& date, const QDateTime& other)
{
    return date < other;
}
bool isLaterThanDate(const QDateTime& date, const QDateTime& other)
{
    return date > other;
}
bool isLaterThanOrEqualToDate(const QDateTime& date, const QDateTime& other)
{
    return date >= other;
}
bool isTypicallyWeekend(const QDateTime& date)
{
    const int w = weekday(date);
    return w == 1 || w == 7;
}
bool isTypicallyWorkday(const QDateTime& date)
{
    return !isTypicallyWeekend(date);
}

QDateTime dateWithoutTime(const QDateTime& date)
{
    return at(local(date).date(), QTime(0, 0));
}
QDateTime dateAtStartOfDay(const QDateTime& date)
{
    return at(local(date).date(), QTime(0, 0, 0));
}
QDateTime dateAtEndOfDay(const QDateTime& date)
{
    return at(local(date).date(), QTime(23, 59, 59));
}
QDateTime dateAtStartOfMonth(const QDateTime& date)
{
    const QDate day = local(date).date();
    return at(QDate(day.year(), day.month(), 1), QTime(0, 0, 0));
}
QDateTime dateAtEndOfMonth(const QDateTime& date)
{
    const QDate day = local(date).date();
    return at(QDate(day.year(), day.month(), day.daysInMonth()), QTime(23, 59, 59));
}
QDateTime dateByAddingDays(const QDateTime& date, int days)
{
    return date.addSecs(days * kDay);
}
QDateTime dateBySubtractingDays(const QDateTime& date, int days)
{
    return dateByAddingDays(date, -days);
}
QDateTime dateByAddingHours(const QDateTime& date, int hours)
{
    return date.addSecs(hours * kHour);
}
QDateTime dateBySubtractingHours(const QDateTime& date, int hours)
{
    return dateByAddingHours(date, -hours);
}
QDateTime dateByAddingMinutes(const QDateTime& date, int minutes)
{
    return date.addSecs(minutes * kMinute);
}
QDateTime dateBySubtractingMinutes(const QDateTime& date, int minutes)
{
    return dateByAddingMinutes(date, -minutes);
}

DateComponents componentsWithOffsetFromDate(const QDateTime& date, const QDateTime& other)
{
    const QDateTime a = local(other), b = local(date);
    DateComponents c;
    // Whole months first, then the rest in days and the clock.
    int months = (b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    QDateTime anchor = a.addMonths(months);
    if (months > 0 && anchor > b)
        anchor = a.addMonths(--months);
    else if (months < 0 && anchor < b)
        anchor = a.addMonths(++months);
    c.year = months / 12;
    c.month = months % 12;
    qint64 rest = anchor.secsTo(b);
    c.day = int(rest / kDay);
    rest %= kDay;
    c.hour = int(rest / kHour);
    rest %= kHour;
    c.minute = int(rest / kMinute);
    c.second = int(rest % kMinute);
    c.weekday = c.day;
    c.weekdayOrdinal = c.day / 7;
    c.weekOfYear = c.day / 7;
    return c;
}

qint64 minutesAfterDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(other.secsTo(date), kMinute);
}
qint64 minutesBeforeDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(date.secsTo(other), kMinute);
}
qint64 hoursAfterDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(other.secsTo(date), kHour);
}
qint64 hoursBeforeDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(date.secsTo(other), kHour);
}
qint64 daysAfterDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(other.secsTo(date), kDay);
}
qint64 daysBeforeDate(const QDateTime& date, const QDateTime& other)
{
    return truncated(date.secsTo(other), kDay);
}

int nearestHour(const QDateTime& date)
{
    return local(date).addSecs(30 * kMinute).time().hour();
}

int hour(const QDateTime& date)
{
    return local(date).time().hour();
}
int minute(const QDateTime& date)
{
    return local(date).time().minute();
}
int seconds(const QDateTime& date)
{
    return local(date).time().second();
}
int day(const QDateTime& date)
{
    return local(date).date().day();
}
int month(const QDateTime& date)
{
    return local(date).date().month();
}
int year(const QDateTime& date)
{
    return local(date).date().year();
}
int week(const QDateTime& date)
{
    const QDate d = local(date).date();
    const QDate first(d.year(), d.month(), 1);
    return int(startOfWeek(first).daysTo(startOfWeek(d)) / 7) + 1;
}
int weekday(const QDateTime& date)
{
    // Qt counts Monday 1 to Sunday 7; the platform Sunday 1 to Saturday 7.
    return local(date).date().dayOfWeek() % 7 + 1;
}
int nthWeekday(const QDateTime& date)
{
    return (local(date).date().day() - 1) / 7 + 1;
}

} // namespace NSDateExtension

namespace NSDateFormatterExtension {

std::optional<QString> dateStringFromStringSourceFormatDestinationFormat(
    const QString& text, const QString& sourceFormat, const QString& destinationFormat)
{
    // The platform's patterns and Qt's agree on the common letters; "a" is Qt's "AP".
    auto qtPattern = [](QString pattern) { return pattern.replace(QLatin1Char('a'), QStringLiteral("AP")); };
    const QLocale locale;
    QDateTime parsed = locale.toDateTime(text, qtPattern(sourceFormat));
    if (!parsed.isValid())
        return std::nullopt;
    parsed.setTimeZone(QTimeZone::systemTimeZone());
    return locale.toString(parsed, qtPattern(destinationFormat));
}

} // namespace NSDateFormatterExtension
