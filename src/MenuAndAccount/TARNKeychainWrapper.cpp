#include <MenuAndAccount/TARNKeychainWrapper.h>

#include <Platform/Device/Keychain.h>

namespace {
void report(std::optional<sv::Error>* error, int code)
{
    if (error)
        *error = TARNKeychainWrapper::errorWithCode(code);
}
} // namespace

sv::Error TARNKeychainWrapper::errorWithCode(int code)
{
    sv::Error error;
    error.domain = QString::fromLatin1(kErrorDomain);
    error.code = code;
    switch (code) {
    case kMissingArgumentError:
        error.localizedDescription = QStringLiteral("A user name, password or service name is missing");
        break;
    case kMissingPasswordError:
        error.localizedDescription = QStringLiteral("The keychain item holds no password");
        break;
    default:
        error.localizedDescription = QStringLiteral("The keychain answered %1").arg(code);
        break;
    }
    return error;
}

std::optional<QString> TARNKeychainWrapper::getPasswordForUsernameAndServiceName(
    const QString& username, const QString& serviceName, std::optional<sv::Error>* error)
{
    if (username.isEmpty() || serviceName.isEmpty()) {
        report(error, kMissingArgumentError);
        return std::nullopt;
    }
    if (error)
        error->reset();
    const sv::Keychain::ReadResult read = sv::Keychain::readPassword(serviceName, username);
    if (read.status == sv::Keychain::ItemNotFound)
        return std::nullopt;
    if (read.status != sv::Keychain::Success) {
        report(error, read.status);
        return std::nullopt;
    }
    if (!read.data || read.data->isEmpty()) {
        report(error, kMissingPasswordError);
        return std::nullopt;
    }
    return QString::fromUtf8(*read.data);
}

bool TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(const QString& username,
    const QString& password, const QString& serviceName, bool updateExisting, std::optional<sv::Error>* error)
{
    if (username.isEmpty() || password.isEmpty() || serviceName.isEmpty()) {
        report(error, kMissingArgumentError);
        return false;
    }
    std::optional<sv::Error> readError;
    const std::optional<QString> existing = getPasswordForUsernameAndServiceName(username, serviceName, &readError);
    if (readError && readError->code == kMissingPasswordError) {
        // An item without a password is worth nothing: remove it and store afresh. A failed
        // delete takes the place of the missing password as the error.
        (void)deleteItemForUsernameAndServiceName(username, serviceName, &readError);
    }
    if (readError) {
        if (error)
            *error = readError;
        return false;
    }
    if (existing && (!updateExisting || *existing == password)) {
        if (error)
            error->reset();
        return true;
    }
    const int status = sv::Keychain::writePassword(serviceName, username, password.toUtf8());
    if (status != sv::Keychain::Success) {
        report(error, status);
        return false;
    }
    if (error)
        error->reset();
    return true;
}

bool TARNKeychainWrapper::deleteItemForUsernameAndServiceName(
    const QString& username, const QString& serviceName, std::optional<sv::Error>* error)
{
    if (username.isEmpty() || serviceName.isEmpty()) {
        report(error, kMissingArgumentError);
        return false;
    }
    const int status = sv::Keychain::deletePassword(serviceName, username);
    if (status != sv::Keychain::Success) {
        report(error, status);
        return false;
    }
    if (error)
        error->reset();
    return true;
}
