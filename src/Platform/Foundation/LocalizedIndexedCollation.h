#pragma once

#include <QCollator>
#include <QLocale>
#include <QStringList>

namespace sv {

// The desktop stand-in for the phone's localized indexed collation: the alphabetical sections
// of a list (A to Z, the letters a locale adds such as Å, Ä and Ö in Swedish, and "#" for
// everything else), their index titles, and the section of a text, ordered by QCollator for the
// locale.
class LocalizedIndexedCollation {
public:
    // The collation of the user's locale.
    static const LocalizedIndexedCollation& currentCollation();
    explicit LocalizedIndexedCollation(const QLocale& locale);

    [[nodiscard]] const QStringList& sectionTitles() const { return m_sectionTitles; }
    [[nodiscard]] const QStringList& sectionIndexTitles() const { return m_sectionIndexTitles; }
    // The section of a text by its first letter: a Latin letter's section under the locale's
    // collation, or the last section ("#") for digits, signs, other scripts and empty texts.
    [[nodiscard]] int sectionForString(const QString& text) const;
    [[nodiscard]] int sectionForSectionIndexTitleAtIndex(int index) const { return index; }

private:
    QCollator m_collator;
    QStringList m_sectionTitles;
    QStringList m_sectionIndexTitles;
};

} // namespace sv
