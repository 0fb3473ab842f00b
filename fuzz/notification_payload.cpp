// Notification payloads as the alert server's poll delivers them: {"notifications": [{"payload":
// {"aps": {"alert": {"loc-key", "loc-args"}}, "custom": {...}}}]}, each read for the text the
// user is shown and the page it opens.

#include "FuzzEntry.h"

#include <NotificationPayload.h>

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariantMap reply = fuzz::json(data, size).toMap();
    for (const QVariant& entry : reply.value(QStringLiteral("notifications")).toList()) {
        const QVariant payload = entry.toMap().value(QStringLiteral("payload"));
        if (payload.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = payload.toMap();
        (void)NotificationPayload::messageText(fields);
        const QString page = NotificationPayload::notFoundPageURLText(fields);
        // The flight number is added to the page as one encoded value: it can never take the
        // page to another site (only the service's own pages open inside the application).
        const QString given = NotificationPayload::textOf(
            fields.value(QStringLiteral("custom")).toMap().value(QStringLiteral("notfound")));
        const QUrl before(given, QUrl::StrictMode);
        const QUrl after(page, QUrl::StrictMode);
        if (before.isValid() && after.isValid() && page != given
            && (before.scheme() != after.scheme() || before.host() != after.host() || before.port() != after.port()))
            __builtin_trap();
    }
    return 0;
}
