#pragma once

#include <QString>
#include <QStringList>

// The short text of the hours and minutes between a time and now ("IN 01:05", "01:05 AGO",
// "NOW"), with the word and its place chosen by the user's first preferred language.
struct RelativeTimeText {
    // The upper-cased word ("IN", "AGO" or "NOW", looked up in the string table).
    QString word;
    // "%02d:%02d" of whole hours and the remaining minutes; empty for "now".
    QString time;
    // The word stands before the time (always in the future; in the past for "fr", "es", "de").
    bool wordFirst = false;
    // The time is set in the 10-point system font ("es", "pt").
    bool smallTime = false;

    // `date` and `now` in seconds since 1970; `languages` the preferred languages, first one
    // deciding. A difference of 2^31 s or more is shown as 2^31 - 1 s; a time that is not a
    // finite number gives an empty text.
    [[nodiscard]] static RelativeTimeText make(double date, double now, const QStringList& languages);
    // With the clock and the user's languages.
    [[nodiscard]] static RelativeTimeText make(double date);

    [[nodiscard]] bool isEmpty() const { return word.isEmpty() && time.isEmpty(); }
    // The pieces joined with one space, as plain text.
    [[nodiscard]] QString text() const;
};
