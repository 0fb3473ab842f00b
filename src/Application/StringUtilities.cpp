#include <Application/StringUtilities.h>

#include <QStringList>

QString firstNonEmptyString(const QString& defaultString, const OptionalStrings& strings)
{
    for (const auto& string : strings) {
        if (string && !string->isEmpty())
            return *string;
    }
    return defaultString;
}

QString joinedNonEmptyStrings(const QString& separator, const QString& defaultString, const OptionalStrings& strings)
{
    QStringList qualifying;
    for (const auto& string : strings) {
        if (string && !string->isEmpty())
            qualifying.append(*string);
    }
    return qualifying.isEmpty() ? defaultString : qualifying.join(separator);
}

qsizetype indexOfIgnoringCase(QStringView text, QStringView term, qsizetype from)
{
    const qsizetype m = term.size();
    const qsizetype n = text.size();
    const char16_t* p = term.utf16();
    for (qsizetype j = 0; j < m; ++j) {
        if (p[j] >= 0x80)
            return text.indexOf(term, from, Qt::CaseInsensitive);
    }
    if (from < 0 || from > n)
        return text.indexOf(term, from, Qt::CaseInsensitive);
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    const char16_t* t = text.utf16();
    for (qsizetype i = from; i + m <= n; ++i) {
        qsizetype j = 0;
        for (; j < m; ++j) {
            const char16_t c = t[i + j];
            if (c >= 0x80)
                return text.indexOf(term, from, Qt::CaseInsensitive);
            if (lower(c) != lower(p[j]))
                break;
        }
        if (j == m)
            return i;
    }
    return -1;
}
