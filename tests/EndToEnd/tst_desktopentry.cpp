// The desktop's view of Skyvane: the entry with its link schemes and its three shortcuts, the
// desktop search provider and its bus activation, as the install target and run.sh install them.

#include <Platform/Device/ShellSearchProvider.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Parses the desktop entry, search provider and bus service files into flat maps and compares
// their values with what the application answers to. Two tests look at the files of the source and
// build trees; the third runs the install script into a temporary data folder and checks what it
// wrote. Both desktop entries go through checkEntry(), which takes the expected command from its
// caller because the built entry and the script's entry start different programs.
const QString kSource = QStringLiteral(SKYVANE_FIXTURES_DIR "/../..");
const QString kBuiltEntry = QStringLiteral(SKYVANE_BUILD_DIR "/app/net.tarnwick.Skyvane.desktop");

// desktop-file-validate's complaints about a file; empty when it is a valid entry.
QString validate(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("desktop-file-validate"), { path });
    // False both when the tool cannot start and when it takes over 20 seconds. The text returned
    // is not empty, so the caller's comparison fails and shows it.
    if (!tool.waitForFinished(20000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    // Warnings alone do not fail an entry: only a nonzero exit code or a line with `error:`
    // returns the output.
    return tool.exitCode() == 0 && !output.contains(QLatin1String("error:")) ? QString() : output;
}

QStringList listOf(const QString& value)
{
    // Lists in key files usually end with a semicolon; skipping empty parts turns `a;b;` into `a`
    // and `b` without a third, empty item.
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The keys of a key file (desktop entry, search provider, bus service) as "Group/Key".
QMap<QString, QString> readKeyFile(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    // A file that cannot be opened gives an empty map, so each lookup yields an empty string and
    // the tests' comparisons fail on it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QString group;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // `[Desktop Entry]` has 15 characters, of which the middle 13 become the group; a
        // following `Exec=skyvane %u` is stored as `Desktop Entry/Exec`. A line is split at its
        // first `=`, so later ones stay in the value. Lines without `=`, or starting with it, are
        // skipped, as are comments.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(QLatin1Char('='));
                 equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(group + QLatin1Char('/') + line.left(equals), line.mid(equals + 1));
    }
    return keys;
}
} // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private:
    // Checks one entry: schemes, actions and what each action runs.
    void checkEntry(const QString& path, const QString& exec)
    {
        QCOMPARE(validate(path), QString());
        const QMap<QString, QString> entry = readKeyFile(path);
        QCOMPARE(listOf(entry.value(QStringLiteral("Desktop Entry/MimeType"))),
            (QStringList { "x-scheme-handler/svskyvane", "x-scheme-handler/svskyvanebeta" }));
        // `%u` is where the desktop puts the one link to open, so it is expected here and not in
        // the shortcuts' commands.
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")), exec + QStringLiteral(" %u"));
        const QStringList actions = listOf(entry.value(QStringLiteral("Desktop Entry/Actions")));
        QCOMPARE(actions, (QStringList { "OpenSearch", "OpenAR", "OpenNearbyPlanes" }));
        for (const QString& action : actions) {
            // For `OpenAR` the keys are read from `Desktop Action OpenAR/`, and the command must
            // end in `--shortcut OpenAR`.
            const QString group = QStringLiteral("Desktop Action ") + action + QLatin1Char('/');
            QCOMPARE(entry.value(group + QStringLiteral("Exec")), exec + QStringLiteral(" --shortcut ") + action);
            QVERIFY(!entry.value(group + QStringLiteral("Name")).isEmpty());
        }
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps Qt Test from running the other tests, so a missing
        // tool is reported once, with its remedy.
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QFAIL("desktop-file-validate is missing: scripts/setup.sh installs desktop-file-utils");
    }

    void installedEntryOpensLinksAndTheThreeShortcuts()
    {
        // The installation prefix is not known here, so the command is taken from the entry
        // itself, up to the first space: `/usr/bin/skyvane %u` gives `/usr/bin/skyvane`. The check
        // of its ending is therefore what ties it to the right program.
        const QString exec
            = readKeyFile(kBuiltEntry).value(QStringLiteral("Desktop Entry/Exec")).section(QLatin1Char(' '), 0, 0);
        QVERIFY(exec.endsWith(QLatin1String("/bin/skyvane")));
        checkEntry(kBuiltEntry, exec);
    }

    void searchProviderFilesNameTheProviderTheApplicationServes()
    {
        const QMap<QString, QString> provider
            = readKeyFile(kSource + QStringLiteral("/app/desktop/net.tarnwick.Skyvane.search-provider.ini"));
        // The names are compared with the constants in the code, so renaming the bus or object on
        // one side alone fails here.
        QCOMPARE(provider.value(QStringLiteral("Shell Search Provider/BusName")),
            QString::fromLatin1(sv::ShellSearchProvider::kBusName));
        QCOMPARE(provider.value(QStringLiteral("Shell Search Provider/ObjectPath")),
            QString::fromLatin1(sv::ShellSearchProvider::kObjectPath));
        QCOMPARE(provider.value(QStringLiteral("Shell Search Provider/DesktopId")),
            QStringLiteral("net.tarnwick.Skyvane.desktop"));
        QCOMPARE(provider.value(QStringLiteral("Shell Search Provider/Version")), QStringLiteral("2"));
        // Read from the build folder, unlike the provider file, which is taken from the source
        // tree.
        const QMap<QString, QString> service
            = readKeyFile(QStringLiteral(SKYVANE_BUILD_DIR "/app/net.tarnwick.Skyvane.SearchProvider.service"));
        QCOMPARE(service.value(QStringLiteral("D-BUS Service/Name")),
            QString::fromLatin1(sv::ShellSearchProvider::kBusName));
        QVERIFY(
            service.value(QStringLiteral("D-BUS Service/Exec")).endsWith(QLatin1String("skyvane --search-provider")));
    }

    void runShInstallsAValidEntryForTheUser()
    {
        QTemporaryDir home;
        // A checkout in a folder with a space in its name still gives a working entry.
        const QString launcher = home.filePath(QStringLiteral("my apps/skyvane/scripts/open.sh"));
        QProcess install;
        // Starts from the full environment so that the script still finds its tools; only the data
        // folder is redirected, which keeps the installation in the temporary folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        install.setProcessEnvironment(environment);
        // The first argument becomes the command of the desktop entry, the second that of the bus
        // service. Neither path exists; the test only looks at how they are written.
        install.start(kSource + QStringLiteral("/scripts/install-desktop-entry.sh"),
            { launcher, QStringLiteral("/opt/skyvane/skyvane") });
        QVERIFY(install.waitForFinished(30000));
        QCOMPARE(install.exitCode(), 0);
        const QString data = home.filePath(QStringLiteral("share"));
        // The quotes are part of the expected command: without them the space in `my apps` would
        // split the path into two arguments.
        checkEntry(data + QStringLiteral("/applications/net.tarnwick.Skyvane.desktop"),
            QLatin1Char('"') + launcher + QLatin1Char('"'));
        QVERIFY(QFile::exists(
            data + QStringLiteral("/gnome-shell/search-providers/net.tarnwick.Skyvane.search-provider.ini")));
        QVERIFY(QFile::exists(data + QStringLiteral("/icons/hicolor/scalable/apps/net.tarnwick.Skyvane.svg")));
        const QMap<QString, QString> service
            = readKeyFile(data + QStringLiteral("/dbus-1/services/net.tarnwick.Skyvane.SearchProvider.service"));
        // Bus activation starts the program directly and not through the launcher.
        QCOMPARE(service.value(QStringLiteral("D-BUS Service/Exec")),
            QStringLiteral("/opt/skyvane/skyvane --search-provider"));
    }
};

// No test here opens a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
