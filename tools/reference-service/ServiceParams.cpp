#include "ServiceParams.h"

#include "FeedWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace refsvc {

QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

Reply errorReply(int status, const QString& message)
{
    QByteArray body = "{\"success\":false,\"payload\":";
    FeedWriter::appendString(body, message.toUtf8());
    body.append('}');
    return Reply { status, "application/json", body, false };
}

std::optional<qint64> Params::integer(const QString& key, qint64 min, qint64 max, bool required)
{
    const std::optional<QString> value = raw(key, required);
    if (!value)
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
    bool ok = digits.match(*value).hasMatch();
    const qint64 number = ok ? value->toLongLong(&ok) : 0;
    if (!ok || number < min || number > max) {
        fail(QStringLiteral("Parameter %1 must be a whole number from %2 to %3").arg(key).arg(min).arg(max));
        return std::nullopt;
    }
    return number;
}

std::optional<bool> Params::flag(const QString& key, bool required)
{
    const std::optional<qint64> value = integer(key, 0, 1, required);
    return value ? std::optional<bool>(*value == 1) : std::nullopt;
}

std::optional<QString> Params::text(const QString& key, const QRegularExpression& pattern, bool required)
{
    const std::optional<QString> value = raw(key, required);
    if (!value)
        return std::nullopt;
    if (!pattern.match(*value).hasMatch()) {
        fail(QStringLiteral("Parameter %1 is malformed").arg(key));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> Params::freeText(const QString& key, int maxLength, bool required, bool multiline)
{
    const std::optional<QString> value = raw(key, required);
    if (!value)
        return std::nullopt;
    bool clean = value->size() <= maxLength;
    for (const QChar c : *value) {
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t');
        clean = clean && !c.isNull() && (c.category() != QChar::Other_Control || (multiline && lineBreak));
    }
    if (!clean) {
        fail(QStringLiteral("Parameter %1 must be a text of at most %2 characters").arg(key).arg(maxLength));
        return std::nullopt;
    }
    return value;
}

bool Params::has(const QString& key) const
{
    for (const auto& field : m_fields) {
        if (field.first == key)
            return true;
    }
    return false;
}

std::optional<QString> Params::raw(const QString& key, bool required)
{
    QStringList values;
    for (const auto& [name, value] : m_fields) {
        if (name == key)
            values.append(value);
    }
    if (values.isEmpty()) {
        if (required)
            fail(QStringLiteral("Missing parameter %1").arg(key));
        return std::nullopt;
    }
    if (values.size() > 1) {
        fail(QStringLiteral("Parameter %1 is given more than once").arg(key));
        return std::nullopt;
    }
    return values.first();
}

const QRegularExpression& hexPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{1,8}$"));
    return pattern;
}

const QRegularExpression& designatorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9.-]{0,16}|\\(null\\))$"));
    return pattern;
}

const QRegularExpression& airlineCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{2,4}$"));
    return pattern;
}

const QRegularExpression& airportCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{3,4}$"));
    return pattern;
}

} // namespace refsvc
