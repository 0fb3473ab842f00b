#pragma once

#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// The record of one NetworkManager request: written on the session's delegate queue before
// its completion runs, read by the caller inside that completion.
class NetworkResponse {
public:
    using Callback = std::function<void(const std::shared_ptr<NetworkResponse>&)>;

    std::optional<sv::Error> error;
    std::optional<sv::HTTPURLResponse> httpResponse;
    std::optional<QByteArray> data;
    Callback completionCallback;

    // The "payload" of the web API's reply envelope: present only for a status of 200 to 202,
    // a body that parses to an object and a "success" that is a true JSON Boolean or number.
    // A present JSON null comes back as a null QVariant inside the optional.
    [[nodiscard]] std::optional<QVariant> payload() const;
};

using NetworkResponsePtr = std::shared_ptr<NetworkResponse>;
