#include <MenuAndAccount/TARNAlertSync.h>

#include <Application/TARNAlert.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Store/ManagedObjectContext.h>

#include <QVariantMap>

namespace TARNAlertSync {

std::optional<QVariantList> alertsOfReply(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant alerts = reply.toMap().value(QStringLiteral("alerts"));
    if (alerts.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return alerts.toList();
}

void mergeServerAlerts(sv::ManagedObjectContext& context, const QVariantList& replyObjects)
{
    for (const QVariant& entry : replyObjects) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = entry.toMap();
        const qint64 alertID = sv::integerValue(fields.value(QStringLiteral("alertid")));
        // An entry without an identifier would match every local alert that has none.
        if (alertID <= 0)
            continue;
        const QString uuid = sv::stringValue(fields.value(QStringLiteral("alertUUID")));
        sv::Predicate match = sv::Predicate::keyEquals(QStringLiteral("alertID"), alertID);
        if (!uuid.isEmpty())
            match = match || sv::Predicate::keyEquals(QStringLiteral("alertuuid"), uuid);
        sv::FetchRequest request { TARNAlert::entityName(), match };
        const auto found = context.fetch<TARNAlert>(request);
        const QString value = sv::stringValue(fields.value(QStringLiteral("alertvalue")));
        std::shared_ptr<TARNAlert> alert;
        if (!found.empty()) {
            alert = found.front();
        } else {
            alert = context.insertNewObject<TARNAlert>();
            if (!alert)
                continue;
            alert->setAlertName(value);
        }
        alert->setAlertValue(value);
        alert->setAlertType(sv::integerValue(fields.value(QStringLiteral("alerttype"))));
        alert->setAlertMaxLat(sv::doubleValue(fields.value(QStringLiteral("maxlat"))));
        alert->setAlertMinLat(sv::doubleValue(fields.value(QStringLiteral("minlat"))));
        alert->setAlertMaxLon(sv::doubleValue(fields.value(QStringLiteral("maxlon"))));
        alert->setAlertMinLon(sv::doubleValue(fields.value(QStringLiteral("minlon"))));
        alert->setAlertID(alertID);
    }
}

} // namespace TARNAlertSync
