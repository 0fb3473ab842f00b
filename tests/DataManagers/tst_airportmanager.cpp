#include "Platform/Http/TestServer.h"

#include <DataManagers/AirportManager.h>
#include <DataManagers/MetadataManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray row(const char* name, const char* city, const char* iata, const char* icao)
{
    auto text = [](const char* value) { return value ? '"' + QByteArray(value) + '"' : QByteArray("null"); };
    return "[" + text(name) + "," + text(city) + ",\"Country\"," + text(iata) + "," + text(icao)
        + ",51.0,-1.0,true,\"\",true]";
}

QStringList airportIdentifiersOnTheMap()
{
    QStringList identifiers;
    for (const auto& marker :
        TARNQuadTreeManager::sharedInstance().fetchObjectsWithClasses({ QStringLiteral("TARNAirport") }, false))
        identifiers << marker->uniqueID();
    identifiers.sort();
    return identifiers;
}

} // namespace

class TestAirportManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QTemporaryDir m_bundle;

    void writeAirports(const QString& folder, const QByteArrayList& elements)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath("airports.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[" + elements.join(",") + "]");
    }

    static QString name(const QString& iata)
    {
        const auto airport = AirportManager::sharedManager().fetchAirportWithIATA(iata);
        return airport ? airport->name() : QStringLiteral("(none)");
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        sv::ApplicationPaths::setBundleOverride(m_bundle.path());
        QDir(sv::ApplicationPaths::applicationSupport()).removeRecursively();
        writeAirports(m_bundle.path(),
            { row("Alpha One", "Alpha", "AAA", "XAAA"), row("Bravo", nullptr, "BBB", "XBBB"), "\"not a row\"",
                "[\"too\",\"short\"]", row("No Code", "Nowhere", nullptr, "XNNN"),
                row("Alpha Two", "Alpha", "AAA", "XAAA") });
        AirportManager::setMarkerBinding(makeAirportMarkerBinding<TARNAirport, TARNQuadTreeManager, TARNMarkerBatch>());
    }

    void init() { sv::UserDefaults::standard().removeObject(QStringLiteral("kICAOType")); }

    void tableKeepsTheLastRowOfEachCodeAndSkipsUnusableRows()
    {
        const AirportTable table = AirportManager::sharedManager().airports();
        QCOMPARE(table.size(), 2);
        QCOMPARE(name("AAA"), QStringLiteral("Alpha Two"));
        QCOMPARE(name("BBB"), QStringLiteral("Bravo"));
        QTRY_COMPARE(airportIdentifiersOnTheMap(), QStringList({ "XAAA", "XBBB" }));
    }

    void lookupMatchesTheCodeExactly()
    {
        QCOMPARE(name(""), QStringLiteral("(none)"));
        QCOMPARE(name("aaa"), QStringLiteral("(none)"));
        QCOMPARE(name(" AAA"), QStringLiteral("(none)"));
        QVERIFY(!AirportManager::sharedManager().fetchAirportWithIATA(QString()));
    }

    void routeTextUsesTheTable_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<QString>("text");
        QTest::newRow("codes") << "AAA-BBB" << false << "AAA-BBB";
        QTest::newRow("expanded") << "AAA-BBB" << true << "Alpha (AAA) - BBB";
        QTest::newRow("blanks around the hyphen") << "AAA - BBB" << false << "AAA-BBB";
        QTest::newRow("empty parts dropped") << "-AAA--BBB-" << false << "AAA-BBB";
        QTest::newRow("unknown codes upper-cased") << "aaa-xyz" << false << "AAA-XYZ";
        QTest::newRow("one airport expanded") << "AAA" << true << "Alpha (AAA)";
        QTest::newRow("blank part in the middle") << "AAA- -BBB" << false << "AAA--BBB";
        QTest::newRow("null route") << QString() << false << "Unknown route";
        QTest::newRow("empty route") << "" << true << "Unknown route";
        QTest::newRow("only a hyphen") << "-" << false << "";
        QTest::newRow("only blanks") << "   " << false << "";
    }

    void routeTextUsesTheTable()
    {
        QFETCH(QString, route);
        QFETCH(bool, expand);
        QFETCH(QString, text);
        QCOMPARE(AirportManager::sharedManager().formatRouteString(route, expand), text);
    }

    void routeTextFollowsTheAirportCodeSetting()
    {
        sv::UserDefaults::standard().setObject(0, QStringLiteral("kICAOType"));
        QCOMPARE(AirportManager::sharedManager().formatRouteString("AAA-BBB", false), QStringLiteral("XAAA-XBBB"));
    }

    void downloadedAirportsReloadTheTableAndTheMap()
    {
        TestServer server;
        const QByteArray payload
            = "[" + row("Alpha New", "Alpha", "AAA", "XAAA") + "," + row("Charlie", "Charlie", "CCC", "XCCC") + "]";
        server.on("/api.php", TestReply { 200, "{\"success\":true,\"payload\":" + payload + "}" });
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(server.base()));
        (void)AirportManager::sharedManager();
        QTRY_COMPARE(airportIdentifiersOnTheMap(), QStringList({ "XAAA", "XBBB" }));
        const auto oldAlpha = TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier("XAAA");

        MetadataManager::updateBasedOnHeaders({ { "X-SV-AIRPORTS-METADATA-VERSION", "7" } });
        QTRY_COMPARE(name("CCC"), QStringLiteral("Charlie"));
        QCOMPARE(name("AAA"), QStringLiteral("Alpha New"));
        QCOMPARE(name("BBB"), QStringLiteral("(none)"));
        QTRY_COMPARE(airportIdentifiersOnTheMap(), QStringList({ "XAAA", "XCCC" }));
        QTRY_VERIFY(TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier("XAAA") != oldAlpha);
        QCOMPARE(MetadataManager::storedVersion("airports"), qint64(7));
    }

    void downloadedCopyThatIsNotAnArrayFallsBackToTheBundle()
    {
        QFile file(QDir(sv::ApplicationPaths::applicationSupport()).filePath("airports.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"airports\":[]}");
        file.close();
        AirportManager::sharedManager().updateMetadata();
        QCOMPARE(name("AAA"), QStringLiteral("Alpha Two"));
        QCOMPARE(name("CCC"), QStringLiteral("(none)"));
    }

    void emptiedCollectionGetsEveryAirportBack()
    {
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
        QCOMPARE(airportIdentifiersOnTheMap(), QStringList());
        AirportManager::sharedManager().updateMetadata();
        QTRY_COMPARE(airportIdentifiersOnTheMap(), QStringList({ "XAAA", "XBBB" }));
    }
};

QTEST_GUILESS_MAIN(TestAirportManager)
#include "tst_airportmanager.moc"
