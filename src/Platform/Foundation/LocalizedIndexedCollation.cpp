#include <Platform/Foundation/LocalizedIndexedCollation.h>

#include <QTextBoundaryFinder>

#include <algorithm>

namespace sv {

namespace {

const QString kOtherSection = QStringLiteral("#");

// Letters that some alphabets list apart from A to Z.
QStringList extraLetters(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Swedish:
    case QLocale::Finnish:
        return { QStringLiteral("Å"), QStringLiteral("Ä"), QStringLiteral("Ö") };
    case QLocale::Danish:
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return { QStringLiteral("Æ"), QStringLiteral("Ø"), QStringLiteral("Å") };
    default:
        return {};
    }
}

QString firstGrapheme(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

} // namespace

const LocalizedIndexedCollation& LocalizedIndexedCollation::currentCollation()
{
    static const LocalizedIndexedCollation collation { QLocale() };
    return collation;
}

LocalizedIndexedCollation::LocalizedIndexedCollation(const QLocale& locale)
    : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters << QString(QLatin1Char(c));
    letters << extraLetters(locale);
    std::stable_sort(letters.begin(), letters.end(),
        [this](const QString& a, const QString& b) { return m_collator.compare(a, b) < 0; });
    m_sectionTitles = letters;
    m_sectionTitles << kOtherSection;
    m_sectionIndexTitles = m_sectionTitles;
}

int LocalizedIndexedCollation::sectionForString(const QString& text) const
{
    const int other = int(m_sectionTitles.size()) - 1;
    const QString first = firstGrapheme(text).toUpper();
    if (first.isEmpty())
        return other;
    const QString base = first.normalized(QString::NormalizationForm_D);
    if (base.isEmpty() || !base.at(0).isLetter() || base.at(0).script() != QChar::Script_Latin)
        return other;
    // The last letter at or before the text's first letter in the locale's order, so that an
    // accented letter joins its base letter where the locale does not list it apart.
    int section = -1;
    for (int i = 0; i < other; ++i) {
        if (m_collator.compare(m_sectionTitles.at(i), first) <= 0)
            section = i;
        else
            break;
    }
    return section >= 0 ? section : other;
}

} // namespace sv
