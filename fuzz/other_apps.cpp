// The other-applications reply: groups of applications, filtered for this kind of device.

#include "FuzzEntry.h"

#include <MenuAndAccount/TARNAppsCatalogue.h>

#include <QVariantMap>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariant reply = fuzz::json(data, size);
    for (const bool phone : { true, false }) {
        const QVariantList groups = TARNAppsCatalogue::filteredGroups(
            reply, TARNAppsCatalogue::deviceKind(phone), QStringLiteral("com.example.own"));
        // The screen shows each kept group's applications: every group has some, and each is a
        // record.
        for (const QVariant& group : groups) {
            const QVariantList apps = group.toMap().value(QStringLiteral("apps")).toList();
            if (group.typeId() != QMetaType::QVariantMap || apps.isEmpty())
                __builtin_trap();
            for (const QVariant& app : apps)
                (void)app.toMap().value(QStringLiteral("name")).toString();
        }
    }
    return 0;
}
