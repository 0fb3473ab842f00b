#pragma once

#include <QVariant>
#include <QVariantList>

#include <optional>

namespace sv {
class ManagedObjectContext;
}

// What the alert server answers a synchronisation with, and how it is merged into the store.
namespace TARNAlertSync {

// The "alerts" list of a reply; none when the reply is not an object or the member not a list.
[[nodiscard]] std::optional<QVariantList> alertsOfReply(const QVariant& reply);

// Updates the alerts the server lists in the context (matched by server id, or by uuid for an
// alert never synchronised) and inserts the ones it does not hold. Entries that are not objects
// or have no positive id are skipped. Runs inside the context's performAndWait(); the caller
// saves.
void mergeServerAlerts(sv::ManagedObjectContext& context, const QVariantList& replyObjects);

} // namespace TARNAlertSync
