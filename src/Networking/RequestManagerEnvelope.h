#pragma once

#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>

#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// The application API's reply envelope ("success" and "payload") as read through the HTTP
// client's request-operation manager: the two operations the application adds to it.
class RequestManagerEnvelope {
public:
    using PayloadSuccess = std::function<void(const QVariant& payload)>;
    using ErrorFailure = std::function<void(const sv::Error& error)>;
    using EnvelopeFailure = std::function<void(const std::shared_ptr<sv::HTTPRequestOperation>& operation,
        const std::optional<sv::HTTPURLResponse>& response, const sv::Error& error, const QVariant& json)>;

    static constexpr const char* kErrorDomain = "com.tarnwick.error";

    // GET of the URL with the parameters; the envelope's payload reaches `success`, any
    // failure (transport, the client's own rejection or the envelope's) `failure`, once.
    static void performFetchWithURL(sv::HTTPRequestOperationManager& manager, const QUrl& url,
        const QVariantMap& parameters, PayloadSuccess success, ErrorFailure failure);

    // Judges one parsed reply. `json` invalid means the client delivered no parsed reply.
    static void handleResponse(const std::optional<sv::HTTPURLResponse>& response, const QVariant& json,
        const std::optional<sv::Error>& error, const PayloadSuccess& success, const EnvelopeFailure& failure);
};
