// The user's store as it may be found on disk: opened, checked and read as the launch does.

#include "CheapSQLite.h"
#include "FuzzEntry.h"

#include <Application/TARNBookmark.h>
#include <Platform/Store/FetchRequest.h>
#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    fuzz::cheapSQLite();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Skyvane.sqlite"));
    for (const QString& suffix :
        { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") })
        QFile::remove(path + suffix);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    auto coordinator = std::make_shared<sv::PersistentStoreCoordinator>(
        sv::ManagedObjectModel(QStringLiteral("Skyvane"), { TARNBookmark::entityDescription() }));
    if (coordinator->addSQLiteStore(path))
        return 0;
    sv::ManagedObjectContext context(sv::ManagedObjectContext::ConcurrencyType::MainQueue);
    context.setPersistentStoreCoordinator(coordinator);
    for (const auto& object : context.executeFetchRequest(sv::FetchRequest { TARNBookmark::entityName() })) {
        for (const char* key : { "bookmarkName", "bookmarkLat", "bookmarkHomeSet", "bookmarkuuid", "sortOrder" })
            (void)object->valueForKey(QString::fromLatin1(key));
    }
    return 0;
}
