#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sv {

// The application bundle's information dictionary: "Info.json" in the bundle folder, the
// desktop's stand-in for the phone's information property list (identifier, versions, the
// usage descriptions shown when the application asks for a permission). A missing or broken
// file gives an empty dictionary; callers decide what a missing key means.
class Bundle {
public:
    static constexpr const char* kInfoFileName = "Info.json";

    [[nodiscard]] static QVariantMap infoDictionary();
    // An invalid QVariant when the key is absent.
    [[nodiscard]] static QVariant objectForInfoDictionaryKey(const QString& key);
    // "CFBundleIdentifier", empty when the dictionary has none.
    [[nodiscard]] static QString bundleIdentifier();
    // "CFBundleVersion", the build version.
    [[nodiscard]] static QString bundleVersion();

    // Replaces the dictionary for this process (tests); an empty map restores the file's.
    static void setInfoDictionaryForTesting(const QVariantMap& dictionary);
};

} // namespace sv
