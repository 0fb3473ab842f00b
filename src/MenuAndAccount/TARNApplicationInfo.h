#pragma once

#include <QString>

// What the account, alert and support requests say about the application and the machine.
namespace TARNApplicationInfo {

// "CFBundleIdentifier", "CFBundleName", "CFBundleShortVersionString", "CFBundleVersion".
[[nodiscard]] QString bundleIdentifier();
[[nodiscard]] QString bundleName();
[[nodiscard]] QString shortVersion();
[[nodiscard]] QString bundleVersion();
// The operating system's version ("12" on Debian 12).
[[nodiscard]] QString systemVersion();
// The first of the user's preferred languages; null when there is none.
[[nodiscard]] QString preferredLanguage();
// The current locale's identifier in the form en_GB.
[[nodiscard]] QString localeIdentifier();

} // namespace TARNApplicationInfo
