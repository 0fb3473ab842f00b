#pragma once

#include <QString>

#include <optional>

namespace sv {

// The folders the phone platform gave the application, mapped to the desktop's:
//   bundle              the read-only resources shipped with the application
//   Documents           <data>/Documents   (stores the user's data)
//   Application Support <data>/Application Support
//   Caches              <cache>
//   Preferences         <config>           (the user defaults file)
// Every folder but the bundle is created on first use.
class ApplicationPaths {
public:
    [[nodiscard]] static QString bundle();
    [[nodiscard]] static QString bundleFile(const QString& relativePath);
    [[nodiscard]] static QString documents();
    [[nodiscard]] static QString applicationSupport();
    [[nodiscard]] static QString caches();
    [[nodiscard]] static QString preferences();
    // Whether every writable folder exists (or can be made) and takes new files; when not,
    // a sentence naming the folder and what is wrong with it.
    [[nodiscard]] static std::optional<QString> writableFoldersProblem();

    // Puts every writable folder under `root` (tests, and `--data-dir`).
    static void setRootForTesting(const QString& root);
    // Overrides the bundle folder (tests and the build tree).
    static void setBundleOverride(const QString& folder);
};

} // namespace sv
