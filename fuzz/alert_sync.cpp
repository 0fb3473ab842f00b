// The alert server's answer to a synchronisation, merged into the user's store as the alert
// manager does: the reply's "alerts" list matched against two local alerts (one synchronised,
// one never sent), the child context saved into the main one and the main one to the file.

#include "FuzzEntry.h"

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <MenuAndAccount/TARNAlertSync.h>
#include <Platform/Store/ManagedObjectContext.h>

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    fuzz::needsApplication();
    static QTemporaryDir folder;
    static TARNCoreDataManager store(folder.path());
    const auto alerts = TARNAlertSync::alertsOfReply(fuzz::json(data, size));
    std::unique_ptr<sv::ManagedObjectContext> context = store.newChildContext();
    if (!context)
        __builtin_trap();
    context->performAndWait([&] {
        for (const auto& alert : context->fetch<TARNAlert>(sv::FetchRequest { TARNAlert::entityName() }))
            context->deleteObject(alert);
        const auto synchronised = context->insertNewObject<TARNAlert>();
        synchronised->setAlertValue(QStringLiteral("BA1"));
        synchronised->setAlertID(7);
        const auto local = context->insertNewObject<TARNAlert>();
        local->setAlertValue(QStringLiteral("G-EUPT"));
        local->setAlertuuid(QStringLiteral("5B1E8F3C-0D1A-4E59-9B7A-2C4F1D3E6A01"));
        if (alerts)
            TARNAlertSync::mergeServerAlerts(*context, *alerts);
        // A merge updates and adds; it never loses an alert of the user's.
        if (context->fetch<TARNAlert>(sv::FetchRequest { TARNAlert::entityName() }).size() < 2)
            __builtin_trap();
        (void)context->save();
    });
    (void)store.saveContext();
    return 0;
}
