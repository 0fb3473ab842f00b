#include <TARNUI/RelativeTimeText.h>

#include <Platform/UI/Localization.h>

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

RelativeTimeText RelativeTimeText::make(double date, double now, const QStringList& languages)
{
    RelativeTimeText text;
    if (!std::isfinite(date) || !std::isfinite(now))
        return text;
    const QString first = languages.isEmpty() ? QString() : languages.first();
    auto beginsWith = [&first](const char* code) { return first.startsWith(QLatin1String(code), Qt::CaseSensitive); };
    text.smallTime = beginsWith("es") || beginsWith("pt");
    if (date == now) {
        text.word = sv::localizedString("now").toUpper();
        return text;
    }
    // Differences past what 32 bits of seconds hold (about 68 years) are shown at that limit.
    constexpr double kLimit = double(std::numeric_limits<int32_t>::max());
    const qint64 difference = qint64(std::min(std::trunc(std::abs(date - now)), kLimit));
    const qint64 hours = difference / 3600;
    const qint64 minutes = (difference - hours * 3600) / 60;
    text.time = QString::asprintf("%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes));
    if (date > now) {
        text.word = sv::localizedString("in").toUpper();
        text.wordFirst = true;
    } else {
        text.word = sv::localizedString("ago").toUpper();
        text.wordFirst = beginsWith("fr") || beginsWith("es") || beginsWith("de");
    }
    return text;
}

RelativeTimeText RelativeTimeText::make(double date)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return make(date, now, QLocale().uiLanguages());
}

QString RelativeTimeText::text() const
{
    if (time.isEmpty())
        return word;
    return wordFirst ? word + QLatin1Char(' ') + time : time + QLatin1Char(' ') + word;
}
