#include <Application/TARNLaunchExtras.h>

#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>

#include <Platform/Device/DesktopNotifications.h>
#include <Platform/Device/SystemSound.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/UI/Localization.h>

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLaunch, "skyvane.application.launch")

namespace {

const QString kHasSetBookmarks = QStringLiteral("kHasSetBookmarks");
const QString kPrevStartupVersions = QStringLiteral("prevStartupVersions");
constexpr qint64 kReminderDelaySeconds = 5'184'000; // 60 days

QVariantMap region(double lat, double lon, double latspan, double lonspan)
{
    return { { QStringLiteral("lat"), lat }, { QStringLiteral("lon"), lon }, { QStringLiteral("latspan"), latspan },
        { QStringLiteral("lonspan"), lonspan } };
}

} // namespace

QMap<QString, QVariantMap> TARNLaunchExtras::defaultBookmarks()
{
    return {
        { QStringLiteral("Amsterdam, Netherlands"), region(52.25, 4.75, 0.7, 0.88) },
        { QStringLiteral("London, UK"), region(51.47, -0.43, 0.71, 0.88) },
        { QStringLiteral("Los Angeles, USA"), region(34.01, -118.52, 7.59, 7.03) },
        { QStringLiteral("Melbourne, Australia"), region(-38.109, 144.822, 7.18, 7.03) },
        { QStringLiteral("New York City, USA"), region(40.398, -73.671, 4.5845, 3.515625) },
        { QStringLiteral("São Paulo, Brazil"), region(-22.999, -46.4625, 22.054, 14.0625) },
        { QStringLiteral("Hong Kong"), region(22.1722, 114.087, 5.57, 3.51625) },
        { QStringLiteral("Dubai, UAE"), region(25.295, 54.598, 10.873, 7.03125) },
    };
}

void TARNLaunchExtras::addDefaultBookmarks()
{
    addDefaultBookmarks(TARNCoreDataManager::sharedInstance());
}

void TARNLaunchExtras::addDefaultBookmarks(TARNCoreDataManager& manager)
{
    sv::UserDefaults& defaults = sv::UserDefaults::standard();
    // An installation upgraded from an older version already has its own bookmarks.
    if (defaults.objectForKey(kPrevStartupVersions).typeId() == QMetaType::QVariantList
        || defaults.boolForKey(kHasSetBookmarks))
        return;
    sv::ManagedObjectContext* context = manager.managedObjectContext();
    std::vector<std::shared_ptr<TARNBookmark>> added;
    const auto bookmarks = defaultBookmarks();
    for (auto it = bookmarks.cbegin(); it != bookmarks.cend(); ++it) {
        auto bookmark = context->insertNewObject<TARNBookmark>();
        bookmark->setBookmarkLat(it.value().value(QStringLiteral("lat")));
        bookmark->setBookmarkLon(it.value().value(QStringLiteral("lon")));
        bookmark->setBookmarkLatSpan(it.value().value(QStringLiteral("latspan")));
        bookmark->setBookmarkLonSpan(it.value().value(QStringLiteral("lonspan")));
        bookmark->setBookmarkName(it.key());
        added.push_back(std::move(bookmark));
    }
    if (auto error = manager.saveContext()) {
        qCWarning(lcLaunch).noquote() << error->message;
        // Left in the context they would be saved by some later save while the flag stays
        // unset, and the next launch would add them a second time.
        for (const auto& bookmark : added)
            context->deleteObject(bookmark);
        return;
    }
    defaults.setBool(true, kHasSetBookmarks);
    defaults.synchronize();
}

void TARNLaunchExtras::localNag()
{
    localNag(sv::LocalNotificationCenter::shared(), QDateTime::currentDateTime());
}

void TARNLaunchExtras::localNag(sv::LocalNotificationCenter& center, const QDateTime& now)
{
    // Nothing on the desktop shows the reminder while the application is closed: one that fell
    // due meanwhile is shown now, before the launch pushes the next one back.
    center.deliverDueNotifications(now);
    center.cancelAllLocalNotifications();
    sv::LocalNotification reminder;
    reminder.fireDate = now.addSecs(kReminderDelaySeconds);
    reminder.alertBody = sv::localizedString("Skyvane has great new coverage, why not check it out?");
    reminder.alertAction = sv::localizedString("Show");
    reminder.soundName = QStringLiteral("cabinbong.aiff");
    reminder.repeatInterval = sv::RepeatInterval::Month;
    center.scheduleLocalNotification(reminder);
}

void TARNLaunchExtras::playBong()
{
    sv::SystemSound::playFile(sv::ApplicationPaths::bundleFile(QStringLiteral("cabinbong.aiff")));
    sv::SystemSound::vibrate();
}

void TARNLaunchExtras::startCrashReporter()
{
    static TARNLaunchExtras answers;
    sv::CrashReporter& reporter = sv::CrashReporter::sharedReporter();
    reporter.setDelegate(&answers);
    reporter.start();
    // The log names the map provider, which the user may change while the application runs.
    static sv::NotificationObserver settingObserver
        = sv::NotificationCenter::defaultCenter().addObserverForName(kSettingUpdatedNotification, nullptr,
            &sv::DispatchQueue::main(), [](const sv::Notification&) { sv::CrashReporter::sharedReporter().refresh(); });
}

QString TARNLaunchExtras::crashReportApplicationLog(MapProvider mapProvider)
{
    return QStringLiteral("Map Type: %1").arg(settingNumber(mapProvider));
}

QString TARNLaunchExtras::userNameForCrashManager(bool askedByCrashManager)
{
    return askedByCrashManager ? sv::CrashReporter::sharedReporter().installationIdentifier() : QString();
}

QString TARNLaunchExtras::applicationLogForCrashManager()
{
    return crashReportApplicationLog(TARNSettingsManager::sharedInstance().mapProvider());
}
