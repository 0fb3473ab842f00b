#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

namespace refsvc {

// What the service keeps between runs in its own SQLite file: accounts (passwords as salted,
// slow PBKDF2 hashes, never in the clear), password-reset requests, registered devices and their
// alerts. An empty path keeps everything in memory for the life of the service.
class ServiceStore {
public:
    // PBKDF2-HMAC-SHA256 rounds for new hashes; each hash records its own count, so a store
    // written with another count stays readable.
    static constexpr int defaultPasswordIterations = 600000;

    ServiceStore(const QString& path, int passwordIterations = defaultPasswordIterations);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Whether the file could be opened and set up; the reason otherwise.
    [[nodiscard]] bool isOpen() const { return m_database != nullptr; }
    [[nodiscard]] const QString& problem() const { return m_problem; }

    // Accounts. E-mail addresses are compared without regard to case.
    enum class CreateResult { Created, Exists };
    CreateResult createAccount(const QString& email, const QString& password, const QString& deviceId, qint64 now);
    [[nodiscard]] bool verifyPassword(const QString& email, const QString& password) const;
    [[nodiscard]] bool hasAccount(const QString& email) const;
    bool deleteAccount(const QString& email);
    // The stored hash of an account ("pbkdf2-sha256$<rounds>$<salt>$<hash>", base64), for tests.
    [[nodiscard]] std::optional<QString> passwordHashOf(const QString& email) const;
    // Records a reset request and returns its one-time token (only its hash is kept), or nothing
    // for an unknown address.
    std::optional<QByteArray> requestPasswordReset(const QString& email, qint64 now);
    [[nodiscard]] int resetRequestCount(const QString& email) const;

    // Devices and their alerts.
    struct Device {
        QString token;
        QString name;
        QString appVersion;
        QString deviceVersion;
        bool debug = false;
    };
    void registerDevice(const Device& device, qint64 now);
    // Moves the alerts of the old token to the new one. False when the old token is unknown.
    bool changeDeviceToken(const QString& oldToken, const QString& newToken, const QString& name, qint64 now);
    [[nodiscard]] bool hasDevice(const QString& token) const;

    struct Alert {
        qint64 id = 0;
        QString uuid;
        int type = 0;
        QString value;
        QString name;
        double maxLat = 180;
        double minLat = -180;
        double maxLon = 180;
        double minLon = -180;
        bool oneShot = false;
        qint64 createdAt = 0;
    };
    // Stores an uploaded alert: one known by its id (for this device) or its uuid is updated,
    // anything else is added. Returns its id.
    qint64 upsertAlert(const QString& token, const Alert& alert, qint64 now);
    bool deleteAlert(const QString& token, qint64 id);
    bool deleteAlertWithUuid(const QString& token, const QString& uuid);
    [[nodiscard]] QList<Alert> alertsOf(const QString& token, bool includeOneShots) const;
    [[nodiscard]] int alertCount(const QString& token) const;

    // What the alert server found for an alert: one aircraft's flight, by its departure.
    struct Notification {
        qint64 id = 0;
        qint64 alertId = 0;
        qint64 flightId = 0;
        qint64 departure = 0;
        qint64 time = 0;
        // The payload as the device receives it, JSON text.
        QByteArray payload;
    };
    // Records matches, each once per alert, flight and departure (one recorded before is left as
    // it was); the id of each one recorded becomes the id it is kept under. The number recorded.
    int recordNotifications(const QString& token, std::vector<Notification>& notifications);
    // The device's recorded matches it has not been told, with an id above `afterId` and a time
    // from `fromTime` on, oldest first; from now on they count as told, and so does everything up
    // to `afterId`.
    [[nodiscard]] QList<Notification> takeUntoldNotifications(
        const QString& token, qint64 afterId, qint64 fromTime, int limit);
    void forgetNotificationsBefore(const QString& token, qint64 time);

private:
    [[nodiscard]] QString hashPassword(const QString& password) const;
    [[nodiscard]] static bool matchesHash(const QString& password, const QString& stored);
    void ensureDevice(const QString& token, qint64 now);

    std::unique_ptr<SQLite::Database> m_database;
    int m_passwordIterations;
    QString m_problem;
};

} // namespace refsvc
