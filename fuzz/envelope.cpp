// The web API's envelope ({"success": ..., "payload": ...}) around any reply, as the HTTP
// client hands it over: parsed JSON, or nothing when the body did not parse.

#include "FuzzEntry.h"

#include <Networking/RequestManagerEnvelope.h>

#include <QJsonDocument>
#include <QJsonParseError>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size), &parseError);
    const QVariant json = parseError.error == QJsonParseError::NoError ? document.toVariant() : QVariant();
    const sv::HTTPURLResponse response(
        QUrl(QStringLiteral("http://127.0.0.1/api.php")), 200, { { "Content-Type", "application/json" } });
    int answers = 0;
    RequestManagerEnvelope::handleResponse(
        response, json, std::nullopt, [&answers](const QVariant&) { ++answers; },
        [&answers](const auto&, const auto&, const sv::Error&, const QVariant&) { ++answers; });
    // Every reply is answered once: as a payload or as a failure.
    if (answers != 1)
        __builtin_trap();
    return 0;
}
