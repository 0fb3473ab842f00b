#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sv {

// Small persistent key-value settings, kept as one JSON object in a file of the Preferences
// folder. Reads and writes are thread-safe; changes reach the file on synchronize() (and
// setObject() schedules nothing by itself, as on the phone the caller synchronises).
// Typed readers apply the platform's coercions (see Values.h).
class UserDefaults {
public:
    // The application's defaults, in <Preferences>/<application name>.json.
    static UserDefaults& standard();
    // Drops the standard instance so that the next standard() reads the file again
    // (tests that simulate a restart).
    static void resetStandardForTesting();

    explicit UserDefaults(QString filePath);

    // An invalid QVariant when the key is absent; a stored zero is a valid 0.
    [[nodiscard]] QVariant objectForKey(const QString& key) const;
    [[nodiscard]] qint64 integerForKey(const QString& key) const;
    [[nodiscard]] bool boolForKey(const QString& key) const;
    [[nodiscard]] double doubleForKey(const QString& key) const;
    [[nodiscard]] float floatForKey(const QString& key) const;
    [[nodiscard]] QString stringForKey(const QString& key) const;
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;
    [[nodiscard]] QVariantList arrayForKey(const QString& key) const;

    // An invalid or null value removes the key.
    void setObject(const QVariant& value, const QString& key);
    void setInteger(qint64 value, const QString& key) { setObject(QVariant::fromValue(value), key); }
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObject(const QString& key);

    // Writes the file atomically; false (with a logged error) when it could not be written.
    bool synchronize();

    [[nodiscard]] QVariantMap dictionaryRepresentation() const;
    [[nodiscard]] QString filePath() const { return m_filePath; }

private:
    void load();

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_dirty = false;
};

} // namespace sv
