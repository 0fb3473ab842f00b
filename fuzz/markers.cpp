// The "markers" metadata file as downloaded into Application Support and read for the map's
// marker types: its two tables of type codes, or the bundle copy's when the download is
// missing, damaged or of the wrong shape.

#include "FuzzEntry.h"

#include <MapRenderer/TARNMarkerList.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// A bundle of the target's own with a small markers file, so that a damaged download falls back
// to a copy that reads in microseconds.
void useSmallBundle()
{
    static QTemporaryDir folder;
    static const bool once = [] {
        const QDir root(folder.path());
        root.mkpath(QStringLiteral("bundle"));
        sv::ApplicationPaths::setRootForTesting(root.filePath(QStringLiteral("home")));
        sv::ApplicationPaths::setBundleOverride(root.filePath(QStringLiteral("bundle")));
        QDir().mkpath(sv::ApplicationPaths::applicationSupport());
        if (QFile markers(root.filePath(QStringLiteral("bundle/markers.json"))); markers.open(QIODevice::WriteOnly))
            markers.write(R"({"longMarkerMatches":[["A388","A380"]],"shortMarkerMatches":[["B73","B737"]]})");
        return true;
    }();
    (void)once;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    useSmallBundle();
    const QByteArray input = fuzz::bytes(data, size);
    QSaveFile file(QDir(sv::ApplicationPaths::applicationSupport())
                       .filePath(TARNMarkerList::fileName() + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(input) < 0 || !file.commit())
        return 0;
    const std::optional<TARNMarkerList> list = TARNMarkerList::load();
    // The bundle copy is an object: there are always tables to draw markers by.
    if (!list)
        __builtin_trap();
    // A download that is an object is taken as it is; anything else leaves the bundle's tables.
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const auto expected = TARNMarkerList::fromContents(document.isObject() ? document.toVariant() : QVariant());
    if (expected) {
        if (list->shortMatches != expected->shortMatches || list->fullMatches != expected->fullMatches)
            __builtin_trap();
    } else if (list->fullMatches.value(QStringLiteral("A388")) != QLatin1String("A380")
        || list->shortMatches.value(QStringLiteral("B73")) != QLatin1String("B737")) {
        __builtin_trap();
    }
    // A plane asks by its type code, then by the code's first three characters.
    for (auto it = list->fullMatches.cbegin(); it != list->fullMatches.cend(); ++it)
        (void)list->shortMatches.value(it.key().left(3));
    return 0;
}
