#include <Platform/Http/QueryString.h>

#include <Platform/Foundation/Values.h>

#include <QLocale>

namespace sv {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QString printedValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(value))
        return QString::number(value.toLongLong());
    return stringValue(value);
}

} // namespace

QString percentEncoded(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isUnreserved(c)) {
            encoded += QLatin1Char(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(kHex[byte >> 4]);
            encoded += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

QString queryString(const QVariantMap& parameters)
{
    QString query;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (isNil(it.value()))
            continue;
        if (!query.isEmpty())
            query += QLatin1Char('&');
        // Printed numbers too: "1e+21" carries a "+" that a server reads as a space.
        query += percentEncoded(it.key()) + QLatin1Char('=') + percentEncoded(printedValue(it.value()));
    }
    return query;
}

QString urlStringByAppendingQuery(const QString& url, const QString& query)
{
    if (query.isEmpty())
        return url;
    const int questionMark = url.indexOf(QLatin1Char('?'));
    if (questionMark < 0)
        return url + QLatin1Char('?') + query;
    if (url.endsWith(QLatin1Char('?')) || url.endsWith(QLatin1Char('&')))
        return url + query;
    return url + QLatin1Char('&') + query;
}

} // namespace sv
