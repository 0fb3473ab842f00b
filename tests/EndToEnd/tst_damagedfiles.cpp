// Every file Skyvane reads at start, damaged in each way a full disk, a crash or a stray
// command can damage it: the application still starts, keeps what it can, sets the bad file
// aside where it may and says so in one line. Damaged resources of the installation itself
// stop the start with one sentence naming the file.

#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <DataManagers/MetadataManager.h>
#include <Platform/Device/CrashReporter.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Map/TileFetcher.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <SkyvaneStartup.h>

#include <QDirIterator>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test puts a valid file in place, lets damage() spoil it in one of these ways, then starts
// the real component on it. It then checks three things: what the component returns, how many
// warning lines LogCapture holds, and which renamed copies setAside() finds beside the path. Qt
// Test calls every `_data` function first and runs its test once per row, so one row is one kind
// of damage. Rows share the temporary root, the case counter and the application's singletons, so
// each row takes fresh paths or cleans up after itself.
enum class Damage { Truncated, Empty, WrongType, Unreadable, Folder };

// Collects every message the code under test logs.
class LogCapture {
public:
    // The list is static because Qt's message handler is a plain function without an object.
    // Clearing it here means a capture starts without the lines of the one before. Messages are
    // not passed on to the previous handler, so they stay out of the test's output until the
    // destructor puts that handler back.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    // The lines that name `text`.
    [[nodiscard]] static QStringList linesNaming(const QString& text)
    {
        QStringList lines;
        for (const QString& line : std::as_const(s_lines))
            if (line.contains(text))
                lines.append(line);
        return lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Debug and info messages are dropped, so the counts in the tests cover warnings and worse
        // only.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_lines.append(message);
    }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QByteArray pictureBytes()
{
    QFile file(sv::ApplicationPaths::bundleFile(QStringLiteral("dash.png")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Creates the file or empties an existing one. The bytes are on disk when this returns, because
// the QFile closes as it goes out of scope.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Replaces whatever is at `path` with `good` damaged as `kind`.
void damage(const QString& path, Damage kind, const QByteArray& good)
{
    // The first call removes a file or a link (the link itself, not its target), the second a
    // whole folder. The parent is then made, because freshFolder() only hands out a name and
    // creates nothing.
    QFile::remove(path);
    QDir(path).removeRecursively();
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case Damage::Truncated:
        // Integer division: the 31 bytes of the defaults test become the first 15, `{"kMapType":
        // 2,`, which is no longer complete JSON.
        write(path, good.left(good.size() / 2));
        break;
    case Damage::Empty:
        write(path, {});
        break;
    case Damage::WrongType:
        // The content must be valid but of another format than the good one. Bytes with a PNG
        // signature are replaced by JSON, everything else by a picture, including the empty `good`
        // that readAll() gives for a folder.
        write(path, good.startsWith("\x89PNG") ? QByteArray(R"({"not": "a picture"})") : pictureBytes());
        break;
    case Damage::Unreadable:
        // Opens, but every read fails with an I/O error, even for an administrator.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
        break;
    // The file inside keeps the folder from being empty, so code that only tries to remove an
    // empty folder does not get past it.
    case Damage::Folder:
        QVERIFY(QDir().mkpath(path));
        write(QDir(path).filePath(QStringLiteral("inside")), good);
        break;
    }
}

// Adds rows of a single value, so the calling `_data` function must have added `kind` as its only
// column. Tests with a second column write their rows out themselves.
void addDamageRows(const QString& prefix = {})
{
    QTest::newRow(qPrintable(prefix + QStringLiteral("truncated"))) << Damage::Truncated;
    QTest::newRow(qPrintable(prefix + QStringLiteral("empty"))) << Damage::Empty;
    QTest::newRow(qPrintable(prefix + QStringLiteral("of the wrong type"))) << Damage::WrongType;
    QTest::newRow(qPrintable(prefix + QStringLiteral("unreadable"))) << Damage::Unreadable;
    QTest::newRow(qPrintable(prefix + QStringLiteral("a folder"))) << Damage::Folder;
}

// The names beside `path` that start with its name and `marker`: the copies set aside.
QStringList setAside(const QString& path, const QString& marker)
{
    // For `skyvane.defaults.json` and `.damaged-` the pattern is
    // `skyvane.defaults.json.damaged-*`. Folders are listed as well as files, since a folder that
    // was in the way is still a folder after it is renamed.
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList(
            { info.fileName() + marker + QStringLiteral("*") }, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// Gives empty bytes for a folder and for a file whose reads fail, so callers can pass a path in
// any damaged state.
QByteArray readAll(const QString& path)
{
    if (QFileInfo(path).isDir())
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestDamagedFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Numbers both the folders of freshFolder() and the tile addresses. The values only have to
    // differ, not to follow each other.
    int m_case = 0;

    // Each call gives another path, so a test calls it once and keeps the result.
    QString freshFolder() { return m_root.filePath(QStringLiteral("case-%1").arg(++m_case)); }

private slots:
    void initTestCase()
    {
        // Runs before all tests, so the folders that later come from applicationSupport() and
        // caches() are asked for after the root has been moved into the temporary folder.
        QVERIFY(m_root.isValid());
        sv::ApplicationPaths::setRootForTesting(m_root.filePath(QStringLiteral("data")));
    }

    void userDefaultsDamagedStartAfreshAndKeepTheFile_data()
    {
        QTest::addColumn<Damage>("kind");
        addDamageRows();
    }
    void userDefaultsDamagedStartAfreshAndKeepTheFile()
    {
        QFETCH(Damage, kind);
        const QString path = QDir(freshFolder()).filePath(QStringLiteral("skyvane.defaults.json"));
        const QByteArray good = R"({"kMapType": 2, "kICAOType": 0})";
        damage(path, kind, good);
        // Read before UserDefaults opens the path, because afterwards the damaged file has been
        // moved away.
        const QByteArray damaged = readAll(path);
        {
            // The block ends the first UserDefaults before a second one is made below, so the 3
            // read there must have come from the disk.
            LogCapture log;
            sv::UserDefaults defaults(path);
            // Nothing is salvaged from a damaged file: even the truncated one, where `"kMapType":
            // 2` is still legible, gives an empty dictionary.
            QCOMPARE(defaults.dictionaryRepresentation(), QVariantMap());
            QCOMPARE(LogCapture::linesNaming(path).size(), 1);
            // A later save is not swallowed by what was in the way.
            defaults.setObject(3, QStringLiteral("kPlaneLabelContent"));
            QVERIFY(defaults.synchronize());
        }
        QCOMPARE(sv::UserDefaults(path).integerForKey(QStringLiteral("kPlaneLabelContent")), 3);
        const QStringList aside = setAside(path, QStringLiteral(".damaged-"));
        // Exactly one copy: the save after the damage was found must not set aside a second one.
        QCOMPARE(aside.size(), 1);
        // The contents are compared only where there are bytes to compare. The empty file, the
        // unreadable one and the folder all come out of readAll() as nothing.
        if (kind == Damage::Truncated || kind == Damage::WrongType)
            QCOMPARE(readAll(QFileInfo(path).dir().filePath(aside.first())), damaged);
    }

    void storeDamagedStartsANewStoreBesideTheOld_data()
    {
        QTest::addColumn<Damage>("kind");
        addDamageRows();
    }
    void storeDamagedStartsANewStoreBesideTheOld()
    {
        QFETCH(Damage, kind);
        const QString documents = freshFolder();
        const QString path = QDir(documents).filePath(QStringLiteral("Skyvane.sqlite"));
        {
            // Two hundred bookmarks make the store larger than 8192 bytes, so the truncated half
            // is still over 4096 bytes and begins with a whole database header. The block closes
            // this store before its file is read and damaged.
            TARNCoreDataManager data(documents);
            for (int i = 0; i < 200; ++i)
                data.managedObjectContext()->insertNewObject<TARNBookmark>()->setBookmarkName(
                    QStringLiteral("Bookmark %1").arg(i));
            QVERIFY(!data.saveContext());
        }
        const QByteArray good = readAll(path);
        QVERIFY(good.size() > 8192);
        damage(path, kind, good);

        // Started after the damage, so it holds only what opening the damaged store says.
        LogCapture log;
        TARNCoreDataManager data(documents);
        // A store that could be replaced is not reported as a problem, and the new one must accept
        // and save a bookmark straight away.
        QCOMPARE(data.storeProblem(), QString());
        data.managedObjectContext()->insertNewObject<TARNBookmark>()->setBookmarkName(QStringLiteral("Gatwick"));
        QVERIFY(!data.saveContext());
        const QStringList aside = setAside(path, QStringLiteral(".unreadable-"));
        if (kind == Damage::Empty) {
            // An empty file is an empty database: nothing to set aside, nothing to say.
            QVERIFY(aside.isEmpty());
            QCOMPARE(LogCapture::linesNaming(path), QStringList());
            return;
        }
        QCOMPARE(aside.size(), 1);
        QCOMPARE(LogCapture::linesNaming(QStringLiteral("kept as")).size(), 1);
    }

    void downloadedMetadataDamagedFallsBackToTheBundleAndIsFetchedAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Damage>("kind");
        // Two names with five kinds of damage each give ten rows, such as "markers empty".
        for (const QString name : { QStringLiteral("airports"), QStringLiteral("markers") }) {
            const QString prefix = name + QStringLiteral(" ");
            QTest::newRow(qPrintable(prefix + QStringLiteral("truncated"))) << name << Damage::Truncated;
            QTest::newRow(qPrintable(prefix + QStringLiteral("empty"))) << name << Damage::Empty;
            QTest::newRow(qPrintable(prefix + QStringLiteral("of the wrong type"))) << name << Damage::WrongType;
            QTest::newRow(qPrintable(prefix + QStringLiteral("unreadable"))) << name << Damage::Unreadable;
            QTest::newRow(qPrintable(prefix + QStringLiteral("a folder"))) << name << Damage::Folder;
        }
    }
    void downloadedMetadataDamagedFallsBackToTheBundleAndIsFetchedAgain()
    {
        QFETCH(QString, name);
        QFETCH(Damage, kind);
        auto& defaults = sv::UserDefaults::standard();
        // Both versions are stored so that the test can tell them apart later: the damaged file's
        // version must fall from 7 to 0, while the 3 of `other` stays.
        defaults.setObject(
            QVariantMap { { name, 7 }, { QStringLiteral("other"), 3 } }, MetadataManager::userDefaultsKey());
        const QString path = QDir(sv::ApplicationPaths::applicationSupport()).filePath(name + QStringLiteral(".json"));
        // The bundle's own copy serves as the good content, so the damage is done to real
        // metadata.
        damage(path, kind, readAll(sv::ApplicationPaths::bundleFile(name + QStringLiteral(".json"))));

        LogCapture log;
        QCOMPARE(MetadataManager::contentsOfFileWithNamed(name), MetadataManager::contentsOfBundleFileWithNamed(name));
        QCOMPARE(LogCapture::linesNaming(path).size(), 1);
        QCOMPARE(MetadataManager::storedVersion(name), 0);
        QCOMPARE(MetadataManager::storedVersion(QStringLiteral("other")), 3);
        // This path lies in the application support folder that all tests share, not in a fresh
        // one. Both calls are needed because the row may have left a file, a link or a folder.
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    void crashFolderTakenByAFileIsSetAsideAndMade_data()
    {
        QTest::addColumn<Damage>("kind");
        QTest::newRow("an empty file") << Damage::Empty;
        QTest::newRow("a file of another kind") << Damage::WrongType;
        QTest::newRow("an unreadable file") << Damage::Unreadable;
    }
    void crashFolderTakenByAFileIsSetAsideAndMade()
    {
        QFETCH(Damage, kind);
        const QString folder = QDir(freshFolder()).filePath(QStringLiteral("Crash Reports"));
        // The reporter wants a folder here, so a folder is no damage and has no row. Truncating
        // has none either: half of the one byte "x" is 0 bytes, the same as the empty file.
        damage(folder, kind, "x");
        sv::CrashReporter& reporter = sv::CrashReporter::sharedReporter();
        // The reporter is one shared object for all rows, so it is pointed at this row's folder
        // before start() is called again.
        reporter.setCrashFolder(folder);
        LogCapture log;
        reporter.start();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(LogCapture::linesNaming(QStringLiteral("is not a folder")).size(), 1);
        QCOMPARE(setAside(folder, QStringLiteral(".damaged-")).size(), 1);
        QCOMPARE(reporter.crashReports(), QStringList());
    }

    void tileCacheDamagedStillServesTheTile_data()
    {
        QTest::addColumn<Damage>("kind");
        addDamageRows(QStringLiteral("entries "));
    }
    void tileCacheDamagedStillServesTheTile()
    {
        QFETCH(Damage, kind);
        const QByteArray tile = pictureBytes();
        QHttpServer server;
        server.route(QStringLiteral("/tile/<arg>"), [tile](int) {
            QHttpServerResponse response("image/png", tile);
            // The answer stays fresh for a day, which lets the network cache keep it and offer it
            // to the second fetch.
            response.setHeader("Cache-Control", "max-age=86400");
            return response;
        });
        // Port 0 lets the system choose a free port; listen() returns the one chosen, or 0 when it
        // failed.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        // A new address for each row, so the first fetch cannot be answered from an entry of an
        // earlier row.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/tile/%2").arg(port).arg(m_case++));
        const auto fetch = [&url] {
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
            std::unique_ptr<QNetworkReply> reply(sv::TileFetcher::network().get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            // Waiting runs the event loop, which also lets the server in this same thread answer.
            // After ten seconds the reply's state is returned as text, so the comparison with the
            // tile fails and shows what was missing.
            if (!finished.wait(10000))
                return QByteArray("no answer: ") + QByteArray::number(reply->isFinished()) + " "
                    + QByteArray::number(reply->error()) + " " + QByteArray::number(reply->bytesAvailable()) + " "
                    + reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toByteArray() + " "
                    + reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toByteArray();
            return reply->readAll();
        };
        QCOMPARE(fetch(), tile);
        const QString cacheFolder = QDir(sv::ApplicationPaths::caches()).filePath(QStringLiteral("MapTiles"));
        QStringList entries;
        // The entries are listed completely before any is damaged, since the damage changes the
        // folders being walked.
        for (QDirIterator it(cacheFolder, { QStringLiteral("*.d") }, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            entries.append(it.next());
        // Without an entry on disk the second fetch would prove nothing about a damaged cache.
        QVERIFY(!entries.isEmpty());
        for (const QString& entry : std::as_const(entries))
            damage(entry, kind, readAll(entry));
        // The server is still running, so the tile may come from the network again; what counts is
        // that the damaged entry does not spoil the answer.
        QCOMPARE(fetch(), tile);
    }

    void bundleProblemNamesTheDamagedResource_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<Damage>("kind");
        const QStringList files { QStringLiteral("Info.json"), QStringLiteral("airports.json"),
            QStringLiteral("markers.json"), QStringLiteral("atlas_25.png"), QStringLiteral("svlookup.db") };
        for (const QString& file : files) {
            QTest::newRow(qPrintable(file + QStringLiteral(" truncated"))) << file << Damage::Truncated;
            QTest::newRow(qPrintable(file + QStringLiteral(" empty"))) << file << Damage::Empty;
            QTest::newRow(qPrintable(file + QStringLiteral(" of the wrong type"))) << file << Damage::WrongType;
            QTest::newRow(qPrintable(file + QStringLiteral(" unreadable"))) << file << Damage::Unreadable;
            QTest::newRow(qPrintable(file + QStringLiteral(" a folder"))) << file << Damage::Folder;
        }
        QTest::newRow("basemap/basemap.bin empty") << QStringLiteral("basemap/basemap.bin") << Damage::Empty;
        QTest::newRow("basemap/basemap.bin unreadable") << QStringLiteral("basemap/basemap.bin") << Damage::Unreadable;
        // The sound resource is a folder here, so the damage is a picture file standing in its
        // place.
        QTest::newRow("shaders a file") << QStringLiteral("shaders") << Damage::WrongType;
    }
    void bundleProblemNamesTheDamagedResource()
    {
        QFETCH(QString, resource);
        QFETCH(Damage, kind);
        const QString sound = sv::ApplicationPaths::bundle();
        const QString copy = freshFolder();
        // Copies the bundle with its folder layout, because the damage must not touch the real
        // one. Gazetteer and sound files are left out; the check before the damage shows that the
        // start accepts a bundle without them.
        for (QDirIterator it(sound, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            const QString relative = QDir(sound).relativeFilePath(file);
            if (relative.startsWith(QLatin1String("gazetteer")) || relative.endsWith(QLatin1String(".aiff")))
                continue;
            QDir().mkpath(QFileInfo(QDir(copy).filePath(relative)).absolutePath());
            QVERIFY(QFile::copy(file, QDir(copy).filePath(relative)));
        }
        sv::ApplicationPaths::setBundleOverride(copy);
        // Runs on every way out, also when a QVERIFY returns early; otherwise later tests would
        // read the damaged copy.
        const auto restore = qScopeGuard([sound] { sv::ApplicationPaths::setBundleOverride(sound); });
        // The undamaged copy must pass, so that the problem found below can only come from the
        // damage.
        QCOMPARE(SkyvaneStartup::bundleProblem().has_value(), false);

        const QString path = QDir(copy).filePath(resource);
        // The good bytes come from the sound bundle.
        damage(path, kind, readAll(QDir(sound).filePath(resource)));
        const auto problem = SkyvaneStartup::bundleProblem();
        QVERIFY(problem);
        QVERIFY2(problem->message.startsWith(QStringLiteral("Skyvane's installation is damaged: ") + path),
            qPrintable(problem->message));
        QVERIFY(!problem->message.contains(QLatin1Char('\n')));
        // Nothing of the installation is touched.
        QVERIFY(setAside(path, QStringLiteral(".")).isEmpty());
    }
};

QTEST_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
