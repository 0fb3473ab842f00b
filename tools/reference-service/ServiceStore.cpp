#include "ServiceStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcReferenceService)

namespace refsvc {

namespace {

constexpr int saltBytes = 16;
constexpr int hashBytes = 32;
constexpr qint64 resetLifetime = 24 * 3600;
constexpr int busyTimeoutMilliseconds = 5000;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
        reinterpret_cast<quint32*>(bytes.data()) + count / int(sizeof(quint32)));
    return bytes;
}

// Compares two byte strings in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::string text(const QString& value)
{
    return value.toStdString();
}

QString qtext(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

} // namespace

ServiceStore::ServiceStore(const QString& path, int passwordIterations)
    : m_passwordIterations(passwordIterations)
{
    try {
        const std::string file = path.isEmpty() ? std::string(":memory:") : text(path);
        if (!path.isEmpty())
            QDir().mkpath(QFileInfo(path).absolutePath());
        auto database = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Another service may be writing the same file (two started by one user): wait for it
        // rather than failing the request.
        database->setBusyTimeout(busyTimeoutMilliseconds);
        database->exec("PRAGMA foreign_keys = ON");
        database->exec("CREATE TABLE IF NOT EXISTS accounts ("
                       " id INTEGER PRIMARY KEY,"
                       " email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                       " password_hash TEXT NOT NULL,"
                       " device_uuid TEXT,"
                       " created_at INTEGER NOT NULL)");
        database->exec("CREATE TABLE IF NOT EXISTS reset_requests ("
                       " id INTEGER PRIMARY KEY,"
                       " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                       " token_hash TEXT NOT NULL,"
                       " created_at INTEGER NOT NULL,"
                       " expires_at INTEGER NOT NULL)");
        database->exec("CREATE TABLE IF NOT EXISTS devices ("
                       " token TEXT PRIMARY KEY,"
                       " name TEXT, app_version TEXT, device_version TEXT, debug INTEGER NOT NULL DEFAULT 0,"
                       " registered_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)");
        database->exec("CREATE TABLE IF NOT EXISTS alerts ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " device_token TEXT NOT NULL REFERENCES devices(token) ON UPDATE CASCADE ON DELETE CASCADE,"
                       " uuid TEXT, type INTEGER NOT NULL, value TEXT NOT NULL, name TEXT,"
                       " max_lat REAL NOT NULL, min_lat REAL NOT NULL, max_lon REAL NOT NULL, min_lon REAL NOT NULL,"
                       " one_shot INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)");
        database->exec("CREATE INDEX IF NOT EXISTS alerts_by_device ON alerts(device_token)");
        // What the alert server has found for each alert: one row per alert, flight and
        // departure, so that a match is told once, whatever the device asks and across restarts.
        database->exec("CREATE TABLE IF NOT EXISTS notifications ("
                       " alert_id INTEGER NOT NULL REFERENCES alerts(id) ON DELETE CASCADE,"
                       " flight_id INTEGER NOT NULL, departure INTEGER NOT NULL,"
                       " device_token TEXT NOT NULL REFERENCES devices(token) ON UPDATE CASCADE ON DELETE CASCADE,"
                       " id INTEGER NOT NULL, time INTEGER NOT NULL, payload TEXT NOT NULL,"
                       " told INTEGER NOT NULL DEFAULT 0,"
                       " PRIMARY KEY (alert_id, flight_id, departure))");
        database->exec("CREATE INDEX IF NOT EXISTS notifications_by_device ON notifications(device_token, id)");
        m_database = std::move(database);
    } catch (const std::exception& failure) {
        m_problem = QString::fromUtf8(failure.what());
        qCWarning(lcReferenceService) << "cannot open the service's store" << path << m_problem;
    }
}

ServiceStore::~ServiceStore() = default;

QString ServiceStore::hashPassword(const QString& password) const
{
    const QByteArray salt = randomBytes(saltBytes);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, m_passwordIterations, hashBytes);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(m_passwordIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool ServiceStore::matchesHash(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, quint64(expected.size()));
    return !expected.isEmpty() && sameBytes(hash, expected);
}

