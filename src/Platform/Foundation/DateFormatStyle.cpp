#include <Platform/Foundation/DateFormatStyle.h>

#include <QRegularExpression>

namespace sv {

QString dateFormatForStyle(const QLocale& locale, DateFormatStyle style)
{
    switch (style) {
    case DateFormatStyle::None:
        return {};
    case DateFormatStyle::Short:
        return locale.dateFormat(QLocale::ShortFormat);
    case DateFormatStyle::Long:
        return locale.dateFormat(QLocale::LongFormat);
    case DateFormatStyle::Medium:
        break;
    }
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes with the separator that tied it to the rest, before or after it.
    static const QRegularExpression weekday(QStringLiteral("^\\s*dddd[\\s,.]*|[\\s,.]*dddd\\s*$|dddd[\\s,]*"));
    format.remove(weekday);
    static const QRegularExpression monthName(QStringLiteral("MMMM"));
    format.replace(monthName, QStringLiteral("MMM"));
    return format.trimmed();
}

QString timeFormatForStyle(const QLocale& locale, DateFormatStyle style)
{
    switch (style) {
    case DateFormatStyle::None:
        return {};
    case DateFormatStyle::Short:
        return locale.timeFormat(QLocale::ShortFormat);
    case DateFormatStyle::Long:
        return locale.timeFormat(QLocale::LongFormat);
    case DateFormatStyle::Medium:
        break;
    }
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString formattedDate(
    const QDateTime& date, const QLocale& locale, DateFormatStyle dateStyle, DateFormatStyle timeStyle)
{
    const QString dateText = dateStyle == DateFormatStyle::None
        ? QString()
        : locale.toString(date.date(), dateFormatForStyle(locale, dateStyle));
    const QString timeText = timeStyle == DateFormatStyle::None
        ? QString()
        : locale.toString(date.time(), timeFormatForStyle(locale, timeStyle));
    if (dateText.isEmpty() || timeText.isEmpty())
        return dateText + timeText;
    return dateText + QLatin1Char(' ') + timeText;
}

} // namespace sv
