#include <Platform/Http/ResponseSerializer.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonParseError>

namespace sv {

namespace {

Error serializationError(URLErrorCode code, const QString& description)
{
    return Error { QString::fromLatin1(kResponseSerializationErrorDomain), qint64(code), description, {} };
}

bool isBlank(const QByteArray& data)
{
    return data.trimmed().isEmpty();
}

} // namespace

ResponseSerializer ResponseSerializer::json()
{
    ResponseSerializer serializer(Kind::JSON);
    serializer.acceptableContentTypes
        = { QStringLiteral("application/json"), QStringLiteral("text/json"), QStringLiteral("text/javascript") };
    return serializer;
}

ResponseSerializer ResponseSerializer::image()
{
    ResponseSerializer serializer(Kind::Image);
    serializer.acceptableContentTypes = { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/jpg"), QStringLiteral("image/gif"), QStringLiteral("image/bmp"),
        QStringLiteral("image/webp"), QStringLiteral("image/svg+xml"), QStringLiteral("application/octet-stream") };
    return serializer;
}

ResponseSerializer ResponseSerializer::raw()
{
    return ResponseSerializer(Kind::Raw);
}

ResponseSerializer::Result ResponseSerializer::responseObjectForResponse(
    const std::optional<HTTPURLResponse>& response, const QByteArray& data) const
{
    if (response) {
        const int status = response->statusCode();
        if (status < 200 || status > 299) {
            return { {},
                serializationError(URLErrorCode::BadServerResponse,
                    QStringLiteral("Request failed: %1 (%2)").arg(status).arg(response->url().toString())) };
        }
        const QString type = response->mimeType();
        if (!acceptableContentTypes.isEmpty() && !type.isEmpty() && !isBlank(data)
            && !acceptableContentTypes.contains(type)) {
            return { {},
                serializationError(URLErrorCode::CannotDecodeContentData,
                    QStringLiteral("Request failed: unacceptable content-type: %1").arg(type)) };
        }
    }
    switch (m_kind) {
    case Kind::Raw:
        return { QVariant(data), std::nullopt };
    case Kind::Image: {
        if (isBlank(data))
            return {};
        QImage image = QImage::fromData(data);
        if (image.isNull())
            return { {},
                serializationError(
                    URLErrorCode::CannotDecodeContentData, QStringLiteral("The data is not an image.")) };
        return { QVariant::fromValue(image), std::nullopt };
    }
    case Kind::JSON:
        break;
    }
    if (isBlank(data))
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return { {}, serializationError(URLErrorCode::CannotDecodeContentData, parseError.errorString()) };
    return { document.toVariant(), std::nullopt };
}

} // namespace sv