ServiceStore::CreateResult ServiceStore::createAccount(
    const QString& email, const QString& password, const QString& deviceId, qint64 now)
{
    if (hasAccount(email))
        return CreateResult::Exists;
    SQLite::Statement insert(
        *m_database, "INSERT INTO accounts (email, password_hash, device_uuid, created_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, text(email));
    insert.bind(2, text(hashPassword(password)));
    if (deviceId.isEmpty())
        insert.bind(3);
    else
        insert.bind(3, text(deviceId));
    insert.bind(4, static_cast<int64_t>(now));
    insert.exec();
    return CreateResult::Created;
}

bool ServiceStore::verifyPassword(const QString& email, const QString& password) const
{
    const std::optional<QString> stored = passwordHashOf(email);
    // An unknown address costs as much as a wrong password, so that timing tells nothing.
    const QString decoy
        = QStringLiteral("pbkdf2-sha256$%1$AAAAAAAAAAAAAAAAAAAAAA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")
              .arg(m_passwordIterations);
    const bool matches = matchesHash(password, stored.value_or(decoy));
    return stored.has_value() && matches;
}

bool ServiceStore::hasAccount(const QString& email) const
{
    return passwordHashOf(email).has_value();
}

bool ServiceStore::deleteAccount(const QString& email)
{
    SQLite::Statement remove(*m_database, "DELETE FROM accounts WHERE email = ?");
    remove.bind(1, text(email));
    return remove.exec() > 0;
}

std::optional<QString> ServiceStore::passwordHashOf(const QString& email) const
{
    SQLite::Statement query(*m_database, "SELECT password_hash FROM accounts WHERE email = ?");
    query.bind(1, text(email));
    if (!query.executeStep())
        return std::nullopt;
    return qtext(query.getColumn(0));
}

std::optional<QByteArray> ServiceStore::requestPasswordReset(const QString& email, qint64 now)
{
    SQLite::Statement account(*m_database, "SELECT id FROM accounts WHERE email = ?");
    account.bind(1, text(email));
    if (!account.executeStep())
        return std::nullopt;
    const int64_t id = account.getColumn(0).getInt64();
    const QByteArray token = randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    SQLite::Statement insert(
        *m_database, "INSERT INTO reset_requests (account_id, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex().toStdString());
    insert.bind(3, static_cast<int64_t>(now));
    insert.bind(4, static_cast<int64_t>(now + resetLifetime));
    insert.exec();
    return token;
}

int ServiceStore::resetRequestCount(const QString& email) const
{
    SQLite::Statement query(*m_database,
        "SELECT COUNT(*) FROM reset_requests JOIN accounts ON accounts.id = reset_requests.account_id "
        "WHERE accounts.email = ?");
    query.bind(1, text(email));
    query.executeStep();
    return query.getColumn(0).getInt();
}

void ServiceStore::registerDevice(const Device& device, qint64 now)
{
    SQLite::Statement upsert(*m_database,
        "INSERT INTO devices (token, name, app_version, device_version, debug, registered_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(token) DO UPDATE SET name = excluded.name, "
        "app_version = excluded.app_version, device_version = excluded.device_version, debug = excluded.debug, "
        "updated_at = excluded.updated_at");
    upsert.bind(1, text(device.token));
    upsert.bind(2, text(device.name));
    upsert.bind(3, text(device.appVersion));
    upsert.bind(4, text(device.deviceVersion));
    upsert.bind(5, device.debug ? 1 : 0);
    upsert.bind(6, static_cast<int64_t>(now));
    upsert.bind(7, static_cast<int64_t>(now));
    upsert.exec();
}

void ServiceStore::ensureDevice(const QString& token, qint64 now)
{
    SQLite::Statement insert(
        *m_database, "INSERT OR IGNORE INTO devices (token, registered_at, updated_at) VALUES (?, ?, ?)");
    insert.bind(1, text(token));
    insert.bind(2, static_cast<int64_t>(now));
    insert.bind(3, static_cast<int64_t>(now));
    insert.exec();
}

bool ServiceStore::changeDeviceToken(const QString& oldToken, const QString& newToken, const QString& name, qint64 now)
{
    if (!hasDevice(oldToken))
        return false;
    SQLite::Transaction transaction(*m_database);
    if (hasDevice(newToken)) {
        // The new token was registered first: its device takes over the old one's alerts.
        SQLite::Statement move(*m_database, "UPDATE alerts SET device_token = ? WHERE device_token = ?");
        move.bind(1, text(newToken));
        move.bind(2, text(oldToken));
        move.exec();
        SQLite::Statement moveTold(*m_database, "UPDATE notifications SET device_token = ? WHERE device_token = ?");
        moveTold.bind(1, text(newToken));
        moveTold.bind(2, text(oldToken));
        moveTold.exec();
        SQLite::Statement remove(*m_database, "DELETE FROM devices WHERE token = ?");
        remove.bind(1, text(oldToken));
        remove.exec();
    } else {
        SQLite::Statement rename(*m_database, "UPDATE devices SET token = ?, name = ?, updated_at = ? WHERE token = ?");
        rename.bind(1, text(newToken));
        rename.bind(2, text(name));
        rename.bind(3, static_cast<int64_t>(now));
        rename.bind(4, text(oldToken));
        rename.exec();
    }
    transaction.commit();
    return true;
}

bool ServiceStore::hasDevice(const QString& token) const
{
    SQLite::Statement query(*m_database, "SELECT 1 FROM devices WHERE token = ?");
    query.bind(1, text(token));
    return query.executeStep();
}

qint64 ServiceStore::upsertAlert(const QString& token, const Alert& alert, qint64 now)
{
    ensureDevice(token, now);
    qint64 existing = 0;
    if (alert.id > 0 || !alert.uuid.isEmpty()) {
        SQLite::Statement find(*m_database,
            "SELECT id FROM alerts WHERE device_token = ? AND (id = ? OR (uuid IS NOT NULL AND uuid = ?)) "
            "ORDER BY id LIMIT 1");
        find.bind(1, text(token));
        find.bind(2, static_cast<int64_t>(alert.id));
        find.bind(3, text(alert.uuid));
        if (find.executeStep())
            existing = find.getColumn(0).getInt64();
    }
    if (existing > 0) {
        SQLite::Statement update(*m_database,
            "UPDATE alerts SET type = ?, value = ?, name = ?, max_lat = ?, min_lat = ?, max_lon = ?, min_lon = ?, "
            "uuid = COALESCE(uuid, ?) WHERE id = ?");
        update.bind(1, alert.type);
        update.bind(2, text(alert.value));
        update.bind(3, text(alert.name));
        update.bind(4, alert.maxLat);
        update.bind(5, alert.minLat);
        update.bind(6, alert.maxLon);
        update.bind(7, alert.minLon);
        update.bind(8, text(alert.uuid));
        update.bind(9, static_cast<int64_t>(existing));
        update.exec();
        return existing;
    }
    SQLite::Statement insert(*m_database,
        "INSERT INTO alerts (device_token, uuid, type, value, name, max_lat, min_lat, max_lon, min_lon, one_shot, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, text(token));
    if (alert.uuid.isEmpty())
        insert.bind(2);
    else
        insert.bind(2, text(alert.uuid));
    insert.bind(3, alert.type);
    insert.bind(4, text(alert.value));
    insert.bind(5, text(alert.name));
    insert.bind(6, alert.maxLat);
    insert.bind(7, alert.minLat);
    insert.bind(8, alert.maxLon);
    insert.bind(9, alert.minLon);
    insert.bind(10, alert.oneShot ? 1 : 0);
    insert.bind(11, static_cast<int64_t>(now));
    insert.exec();
    return m_database->getLastInsertRowid();
}

bool ServiceStore::deleteAlert(const QString& token, qint64 id)
{
    SQLite::Statement remove(*m_database, "DELETE FROM alerts WHERE device_token = ? AND id = ?");
    remove.bind(1, text(token));
    remove.bind(2, static_cast<int64_t>(id));
    return remove.exec() > 0;
}

bool ServiceStore::deleteAlertWithUuid(const QString& token, const QString& uuid)
{
    SQLite::Statement remove(*m_database, "DELETE FROM alerts WHERE device_token = ? AND uuid = ?");
    remove.bind(1, text(token));
    remove.bind(2, text(uuid));
    return remove.exec() > 0;
}

QList<ServiceStore::Alert> ServiceStore::alertsOf(const QString& token, bool includeOneShots) const
{
    SQLite::Statement query(*m_database,
        "SELECT id, uuid, type, value, name, max_lat, min_lat, max_lon, min_lon, one_shot, created_at FROM alerts "
        "WHERE device_token = ? AND (one_shot = 0 OR ?) ORDER BY id");
    query.bind(1, text(token));
    query.bind(2, includeOneShots ? 1 : 0);
    QList<Alert> alerts;
    while (query.executeStep()) {
        Alert alert;
        alert.id = query.getColumn(0).getInt64();
        alert.uuid = qtext(query.getColumn(1));
        alert.type = query.getColumn(2).getInt();
        alert.value = qtext(query.getColumn(3));
        alert.name = qtext(query.getColumn(4));
        alert.maxLat = query.getColumn(5).getDouble();
        alert.minLat = query.getColumn(6).getDouble();
        alert.maxLon = query.getColumn(7).getDouble();
        alert.minLon = query.getColumn(8).getDouble();
        alert.oneShot = query.getColumn(9).getInt() != 0;
        alert.createdAt = query.getColumn(10).getInt64();
        alerts.append(alert);
    }
    return alerts;
}

int ServiceStore::recordNotifications(const QString& token, std::vector<Notification>& notifications)
{
    SQLite::Transaction transaction(*m_database);
    SQLite::Statement known(
        *m_database, "SELECT 1 FROM notifications WHERE alert_id = ? AND flight_id = ? AND departure = ?");
    SQLite::Statement latest(*m_database, "SELECT MAX(id) FROM notifications WHERE device_token = ?");
    SQLite::Statement insert(*m_database,
        "INSERT INTO notifications (alert_id, flight_id, departure, device_token, id, time, payload) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    int recorded = 0;
    for (Notification& notification : notifications) {
        known.reset();
        known.bind(1, static_cast<int64_t>(notification.alertId));
        known.bind(2, static_cast<int64_t>(notification.flightId));
        known.bind(3, static_cast<int64_t>(notification.departure));
        if (known.executeStep())
            continue;
        // Ids grow in the order the matches are found, so that "after the last id shown" never
        // skips a match found late (an alert edited to match a flight already under way).
        latest.reset();
        latest.bind(1, text(token));
        if (latest.executeStep() && !latest.getColumn(0).isNull())
            notification.id = std::max(notification.id, qint64(latest.getColumn(0).getInt64()) + 1);
        insert.reset();
        insert.bind(1, static_cast<int64_t>(notification.alertId));
        insert.bind(2, static_cast<int64_t>(notification.flightId));
        insert.bind(3, static_cast<int64_t>(notification.departure));
        insert.bind(4, text(token));
        insert.bind(5, static_cast<int64_t>(notification.id));
        insert.bind(6, static_cast<int64_t>(notification.time));
        insert.bind(7, notification.payload.toStdString());
        insert.exec();
        ++recorded;
    }
    transaction.commit();
    return recorded;
}

QList<ServiceStore::Notification> ServiceStore::takeUntoldNotifications(
    const QString& token, qint64 afterId, qint64 fromTime, int limit)
{
    SQLite::Transaction transaction(*m_database);
    // What the device says it has shown counts as told.
    SQLite::Statement shown(*m_database, "UPDATE notifications SET told = 1 WHERE device_token = ? AND id <= ?");
    shown.bind(1, text(token));
    shown.bind(2, static_cast<int64_t>(afterId));
    shown.exec();
    SQLite::Statement query(*m_database,
        "SELECT alert_id, flight_id, departure, id, time, payload FROM notifications "
        "WHERE device_token = ? AND told = 0 AND time >= ? ORDER BY id LIMIT ?");
    query.bind(1, text(token));
    query.bind(2, static_cast<int64_t>(fromTime));
    query.bind(3, limit);
    QList<Notification> untold;
    while (query.executeStep()) {
        Notification notification;
        notification.alertId = query.getColumn(0).getInt64();
        notification.flightId = query.getColumn(1).getInt64();
        notification.departure = query.getColumn(2).getInt64();
        notification.id = query.getColumn(3).getInt64();
        notification.time = query.getColumn(4).getInt64();
        notification.payload = QByteArray::fromStdString(query.getColumn(5).getString());
        untold.append(notification);
    }
    SQLite::Statement told(*m_database, "UPDATE notifications SET told = 1 WHERE device_token = ? AND id = ?");
    for (const Notification& notification : std::as_const(untold)) {
        told.bind(1, text(token));
        told.bind(2, static_cast<int64_t>(notification.id));
        told.exec();
        told.reset();
    }
    transaction.commit();
    return untold;
}

void ServiceStore::forgetNotificationsBefore(const QString& token, qint64 time)
{
    SQLite::Statement remove(*m_database, "DELETE FROM notifications WHERE device_token = ? AND time < ?");
    remove.bind(1, text(token));
    remove.bind(2, static_cast<int64_t>(time));
    remove.exec();
}

int ServiceStore::alertCount(const QString& token) const
{
    SQLite::Statement query(*m_database, "SELECT COUNT(*) FROM alerts WHERE device_token = ?");
    query.bind(1, text(token));
    query.executeStep();
    return query.getColumn(0).getInt();
}

} // namespace refsvc
