#include <Networking/NetworkResponse.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<QVariant> NetworkResponse::payload() const
{
    if (!data || !httpResponse)
        return std::nullopt;
    const int status = httpResponse->statusCode();
    if (status < 200 || status > 202)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject envelope = document.object();
    const QJsonValue success = envelope.value(QLatin1String("success"));
    const bool served = (success.isBool() && success.toBool()) || (success.isDouble() && success.toDouble() != 0);
    if (!served || !envelope.contains(QLatin1String("payload")))
        return std::nullopt;
    return envelope.value(QLatin1String("payload")).toVariant();
}
