#include <Platform/Foundation/Values.h>

#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace sv {

namespace {

// Where a string's number starts: after leading white space.
int skipSpaces(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

qint64 integerFromString(const QString& text)
{
    int i = skipSpaces(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 result = 0;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        const int digit = text.at(i).digitValue();
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

double doubleFromString(const QString& text)
{
    const QByteArray bytes = text.mid(skipSpaces(text)).toLatin1();
    return std::strtod(bytes.constData(), nullptr);
}

bool boolFromString(const QString& text)
{
    int i = skipSpaces(text);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 integerFromDouble(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

bool isNil(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    // A default-constructed string or number is a value, not nil.
    return value.isNull() && !isString(value) && !isNumber(value);
}

qint64 integerValue(const QVariant& value)
{
    if (isString(value))
        return integerFromString(value.toString());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return integerFromDouble(value.toDouble());
    if (isNumber(value))
        return value.toLongLong();
    return 0;
}

bool boolValue(const QVariant& value)
{
    if (isString(value))
        return boolFromString(value.toString());
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() != 0.0;
    if (isNumber(value))
        return value.toLongLong() != 0;
    return false;
}

double doubleValue(const QVariant& value)
{
    if (isString(value))
        return doubleFromString(value.toString());
    if (isNumber(value))
        return value.toDouble();
    return 0.0;
}

float floatValue(const QVariant& value)
{
    return static_cast<float>(doubleValue(value));
}

QString stringValue(const QVariant& value)
{
    if (isString(value))
        return value.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(value))
        return QString::number(value.toLongLong());
    return {};
}

} // namespace sv
