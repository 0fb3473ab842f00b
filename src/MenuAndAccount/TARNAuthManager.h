#pragma once

#include <Platform/Http/HttpError.h>

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace sv {
class HTTPRequestOperationManager;
class UserDefaults;
class ViewController;
} // namespace sv

// The one component that talks to the account service ("Skyvane ID"): sends the account
// requests with the device's fields, keeps the signed-in account's credentials (the address
// in the user defaults, the password only in the keychain) and presents the account screens.
// Used on the GUI thread; its blocks run on the main queue.
class TARNAuthManager {
public:
    static constexpr const char* kServiceName = "svID";
    static constexpr const char* kEmailKey = "svIDEmail";

    // The raw reply body of a request that succeeded (status 200-299).
    using Success = std::function<void(const QByteArray& reply)>;
    // The reply body (empty after a failed transfer) and the error.
    using Failure = std::function<void(const QByteArray& reply, const sv::Error& error)>;
    using Callback = std::function<void()>;

    static TARNAuthManager& sharedInstance();
    explicit TARNAuthManager(sv::UserDefaults& defaults);
    ~TARNAuthManager();
    TARNAuthManager(const TARNAuthManager&) = delete;
    TARNAuthManager& operator=(const TARNAuthManager&) = delete;

    // Posts the fields and every device field (which replaces a field of the same name).
    void performRequest(const QVariantMap& fields, Success success, Failure failure);

    // Stores "email" and "password"; false, and signed out, when the keychain failed. The
    // password of a previously stored address leaves the keychain.
    bool storeUserCredentials(const QVariantMap& fields);
    // Signs out: the keychain item and the stored address go.
    void removeStoredCredentials();
    [[nodiscard]] QString storedEmail() const;
    // An address is stored and the keychain holds its password.
    [[nodiscard]] bool hasStoredCredentials() const;
    // An address is stored and it is not this device's temporary account.
    [[nodiscard]] bool hasValidStoredCredentials() const;
    [[nodiscard]] bool isTemporaryAddress(const QString& email) const;
    // The stored address and password when they are this device's temporary account: the only
    // credentials a new login or account may take over ("tmp_email" / "tmp_password").
    [[nodiscard]] std::optional<QVariantMap> temporaryAccountFields() const;
    [[nodiscard]] QVariantMap deviceInfo() const;

    // Letters and digits from the system's cryptographic generator, each equally likely.
    [[nodiscard]] static QString randomStringWithLength(unsigned length);

    void createTempAccountWithCompletionFailure(Callback completion, Callback failure);
    // Makes sure an account is signed in: silently with the stored credentials when it can,
    // otherwise through the account screens presented over `controller`.
    void authenticateInControllerTempAccountAcceptableCompletionFailure(
        sv::ViewController* controller, bool tempAccountAcceptable, Callback completion, Callback failure);
    void presentManagerInControllerCompletionFailure(
        sv::ViewController* controller, Callback completion = {}, Callback failure = {});
    void presentLoginInControllerCompletionFailure(
        sv::ViewController* controller, Callback completion = {}, Callback failure = {});

    // The "response" text of a failure's JSON body, when it has one.
    [[nodiscard]] static QString responseMessage(const QByteArray& body);
    // The support address named in the account screens' messages.
    [[nodiscard]] static QString supportAddress();

private:
    sv::UserDefaults& m_defaults;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_requestManager;
};
