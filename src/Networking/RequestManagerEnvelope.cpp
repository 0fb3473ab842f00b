#include <Networking/RequestManagerEnvelope.h>

#include <Platform/Foundation/Values.h>

namespace {

const QString kEmptyResponse = QStringLiteral("Empty response returned from webservice");
const QString kInvalidResponse = QStringLiteral("Failed to receive a valid webservice response");

// JSON true or a non-zero number; a text by the platform's reading of text; null, arrays and
// objects are false.
bool successValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::Nullptr:
        return false;
    default:
        return !sv::isNil(value) && sv::boolValue(value);
    }
}

} // namespace

void RequestManagerEnvelope::performFetchWithURL(sv::HTTPRequestOperationManager& manager, const QUrl& url,
    const QVariantMap& parameters, PayloadSuccess success, ErrorFailure failure)
{
    manager.GET(
        url.toString(QUrl::FullyEncoded), parameters,
        [success, failure](const std::shared_ptr<sv::HTTPRequestOperation>& operation, const QVariant& json) {
            handleResponse(
                operation->response(), json, std::nullopt,
                [success](const QVariant& payload) {
                    if (success)
                        success(payload);
                },
                [failure](const auto&, const auto&, const sv::Error& error, const QVariant&) {
                    if (failure)
                        failure(error);
                });
        },
        [failure](const std::shared_ptr<sv::HTTPRequestOperation>&, const sv::Error& error) {
            if (failure)
                failure(error);
        });
}

void RequestManagerEnvelope::handleResponse(const std::optional<sv::HTTPURLResponse>& response, const QVariant& json,
    const std::optional<sv::Error>&, const PayloadSuccess& success, const EnvelopeFailure& failure)
{
    const int status = response ? response->statusCode() : 0;
    QString message;
    if (!json.isValid()) {
        message = kEmptyResponse;
    } else if (json.typeId() == QMetaType::QVariantMap && json.toMap().contains(QStringLiteral("success"))
        && json.toMap().contains(QStringLiteral("payload"))) {
        const QVariantMap envelope = json.toMap();
        const QVariant payload = envelope.value(QStringLiteral("payload"));
        if (successValue(envelope.value(QStringLiteral("success")))) {
            if (success)
                success(payload);
            return;
        }
        message = payload.typeId() == QMetaType::QString ? payload.toString() : kInvalidResponse;
    } else {
        message = kInvalidResponse;
    }
    if (failure)
        failure(nullptr, response, sv::Error { QString::fromLatin1(kErrorDomain), status, message, {} }, json);
}
