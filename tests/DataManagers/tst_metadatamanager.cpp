#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <DataManagers/MetadataManager.h>
#include <Networking/NetworkManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// A web API stand-in that serves metadata files: "f" names the file, the reply's envelope
// and status come from the test.
struct MetadataService {
    TestServer server;
    int status = 200;
    QByteArray envelope
        = R"({"success":true,"payload":[["Alpha Airport","Alpha","Nowhere","AAA","XAAA",1.5,2.5,true,"",true]]})";

    MetadataService()
    {
        server.on(QStringLiteral("/api.php"), [this](const QHttpServerRequest&) {
            return TestReply { status, envelope };
        });
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(server.base()));
    }
    [[nodiscard]] QStringList requestedFiles() const
    {
        QStringList files;
        for (const auto& request : server.requests()) {
            if (request.path == QLatin1String("/api.php"))
                files << request.query.queryItemValue(QStringLiteral("f"));
        }
        return files;
    }
};

class TestMetadataManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QTemporaryDir m_bundle;

    static QString downloaded(const QString& name)
    {
        return QDir(sv::ApplicationPaths::applicationSupport()).filePath(name + ".json");
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        sv::ApplicationPaths::setBundleOverride(m_bundle.path());
        writeFile(QDir(m_bundle.path()).filePath("airports.json"), "[[\"Bundled\"]]");
        writeFile(
            QDir(m_bundle.path()).filePath("markers.json"), "{\"shortMarkerMatches\":[],\"longMarkerMatches\":[]}");
        MetadataManager::installHeaderObserver();
    }

    void init()
    {
        // A fresh install: no versions, no downloads, nothing in flight, Application Support absent.
        sv::UserDefaults::standard().removeObject(MetadataManager::userDefaultsKey());
        MetadataManager::setFetchList({});
        QDir(sv::ApplicationPaths::applicationSupport()).removeRecursively();
    }

    void headerScanDownloadsWhatIsNewer_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("headers");
        QTest::addColumn<QStringList>("downloads");
        const QString airports = QStringLiteral("X-SV-AIRPORTS-METADATA-VERSION");
        const QString markers = QStringLiteral("X-SV-MARKERS-METADATA-VERSION");
        QTest::newRow("fresh install, 12")
            << QVariantMap {} << QVariantMap { { airports, "12" } } << QStringList { "airports" };
        QTest::newRow("stored 12, announced 12")
            << QVariantMap { { "airports", 12 } } << QVariantMap { { airports, "12" } } << QStringList {};
        QTest::newRow("stored 12, announced 11")
            << QVariantMap { { "airports", 12 } } << QVariantMap { { airports, "11" } } << QStringList {};
        QTest::newRow("stored 12, announced 13")
            << QVariantMap { { "airports", 12 } } << QVariantMap { { airports, "13" } } << QStringList { "airports" };
        QTest::newRow("announced 0") << QVariantMap {} << QVariantMap { { airports, "0" } } << QStringList {};
        QTest::newRow("announced negative") << QVariantMap {} << QVariantMap { { airports, "-4" } } << QStringList {};
        QTest::newRow("plus sign") << QVariantMap {} << QVariantMap { { airports, "+12" } }
                                   << QStringList { "airports" };
        QTest::newRow("leading blank ends the scan")
            << QVariantMap {} << QVariantMap { { airports, " 12" }, { markers, "3" } } << QStringList {};
        QTest::newRow("letters end the scan")
            << QVariantMap {} << QVariantMap { { airports, "12a" }, { markers, "3" } } << QStringList {};
        QTest::newRow("fraction ends the scan")
            << QVariantMap {} << QVariantMap { { airports, "1.5" }, { markers, "3" } } << QStringList {};
        QTest::newRow("empty ends the scan")
            << QVariantMap {} << QVariantMap { { airports, "" }, { markers, "3" } } << QStringList {};
        QTest::newRow("out of range ends the scan")
            << QVariantMap {} << QVariantMap { { airports, "99999999999999999999" }, { markers, "3" } }
            << QStringList {};
        QTest::newRow("lower-case name of HTTP/2")
            << QVariantMap {} << QVariantMap { { "x-sv-airports-metadata-version", "5" } }
            << QStringList { "airports" };
        QTest::newRow("mixed-case name") << QVariantMap {} << QVariantMap { { "X-SV-Markers-METADATA-VERSION", "5" } }
                                         << QStringList { "markers" };
        QTest::newRow("path in the name is skipped")
            << QVariantMap {} << QVariantMap { { "X-SV-../ETC-METADATA-VERSION", "5" }, { markers, "3" } }
            << QStringList { "markers" };
        QTest::newRow("dot in the name is skipped")
            << QVariantMap {} << QVariantMap { { "X-SV-A.B-METADATA-VERSION", "5" } } << QStringList {};
        QTest::newRow("no room for a name")
            << QVariantMap {} << QVariantMap { { "X-SV-METADATA-VERSION", "5" }, { markers, "3" } }
            << QStringList { "markers" };
        QTest::newRow("other headers ignored")
            << QVariantMap {} << QVariantMap { { "Content-Type", "x" }, { "X-SV-S-TIME", "17" } } << QStringList {};
    }

    void headerScanDownloadsWhatIsNewer()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, headers);
        QFETCH(QStringList, downloads);
        MetadataService service;
        if (!stored.isEmpty())
            sv::UserDefaults::standard().setObject(stored, MetadataManager::userDefaultsKey());
        MetadataManager::updateBasedOnHeaders(headers);
        QTRY_COMPARE(service.requestedFiles(), downloads);
        QTRY_VERIFY(MetadataManager::fetchList().isEmpty());
        // Every download has been taken up: none of them asked for another.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(service.requestedFiles(), downloads);
    }

    void newerAirportsAreDownloadedWrittenRecordedAndAnnounced()
    {
        MetadataService service;
        QStringList announced;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            MetadataManager::didUpdateMetadataNotificationName(), nullptr, &sv::DispatchQueue::main(),
            [&](const sv::Notification& notification) { announced << notification.userInfo.value("name").toString(); });
        // The announcement arrives on an ordinary reply of the network manager.
        service.server.on(QStringLiteral("/poll"),
            TestReply {
                200, "{}", { { "Content-Type", "application/json" }, { "X-SV-AIRPORTS-METADATA-VERSION", "12" } } });
        NetworkManager::sharedManager().performFetch(
            service.server.url("/poll"), std::nullopt, nullptr, nullptr, nullptr);
        QTRY_COMPARE(announced, QStringList { "airports" });
        QCOMPARE(service.requestedFiles(), QStringList { "airports" });
        QCOMPARE(service.server.requests().back().query.queryItemValue("r"), QStringLiteral("metadata"));
        QFile file(downloaded("airports"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(
            file.readAll(), QByteArray(R"([["Alpha Airport","Alpha","Nowhere","AAA","XAAA",1.5,2.5,true,"",true]])"));
        QCOMPARE(sv::UserDefaults::standard().objectForKey(MetadataManager::userDefaultsKey()).toMap(),
            (QVariantMap { { "airports", 12 } }));
        QCOMPARE(MetadataManager::contentsOfFileWithNamed("airports").toList().first().toList().first().toString(),
            QStringLiteral("Alpha Airport"));
        // The poll and the download have been taken up whole: a second announcement would be here.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(announced.size(), 1);
    }

    void secondAnnouncementWhileInFlightSendsNothing()
    {
        MetadataService service;
        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "12" } });
        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "12" } });
        QCOMPARE(MetadataManager::fetchList(), QStringList { "airports" });
        QTRY_COMPARE(MetadataManager::storedVersion("airports"), qint64(12));
        QCOMPARE(service.requestedFiles().size(), 1);
    }

    void failedDownloadsRecordNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("status 203") << 203 << QByteArray(R"({"success":true,"payload":[]})");
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true,"payload":[]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"payload":[]})");
        QTest::newRow("payload missing") << 200 << QByteArray(R"({"success":true})");
        QTest::newRow("payload a text") << 200 << QByteArray(R"({"success":true,"payload":"airports"})");
        QTest::newRow("payload a number") << 200 << QByteArray(R"({"success":true,"payload":12})");
    }

    void failedDownloadsRecordNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, envelope);
        MetadataService service;
        service.status = status;
        service.envelope = envelope;
        int announcements = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            MetadataManager::didUpdateMetadataNotificationName(), nullptr, nullptr,
            [&](const sv::Notification&) { ++announcements; });
        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "12" } });
        QTRY_VERIFY(MetadataManager::fetchList().isEmpty());
        // The failed download has been taken up whole (it leaves the list before it is judged).
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(MetadataManager::storedVersion("airports"), qint64(0));
        QVERIFY(!QFile::exists(downloaded("airports")));
        QCOMPARE(announcements, 0);
        // The next announcement tries again.
        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "12" } });
        QTRY_COMPARE(service.requestedFiles().size(), 2);
    }

    void damagedVersionsKeepTheirValidEntries_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("a text") << QVariant("garbage") << QVariantMap { { "airports", 12 } };
        QTest::newRow("a list") << QVariant(QVariantList { 1, 2 }) << QVariantMap { { "airports", 12 } };
        QTest::newRow("one bad entry") << QVariant(QVariantMap { { "markers", "x" }, { "other", 3 } })
                                       << QVariantMap { { "airports", 12 }, { "other", 3 } };
        QTest::newRow("fraction entry") << QVariant(QVariantMap { { "markers", 1.5 }, { "other", 3 } })
                                        << QVariantMap { { "airports", 12 }, { "other", 3 } };
    }

    void damagedVersionsKeepTheirValidEntries()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariantMap, expected);
        MetadataService service;
        sv::UserDefaults::standard().setObject(stored, MetadataManager::userDefaultsKey());
        QCOMPARE(MetadataManager::storedVersion("markers"), qint64(0));
        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "12" } });
        QTRY_COMPARE(MetadataManager::storedVersion("airports"), qint64(12));
        QVariantMap actual = sv::UserDefaults::standard().objectForKey(MetadataManager::userDefaultsKey()).toMap();
        for (auto& value : actual)
            value = value.toLongLong();
        QCOMPARE(actual, expected);
    }

    void readingPrefersAParsableDownloadedCopy()
    {
        QDir().mkpath(sv::ApplicationPaths::applicationSupport());
        QCOMPARE(MetadataManager::contentsOfFileWithNamed("airports").toList().first().toList().first().toString(),
            QStringLiteral("Bundled"));
        writeFile(downloaded("airports"), "[[\"Downl");
        QCOMPARE(MetadataManager::contentsOfFileWithNamed("airports").toList().first().toList().first().toString(),
            QStringLiteral("Bundled"));
        writeFile(downloaded("airports"), "{\"shape\":\"wrong\"}");
        QCOMPARE(MetadataManager::contentsOfFileWithNamed("airports").toMap().value("shape").toString(),
            QStringLiteral("wrong"));
        writeFile(downloaded("extra"), "[1]");
        QCOMPARE(MetadataManager::contentsOfFileWithNamed("extra").toList(), (QVariantList { 1 }));
    }
};

QTEST_GUILESS_MAIN(TestMetadataManager)
#include "tst_metadatamanager.moc"
