#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sv {

// Generic-password items of the desktop's secret service (through QtKeychain), one per service
// and account, answered synchronously as the phone's keychain calls are. Nothing ever falls back
// to a file in the clear: without a secret service every call fails with NoBackendAvailable.
// Used on the GUI thread; a call waits for the service without handling user input meanwhile.
class Keychain {
public:
    // The secret service's answers (QtKeychain's error codes).
    enum Status : int {
        Success = 0,
        ItemNotFound = 1,
        CouldNotDelete = 2,
        AccessDeniedByUser = 3,
        AccessDenied = 4,
        NoBackendAvailable = 5,
        NotImplemented = 6,
        OtherError = 7,
    };

    struct ReadResult {
        int status = Success;
        // Set when the status is Success.
        std::optional<QByteArray> data;
    };

    [[nodiscard]] static ReadResult readPassword(const QString& service, const QString& account);
    // Adds the item, or replaces the data of the one already there.
    [[nodiscard]] static int writePassword(const QString& service, const QString& account, const QByteArray& data);
    // ItemNotFound when there is no such item.
    [[nodiscard]] static int deletePassword(const QString& service, const QString& account);

    // How many writes reached the service in this process (tests check that nothing was written).
    [[nodiscard]] static int writeCount();
};

// The device's identifier: a random UUID made on first use and kept in the keychain, so that it
// stays the same for this machine's user across runs. Upper-case 8-4-4-4-12 text.
class DeviceIdentifier {
public:
    [[nodiscard]] static QString identifier();
    // Forgets the identifier read in this process (tests).
    static void resetForTesting();
};

} // namespace sv
