#include <Platform/UI/Localization.h>

#include <QCoreApplication>

namespace sv {

QString localizedString(const char* key)
{
    return QCoreApplication::translate("Localizable", key);
}

QString localizedStringWithDefaultValue(const char* key, const QString& value)
{
    const QString found = QCoreApplication::translate("Localizable", key);
    return found == QString::fromUtf8(key) ? value : found;
}

QString stringWithFormat(const QString& format, const QStringList& arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar following = format.at(i + 1);
        if (following == QLatin1Char('@')) {
            result += arguments.value(next++);
            ++i;
            continue;
        }
        if (following == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // "%n$@": the n-th argument, counted from 1.
        qsizetype j = i + 1;
        while (j < format.size() && format.at(j).isDigit() && j - i <= 3)
            ++j;
        if (j > i + 1 && j + 1 < format.size() && format.at(j) == QLatin1Char('$')
            && format.at(j + 1) == QLatin1Char('@')) {
            const int position = format.mid(i + 1, j - i - 1).toInt();
            if (position >= 1)
                result += arguments.value(position - 1);
            i = j + 1;
            continue;
        }
        // Any other directive is text: nothing of a format may read memory it was not given.
        result += c;
    }
    return result;
}

} // namespace sv
