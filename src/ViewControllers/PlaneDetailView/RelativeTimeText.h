#pragma once

#include "PlaneDetailSectionContent.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

// The hours and minutes between an instant and now as the detail's times show them: "IN 01:05"
// ahead, "01:05 AGO" behind (the word first in French, Spanish and German), "NOW" at the very
// second. The time part and the word take their own fonts; Spanish and Portuguese get a small
// time part whatever font is asked for.
struct RelativeTimeFont {
    qreal pointSize = 10;
    QFont::Weight weight = QFont::Normal;
};

// `now` is seconds since 1970; `preferredLanguages` the user's languages, most preferred first.
[[nodiscard]] DetailTextRuns relativeTimeAttributedString(const QDateTime& date,
    const std::optional<RelativeTimeFont>& timeFont, const std::optional<RelativeTimeFont>& wordFont, double now,
    const QStringList& preferredLanguages);
// The same at the wall clock's now, in the user's languages.
[[nodiscard]] DetailTextRuns relativeTimeAttributedString(const QDateTime& date,
    const std::optional<RelativeTimeFont>& timeFont, const std::optional<RelativeTimeFont>& wordFont);
