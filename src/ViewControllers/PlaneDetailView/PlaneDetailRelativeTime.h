#pragma once

#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>

#include <QDateTime>
#include <QStringList>

#include <optional>

// The detail's relative times ("IN 01:05", "01:05 AGO") as runs of text: the time part and the
// word each in their own font, a Spanish or Portuguese time part always small.
struct RelativeTimeFont {
    qreal pointSize = 10;
    QFont::Weight weight = QFont::Normal;
};

// `now` is seconds since 1970; `preferredLanguages` the user's languages, most preferred first.
[[nodiscard]] DetailTextRuns relativeTimeAttributedString(const QDateTime& date,
    const std::optional<RelativeTimeFont>& timeFont, const std::optional<RelativeTimeFont>& wordFont, double now,
    const QStringList& preferredLanguages);
