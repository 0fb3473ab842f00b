// The metadata files and the headers that announce them: a reply's headers ("Name: value"
// lines) as any reply of the web API brings them, then a line "@@", then the "airports" file
// as downloaded into Application Support and read by the airport table.

#include "AirportTable.h"
#include "FuzzEntry.h"

#include <DataManagers/MetadataManager.h>
#include <Platform/Http/HTTPURLResponse.h>

#include <QSaveFile>

namespace {

sv::HTTPURLResponse::HeaderList headerLines(const QByteArray& block)
{
    sv::HTTPURLResponse::HeaderList headers;
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    return headers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    fuzz::useSmallAirportTable();
    const auto [headerBlock, airportsFile] = fuzz::split(data, size);

    // Every announced name counts as already being downloaded, so that no request leaves the
    // process; what is read of the headers, and what may become a file name, is the same.
    const sv::HTTPURLResponse response(QUrl(QStringLiteral("http://127.0.0.1/api.php")), 200, headerLines(headerBlock));
    const QVariantMap fields = response.allHeaderFields();
    QStringList inFlight;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        inFlight.append(it.key().mid(5, it.key().size() - 22).toLower());
    MetadataManager::setFetchList(inFlight);
    MetadataManager::updateBasedOnHeaders(fields);
    for (const QString& name : MetadataManager::fetchList()) {
        if (!inFlight.contains(name) && !MetadataManager::isValidFileName(name))
            __builtin_trap();
    }

    QSaveFile file(QDir(sv::ApplicationPaths::applicationSupport()).filePath(QStringLiteral("airports.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(airportsFile) < 0 || !file.commit())
        return 0;
    AirportManager& airports = AirportManager::sharedManager();
    airports.updateMetadata();
    const AirportTable table = airports.airports();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!it.value() || it.value()->iata() != it.key())
            __builtin_trap();
    }
    (void)airports.formatRouteString(QStringLiteral("LHR-JFK"), true);
    return 0;
}
