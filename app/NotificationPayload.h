#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// What a notification's payload says ({"aps": {"alert": {"loc-key", "loc-args"}}, "custom":
// {...}}), read the same way whichever way it arrived: from the alert server's poll, or a
// desktop notification clicked.
namespace NotificationPayload {

// A text of the payload, or null for a value of any other type.
[[nodiscard]] QString textOf(const QVariant& value);
// The text of a notification: the "loc-key" format filled with its "loc-args".
[[nodiscard]] QString messageText(const QVariantMap& payload);
// The not-found page of a notification, with its flight number as "flightno"; empty when the
// payload names none.
[[nodiscard]] QString notFoundPageURLText(const QVariantMap& payload);

} // namespace NotificationPayload
