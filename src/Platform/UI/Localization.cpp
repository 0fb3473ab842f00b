#include "Localization.h"

#include <QCoreApplication>

namespace sv {

QString localizedString(const char* key)
{
    return QCoreApplication::translate("Localizable", key);
}

QString stringWithFormat(const QString& format, const QStringList& arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('%') && i + 1 < format.size() && format.at(i + 1) == QLatin1Char('@')) {
            result += arguments.value(next++);
            ++i;
        } else {
            result += format.at(i);
        }
    }
    return result;
}

} // namespace sv
