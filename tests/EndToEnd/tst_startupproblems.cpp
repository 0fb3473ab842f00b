// What the application does when it cannot start as asked, or cannot keep its data: it says
// so on stderr and in a dialog (a desktop launch has no terminal) and either quits cleanly or
// runs without saving. It never aborts.

#include "AppHarness.h"

#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <SkyvaneOptions.h>
#include <SkyvaneStartup.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>

#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>

#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// What the code under test writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// Closes the modal dialog that comes up next, keeping its text in `shown`.
void answerNextDialog(QString* shown)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *shown = box->text();
        box->accept();
        timer->deleteLater();
    });
    timer->start();
}

QString writeServicesFile(const QString& dataDirectory, const QByteArray& contents)
{
    QDir(dataDirectory).mkpath(QStringLiteral("Preferences"));
    QFile file(QDir(dataDirectory).filePath(QStringLiteral("Preferences/services.json")));
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return file.fileName();
}

} // namespace

class TestStartupProblems : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_scratch;

    // A path `--data-dir` may name that cannot hold the application's data.
    QString unusableDataFolder(const QString& kind)
    {
        if (kind == QLatin1String("file")) {
            const QString path = m_scratch.filePath(QStringLiteral("not-a-folder"));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("x");
            return path;
        }
        // Nobody, not even an administrator, can make folders or files in /proc.
        return QStringLiteral("/proc/skyvane-data");
    }

    static void unusableDataFolders()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("a folder that takes no files") << QStringLiteral("proc");
    }

private slots:
    void cleanup() { sv::ApplicationPaths::setRootForTesting(m_scratch.filePath(QStringLiteral("root"))); }

    void badDataFolderStopsTheStartInADialogAndOnStderr_data() { unusableDataFolders(); }
    void badDataFolderStopsTheStartInADialogAndOnStderr()
    {
        QFETCH(QString, kind);
        const QString folder = unusableDataFolder(kind);
        SkyvaneOptions options;
        options.dataDirectory = folder;
        const auto problem = SkyvaneStartup::prepare(options, { QStringLiteral("skyvane") });
        QVERIFY(problem);
        QCOMPARE(problem->exitStatus, 1);
        QVERIFY2(problem->message.startsWith(QStringLiteral("Skyvane cannot keep its data there: ")),
            qPrintable(problem->message));
        QVERIFY2(problem->message.contains(folder), qPrintable(problem->message));

        StderrCapture stderrText;
        QString shown;
        answerNextDialog(&shown);
        SkyvaneStartup::reportProblem(problem->message, true);
        QCOMPARE(shown, problem->message);
        QCOMPARE(stderrText.text(), QStringLiteral("skyvane: %1\n").arg(problem->message));
    }

    void badServiceURLInTheConfigFileStopsTheStart()
    {
        const QString folder = m_scratch.filePath(QStringLiteral("bad-config"));
        writeServicesFile(folder, "{\"service\": \"ftp://example.com/\"}");
        SkyvaneOptions options;
        options.dataDirectory = folder;
        const auto problem = SkyvaneStartup::prepare(options, { QStringLiteral("skyvane") });
        QVERIFY(problem);
        QCOMPARE(problem->exitStatus, 2);
        QVERIFY2(problem->message.contains(QStringLiteral("\"ftp://example.com/\"")), qPrintable(problem->message));
        // The configuration in force is left as it was.
        QVERIFY(!sv::ServiceConfiguration::shared().appAPIBaseURL().startsWith(QStringLiteral("ftp:")));
    }

    void applicationWithABadDataFolderQuitsCleanly_data() { unusableDataFolders(); }
    void applicationWithABadDataFolderQuitsCleanly()
    {
        QFETCH(QString, kind);
        const QString folder = unusableDataFolder(kind);
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nobody could close a dialog here: the application says it on stderr alone.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With a display at hand the offscreen platform opens it for its GL share context, and
        // Xlib's exit on an error while closing it would hide the application's own status.
        environment.remove(QStringLiteral("DISPLAY"));
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(SKYVANE_BUILD_DIR "/app/skyvane"), { QStringLiteral("--data-dir"), folder });
        QVERIFY(application.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 1);
        QVERIFY2(errors.contains(QStringLiteral("skyvane: Skyvane cannot keep its data there: ")), qPrintable(errors));
        // The log says only what happened: nothing was moved aside, no store was started.
        QVERIFY2(!errors.contains(QStringLiteral("kept as")) && !errors.contains(QStringLiteral("Unresolved error")),
            qPrintable(errors));
    }

    void applicationWithABadServiceURLQuitsCleanly()
    {
        const QString folder = m_scratch.filePath(QStringLiteral("bad-config-process"));
        writeServicesFile(folder, "{\"app-api-url\": \"http://example.com/\"}");
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With a display at hand the offscreen platform opens it for its GL share context, and
        // Xlib's exit on an error while closing it would hide the application's own status.
        environment.remove(QStringLiteral("DISPLAY"));
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(SKYVANE_BUILD_DIR "/app/skyvane"), { QStringLiteral("--data-dir"), folder });
        QVERIFY(application.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 2);
        QVERIFY2(errors.contains(QStringLiteral("skyvane: Skyvane cannot start with this service configuration")),
            qPrintable(errors));
    }

    // The last: it launches the application in this process.
    void storeThatCannotBeOpenedRunsWithoutSavingAndSaysSo()
    {
        AppHarness app(QStringLiteral("http://127.0.0.1:9/"));
        // The store's name leads nowhere anything can be made.
        QVERIFY(QFile::link(QStringLiteral("/proc/skyvane-data/Skyvane.sqlite"),
            QDir(sv::ApplicationPaths::documents()).filePath(QStringLiteral("Skyvane.sqlite"))));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unresolved error .*Skyvane.sqlite")));
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("could not be opened .*running without saving")));
        StderrCapture stderrText;
        QVERIFY(app.launch());
        const QString problem = TARNCoreDataManager::sharedInstance().storeProblem();
        QVERIFY(problem.startsWith(QStringLiteral("Skyvane cannot keep its data in ")));
        QVERIFY2(stderrText.text().contains(QStringLiteral("skyvane: ") + problem), "not said on stderr");

        auto* alert = qobject_cast<sv::AlertController*>(app.delegate->mapContainerVC()->presentedViewController());
        QVERIFY(alert);
        QCOMPARE(alert->alertTitle(), QStringLiteral("Data not saved"));
        QCOMPARE(alert->message(), problem);
        // Nothing is saved, and nothing fails either.
        TARNCoreDataManager& data = TARNCoreDataManager::sharedInstance();
        data.managedObjectContext()->insertNewObject<TARNBookmark>()->setBookmarkName(QStringLiteral("Gatwick"));
        QVERIFY(!data.saveContext());
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestStartupProblems test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupproblems.moc"
