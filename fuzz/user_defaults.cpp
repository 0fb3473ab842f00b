// The user defaults file as it may be found on disk.

#include "FuzzEntry.h"

#include <Platform/Foundation/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("skyvane.defaults.json"));
    // What a damaged file was set aside as is not wanted between runs.
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    sv::UserDefaults defaults(path);
    // Every typed reader over every key, as the settings store reads them.
    const QVariantMap values = defaults.dictionaryRepresentation();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        (void)defaults.integerForKey(it.key());
        (void)defaults.boolForKey(it.key());
        (void)defaults.doubleForKey(it.key());
        (void)defaults.floatForKey(it.key());
        (void)defaults.stringForKey(it.key());
        (void)defaults.dictionaryForKey(it.key());
        (void)defaults.arrayForKey(it.key());
    }
    return 0;
}
