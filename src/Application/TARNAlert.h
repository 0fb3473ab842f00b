#pragma once

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A flight alert kept on this machine and mirrored to the alert server.
// Numbers are nil until set (an invalid QVariant).
class TARNAlert : public sv::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("TARNAlert"); }
    static sv::EntityDescription entityDescription();
    // A new identifier: upper-case hexadecimal in the 8-4-4-4-12 form.
    static QString generateUniqueID();

    // The upload form of the alert: every attribute by name, JSON null where it is nil.
    [[nodiscard]] QVariantMap toDictionary() const;

    QVariant alertID() const { return valueForKey(QStringLiteral("alertID")); }
    void setAlertID(const QVariant& value) { setValueForKey(value, QStringLiteral("alertID")); }
    QVariant alertType() const { return valueForKey(QStringLiteral("alertType")); }
    void setAlertType(const QVariant& value) { setValueForKey(value, QStringLiteral("alertType")); }
    QString alertValue() const { return valueForKey(QStringLiteral("alertValue")).toString(); }
    void setAlertValue(const QString& value) { setValueForKey(value, QStringLiteral("alertValue")); }
    QString alertName() const { return valueForKey(QStringLiteral("alertName")).toString(); }
    void setAlertName(const QString& value) { setValueForKey(value, QStringLiteral("alertName")); }
    QString alertuuid() const { return valueForKey(QStringLiteral("alertuuid")).toString(); }
    void setAlertuuid(const QString& value) { setValueForKey(value, QStringLiteral("alertuuid")); }
    QVariant alertIsOneShot() const { return valueForKey(QStringLiteral("alertIsOneShot")); }
    void setAlertIsOneShot(const QVariant& value) { setValueForKey(value, QStringLiteral("alertIsOneShot")); }
    QVariant alertMaxLat() const { return valueForKey(QStringLiteral("alertMaxLat")); }
    void setAlertMaxLat(const QVariant& value) { setValueForKey(value, QStringLiteral("alertMaxLat")); }
    QVariant alertMinLat() const { return valueForKey(QStringLiteral("alertMinLat")); }
    void setAlertMinLat(const QVariant& value) { setValueForKey(value, QStringLiteral("alertMinLat")); }
    QVariant alertMaxLon() const { return valueForKey(QStringLiteral("alertMaxLon")); }
    void setAlertMaxLon(const QVariant& value) { setValueForKey(value, QStringLiteral("alertMaxLon")); }
    QVariant alertMinLon() const { return valueForKey(QStringLiteral("alertMinLon")); }
    void setAlertMinLon(const QVariant& value) { setValueForKey(value, QStringLiteral("alertMinLon")); }
    QVariant lastUpdated() const { return valueForKey(QStringLiteral("lastUpdated")); }
    void setLastUpdated(const QVariant& value) { setValueForKey(value, QStringLiteral("lastUpdated")); }
    QVariant alertTimesRun() const { return valueForKey(QStringLiteral("alertTimesRun")); }
    void setAlertTimesRun(const QVariant& value) { setValueForKey(value, QStringLiteral("alertTimesRun")); }

protected:
    void awakeFromInsert() override;
};
