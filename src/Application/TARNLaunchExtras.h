#pragma once

#include <Application/TARNSettingCodes.h>
#include <Platform/Device/CrashReporter.h>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace sv {
class LocalNotificationCenter;
}
class TARNCoreDataManager;

// The launch's small jobs that the application delegate runs from its queued launch block
// (addDefaultBookmarks, localNag, startCrashReporter), and the alert sound (playBong).
// Also answers the crash reporter's questions. Everything here runs on the GUI thread.
class TARNLaunchExtras : public sv::CrashReporterDelegate {
public:
    // Name -> {"lat", "lon", "latspan", "lonspan"} of the bookmarks a first installation gets.
    [[nodiscard]] static QMap<QString, QVariantMap> defaultBookmarks();
    // Stores the default bookmarks once per installation. The flag "kHasSetBookmarks" is set
    // only once they are saved; after a failed save they are dropped and tried at the next launch.
    static void addDefaultBookmarks(TARNCoreDataManager& manager);
    static void addDefaultBookmarks();
    // Shows a reminder that fell due before `now` (while the application was closed), then
    // replaces every local notification by the monthly reminder, 60 days after `now`.
    static void localNag(sv::LocalNotificationCenter& center, const QDateTime& now);
    static void localNag();
    // The alert sound, and the vibration a desktop does not have.
    static void playBong();
    // Starts the crash reporter with this class as its delegate.
    static void startCrashReporter();

    [[nodiscard]] static QString crashReportApplicationLog(MapProvider mapProvider);
    QString userNameForCrashManager(bool askedByCrashManager) override;
    QString applicationLogForCrashManager() override;
};
