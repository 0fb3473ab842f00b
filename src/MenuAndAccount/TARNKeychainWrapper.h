#pragma once

#include <Platform/Http/HttpError.h>

#include <QString>

#include <optional>

// Generic-password items of the keychain by user name and service name, with the account
// manager's rules: an item without a password is removed and stored afresh, the same password
// is not written twice. Errors are of the domain "svErrorDomain".
class TARNKeychainWrapper {
public:
    static constexpr const char* kErrorDomain = "svErrorDomain";
    // A user name, password or service name is missing.
    static constexpr int kMissingArgumentError = -2000;
    // An item exists for the user name and service but holds no password.
    static constexpr int kMissingPasswordError = -1999;

    // The password, or nothing. No item at all is no error; `error`, when given, is cleared
    // first and set on a failure.
    [[nodiscard]] static std::optional<QString> getPasswordForUsernameAndServiceName(
        const QString& username, const QString& serviceName, std::optional<sv::Error>* error = nullptr);
    [[nodiscard]] static bool storeUsernameAndPasswordForServiceNameUpdateExisting(const QString& username,
        const QString& password, const QString& serviceName, bool updateExisting,
        std::optional<sv::Error>* error = nullptr);
    // A missing item is a failure too.
    [[nodiscard]] static bool deleteItemForUsernameAndServiceName(
        const QString& username, const QString& serviceName, std::optional<sv::Error>* error = nullptr);

    [[nodiscard]] static sv::Error errorWithCode(int code);
};
