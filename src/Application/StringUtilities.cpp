#include "StringUtilities.h"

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
