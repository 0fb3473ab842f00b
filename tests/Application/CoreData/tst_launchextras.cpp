#include "StoreFaults.h"

#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNGradientView.h>
#include <Application/TARNLaunchExtras.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Device/CrashReporter.h>
#include <Platform/Device/DesktopNotifications.h>
#include <Platform/Device/DeviceInfo.h>
#include <Platform/Device/SystemSound.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>

using namespace sv;

namespace {

const QString kHasSetBookmarks = QStringLiteral("kHasSetBookmarks");

QStringList bookmarkNames(TARNCoreDataManager& manager)
{
    QStringList names;
    for (const auto& bookmark :
        manager.managedObjectContext()->fetch<TARNBookmark>({ {}, {}, { { "bookmarkName", true } } }))
        names << bookmark->bookmarkName();
    return names;
}

// A desktop notification service on the test's private session bus, as a notification
// daemon would offer it.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;
    QStringList actions;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body,
        const QStringList& actionList, const QVariantMap&, int)
    {
        bodies << body;
        actions = actionList;
        return uint(bodies.size());
    }
};

// The crashing half of crashReportKeepsUserNameMapTypeAndBacktrace.
int crashNow(const QString& root)
{
    ApplicationPaths::setRootForTesting(root);
    TARNSettingsManager::sharedInstance().setValueForSetting(1, "kMapProvider");
    TARNLaunchExtras::startCrashReporter();
    std::abort();
}

} // namespace

class LaunchExtrasTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_root.emplace();
        ApplicationPaths::setRootForTesting(m_root->path());
        UserDefaults::resetStandardForTesting();
    }

    void defaultBookmarksAppearOnce()
    {
        {
            TARNCoreDataManager manager;
            TARNLaunchExtras::addDefaultBookmarks(manager);
            QCOMPARE(bookmarkNames(manager),
                QStringList({ "Amsterdam, Netherlands", "Dubai, UAE", "Hong Kong", "London, UK", "Los Angeles, USA",
                    "Melbourne, Australia", "New York City, USA", "São Paulo, Brazil" }));
            QVERIFY(UserDefaults::standard().boolForKey(kHasSetBookmarks));
            const auto newYork = manager.managedObjectContext()->fetch<TARNBookmark>(
                { {}, Predicate::keyEquals("bookmarkName", "New York City, USA") });
            QCOMPARE(newYork.front()->bookmarkLat(), QVariant(40.398));
            QCOMPARE(newYork.front()->bookmarkLonSpan(), QVariant(3.515625));
            QVERIFY(!newYork.front()->sortOrder().isValid());
            QCOMPARE(newYork.front()->bookmarkuuid().size(), 36);
            TARNLaunchExtras::addDefaultBookmarks(manager);
            QCOMPARE(bookmarkNames(manager).size(), 8);
        }
        UserDefaults::resetStandardForTesting();
        TARNCoreDataManager relaunched;
        TARNLaunchExtras::addDefaultBookmarks(relaunched);
        QCOMPARE(bookmarkNames(relaunched).size(), 8);
    }

    void upgradedInstallationGetsNoDefaultBookmarks()
    {
        UserDefaults::standard().setObject(QVariantList { "3.1", "4.0" }, "prevStartupVersions");
        TARNCoreDataManager manager;
        TARNLaunchExtras::addDefaultBookmarks(manager);
        QVERIFY(bookmarkNames(manager).isEmpty());
        QVERIFY(!UserDefaults::standard().objectForKey(kHasSetBookmarks).isValid());
    }

    void failedSaveOfDefaultBookmarksIsRetriedWithoutDuplicates()
    {
        TARNCoreDataManager manager;
        {
            FailingInserts diskFull(manager.persistentStoreURL(), "ZTARNBOOKMARK");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk is full"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk is full"));
            TARNLaunchExtras::addDefaultBookmarks(manager);
            QVERIFY(!UserDefaults::standard().boolForKey(kHasSetBookmarks));
            QVERIFY(!manager.managedObjectContext()->hasChanges());
        }
        UserDefaults::resetStandardForTesting();
        TARNCoreDataManager relaunched;
        TARNLaunchExtras::addDefaultBookmarks(relaunched);
        QCOMPARE(bookmarkNames(relaunched).size(), 8);
        QVERIFY(UserDefaults::standard().boolForKey(kHasSetBookmarks));
    }

    void localNagLeavesOneMonthlyReminderSixtyDaysAhead_data()
    {
        QTest::addColumn<QDateTime>("launch");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QDateTime>("nextDue");
        const QTimeZone utc = QTimeZone::utc();
        QTest::newRow("late evening") << QDateTime({ 2024, 1, 10 }, { 22, 40 }, utc)
                                      << QDateTime({ 2024, 3, 10 }, { 22, 40 }, utc)
                                      << QDateTime({ 2024, 4, 10 }, { 22, 40 }, utc);
        QTest::newRow("into a short month")
            << QDateTime({ 2023, 12, 1 }, { 4, 0 }, utc) << QDateTime({ 2024, 1, 30 }, { 4, 0 }, utc)
            << QDateTime({ 2024, 2, 29 }, { 4, 0 }, utc);
        QTest::newRow("across the year") << QDateTime({ 2024, 11, 15 }, { 10, 0 }, utc)
                                         << QDateTime({ 2025, 1, 14 }, { 10, 0 }, utc)
                                         << QDateTime({ 2025, 2, 14 }, { 10, 0 }, utc);
    }

    void localNagLeavesOneMonthlyReminderSixtyDaysAhead()
    {
        QFETCH(QDateTime, launch);
        QFETCH(QDateTime, due);
        QFETCH(QDateTime, nextDue);
        LocalNotificationCenter& center = LocalNotificationCenter::shared();
        TARNLaunchExtras::localNag(center, launch.addDays(-3));
        TARNLaunchExtras::localNag(center, launch);
        const auto scheduled = center.scheduledLocalNotifications();
        QCOMPARE(scheduled.size(), 1);
        const LocalNotification reminder = scheduled.first();
        QCOMPARE(reminder.fireDate, due);
        QCOMPARE(reminder.alertBody, QStringLiteral("Skyvane has great new coverage, why not check it out?"));
        QCOMPARE(reminder.alertAction, QStringLiteral("Show"));
        QCOMPARE(reminder.soundName, QStringLiteral("cabinbong.aiff"));
        QCOMPARE(reminder.repeatInterval, RepeatInterval::Month);

        // Not due yet: nothing shown; due: shown once and moved on by a month.
        QCOMPARE(center.deliverDueNotifications(due.addSecs(-1)), 0);
        QCOMPARE(center.deliverDueNotifications(due), 1);
        QCOMPARE(center.scheduledLocalNotifications().size(), 1);
        QCOMPARE(center.scheduledLocalNotifications().first().fireDate, nextDue);
        center.cancelAllLocalNotifications();
    }

    void aReminderThatFellDueWhileClosedIsShownAtTheNextLaunch()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() && qEnvironmentVariableIsSet("SKYVANE_HEADLESS_INNER"))
            QFAIL("no session bus inside scripts/headless.sh");
        if (!bus.isConnected())
            QSKIP("no session bus (run the tests through scripts/headless.sh)");
        NotificationService service;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        const QString reminder = QStringLiteral("Skyvane has great new coverage, why not check it out?");
        const QString store = m_root->filePath(QStringLiteral("LocalNotifications.json"));
        const QDateTime launch({ 2024, 1, 10 }, { 9, 0 }, QTimeZone::utc());
        {
            LocalNotificationCenter firstRun(store);
            TARNLaunchExtras::localNag(firstRun, launch);
        }
        // The application stayed closed for 61 days: the next launch finds the reminder kept,
        // shows it, and pushes the next one back.
        LocalNotificationCenter secondRun(store);
        QCOMPARE(secondRun.scheduledLocalNotifications().size(), 1);
        QCOMPARE(secondRun.scheduledLocalNotifications().first().fireDate, launch.addSecs(5'184'000));
        TARNLaunchExtras::localNag(secondRun, launch.addDays(61));
        QCOMPARE(service.bodies, QStringList({ reminder }));
        QCOMPARE(secondRun.scheduledLocalNotifications().size(), 1);
        QCOMPARE(secondRun.scheduledLocalNotifications().first().fireDate, launch.addDays(61).addSecs(5'184'000));
        // A launch the next day has nothing to show; a run that lasts past the time shows it
        // when it next looks.
        LocalNotificationCenter thirdRun(store);
        TARNLaunchExtras::localNag(thirdRun, launch.addDays(62));
        QCOMPARE(service.bodies.size(), 1);
        QCOMPARE(thirdRun.deliverDueNotifications(launch.addDays(62).addSecs(5'184'000)), 1);
        QCOMPARE(service.bodies, QStringList({ reminder, reminder }));
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
    }

    void reminderIsShownThroughTheDesktopNotificationService()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // scripts/headless.sh always starts a session bus: without one there, something broke.
        if (!bus.isConnected() && qEnvironmentVariableIsSet("SKYVANE_HEADLESS_INNER"))
            QFAIL("no session bus inside scripts/headless.sh");
        if (!bus.isConnected())
            QSKIP("no session bus (run the tests through scripts/headless.sh)");
        QVERIFY(!bus.interface()->isServiceRegistered("org.freedesktop.Notifications").value());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No desktop notification service; not shown: Boarding"));
        QVERIFY(!DesktopNotifier::show("Skyvane", "Boarding"));

        NotificationService service;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        QVERIFY(DesktopNotifier::show("Skyvane", "Skyvane has great new coverage, why not check it out?", "Show"));
        QCOMPARE(service.bodies, QStringList({ "Skyvane has great new coverage, why not check it out?" }));
        QCOMPARE(service.actions, QStringList({ "default", "Show" }));
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
    }

    void crashReportKeepsUserNameMapTypeAndBacktrace()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { "--crash-now", m_root->path() });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList reports
            = QDir(m_root->filePath("Application Support/Crash Reports")).entryList({ "crash-*.log" });
        QCOMPARE(reports.size(), 1);
        QFile report(m_root->filePath("Application Support/Crash Reports/" + reports.first()));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY2(text.contains("Application log: Map Type: 1\n"), qPrintable(text));
        QVERIFY2(text.contains("Signal: 6\n"), qPrintable(text));
        QVERIFY2(text.contains("Backtrace:\n") && text.count('\n') > 6, qPrintable(text));
        // The user name is this installation's identifier, the same the next run answers.
        UserDefaults::resetStandardForTesting();
        const QString identifier = CrashReporter::sharedReporter().installationIdentifier();
        QCOMPARE(identifier.size(), 36);
        QVERIFY2(text.contains("User: " + identifier + "\n"), qPrintable(text));

        TARNLaunchExtras answers;
        QCOMPARE(answers.userNameForCrashManager(false), QString());
        QCOMPARE(TARNLaunchExtras::crashReportApplicationLog(MapProvider::platform), QStringLiteral("Map Type: 0"));
    }

    void alertSoundIsAShortUncompressedChime()
    {
        QFile file(ApplicationPaths::bundleFile("cabinbong.aiff"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto sound = decodeAiff(file.readAll());
        QVERIFY(sound);
        QCOMPARE(sound->sampleRate, 22050);
        QCOMPARE(sound->channelCount, 1);
        QVERIFY(sound->duration() > 1.0 && sound->duration() < 2.0);
        const auto* samples = reinterpret_cast<const qint16*>(sound->samples.constData());
        int peak = 0;
        for (qint64 i = 0; i < sound->frameCount(); ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        QVERIFY(peak > 8000 && peak < 32767);
        QVERIFY(!decodeAiff("FORM\0\0\0\4WAVE"));
        // Played or, with no audio output here, logged: never a failure of the caller.
        TARNLaunchExtras::playBong();
    }

    void deviceNameIsTheHardwareIdentifier()
    {
        QProcess uname;
        uname.start("uname", { "-m" });
        QVERIFY(uname.waitForFinished());
        QCOMPARE(DeviceInfo::deviceName(), QString::fromUtf8(uname.readAllStandardOutput()).trimmed());
    }

    void gradientViewRunsTopToBottomThroughItsColours()
    {
        TARNGradientView view;
        view.resize(20, 101);
        view.setColors({ Qt::red, Qt::blue });
        QImage picture = view.grab().toImage();
        auto redAndBlue = [&](int y) {
            return std::pair { picture.pixelColor(10, y).red(), picture.pixelColor(10, y).blue() };
        };
        QVERIFY(redAndBlue(0).first > 250 && redAndBlue(0).second < 5);
        QVERIFY(redAndBlue(100).first < 5 && redAndBlue(100).second > 250);
        QVERIFY(redAndBlue(50).first > 100 && redAndBlue(50).second > 100);
        view.setLocations({ 0.0, 0.1 });
        picture = view.grab().toImage();
        QVERIFY(redAndBlue(50).first < 5 && redAndBlue(50).second > 250);
    }

private:
    std::optional<QTemporaryDir> m_root;
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--crash-now") == 0)
        return crashNow(QString::fromLocal8Bit(argv[2]));
    LaunchExtrasTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launchextras.moc"
