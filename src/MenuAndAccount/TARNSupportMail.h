#pragma once

#include <QString>
#include <QUrl>

// The support mail the menu composes: the address, a subject naming the version, and a body
// that leaves room for the user's words above the machine's details. The push token stays
// out of it: a mail travels in the clear and the token is the device's key to its alerts.
namespace TARNSupportMail {

[[nodiscard]] QString recipient();
[[nodiscard]] QString subject();
[[nodiscard]] QString body();
// The whole mail as a mailto: link for the desktop's mail program.
[[nodiscard]] QUrl mailtoURL();

} // namespace TARNSupportMail
