/*
 * Turns a moment into styled text runs such as "IN 00:05", "00:05 AGO" or "NOW", measured against
 * a given current time. The longer overload does all the work; the shorter one hands it the
 * system's clock and interface languages. The first preferred language decides the word order for
 * past times and the size of the digits.
 */
#include "RelativeTimeText.h"

#include <Platform/Foundation/MediaTime.h>
#include <Platform/UI/Localization.h>

#include <QLocale>

#include <cmath>

namespace {

// Flights are hours away, not decades: a larger difference (or no time at all) is shown capped.
constexpr qint64 kLargestDifference = 2147483647;

DetailTextRun run(const QString& text, const std::optional<RelativeTimeFont>& font)
{
    // A run without a font keeps the label's own: point size 0 stands for "none given".
    return font ? DetailTextRun { text, font->pointSize, font->weight } : DetailTextRun { text, 0, QFont::Normal };
}

} // namespace

DetailTextRuns relativeTimeAttributedString(const QDateTime& date, const std::optional<RelativeTimeFont>& timeFont,
    const std::optional<RelativeTimeFont>& wordFont, double now, const QStringList& preferredLanguages)
{
    // An invalid date takes the current time, so it comes out as "NOW".
    const double then = date.isValid() ? double(date.toSecsSinceEpoch()) : now;
    const qint64 nowSeconds = qint64(std::trunc(now));
    const qint64 dateSeconds = qint64(then);
    const double gap = std::fabs(then - double(nowSeconds));
    // The cap is applied while the gap is still a double, since converting an out-of-range double
    // to an integer is undefined.
    const qint64 difference
        = std::isfinite(gap) ? qint64(std::min(gap, double(kLargestDifference))) : kLargestDifference;
    const qint64 hours = difference / 3600;
    // Leftover seconds are dropped: 7499 seconds give 2 hours and 4 minutes, "02:04".
    const qint64 minutes = (difference - hours * 3600) / 60;

    // An empty list yields an empty string here, which matches none of the prefixes below.
    const QString language = preferredLanguages.value(0);
    const bool wordFirstInPast = language.startsWith(QLatin1String("fr")) || language.startsWith(QLatin1String("es"))
        || language.startsWith(QLatin1String("de"));
    const bool smallTime = language.startsWith(QLatin1String("es")) || language.startsWith(QLatin1String("pt"));
    const std::optional<RelativeTimeFont> shownTimeFont
        = smallTime ? std::optional(RelativeTimeFont { 10, QFont::Normal }) : timeFont;

    // Two digits are a minimum width, so 100 hours show as "100:00".
    const QString time
        = QString::asprintf("%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes));
    if (dateSeconds == nowSeconds)
        return { run(sv::localizedString("now").toUpper(), wordFont) };
    // A date less than a minute ahead reads "IN 00:00".
    if (dateSeconds > nowSeconds)
        return { run(sv::localizedString("in").toUpper(), wordFont), run(QStringLiteral(" "), wordFont),
            run(time, shownTimeFont) };
    const QString ago = sv::localizedString("ago").toUpper();
    if (wordFirstInPast)
        return { run(ago, wordFont), run(QStringLiteral(" "), wordFont), run(time, shownTimeFont) };
    return { run(time, shownTimeFont), run(QStringLiteral(" "), wordFont), run(ago, wordFont) };
}

DetailTextRuns relativeTimeAttributedString(const QDateTime& date, const std::optional<RelativeTimeFont>& timeFont,
    const std::optional<RelativeTimeFont>& wordFont)
{
    return relativeTimeAttributedString(date, timeFont, wordFont, sv::currentUnixTime(), QLocale().uiLanguages());
}
