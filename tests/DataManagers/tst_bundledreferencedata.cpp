#include <DataManagers/MetadataManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// The shipped "airports" and "markers" files and the lookup database have the shapes their
// readers take by position.
class TestBundledReferenceData : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void airportRowsHaveTheTenPositionsTheMarkerReads()
    {
        const QVariantList rows = MetadataManager::contentsOfBundleFileWithNamed("airports").toList();
        QVERIFY(rows.size() > 4000);
        QSet<QString> codes;
        for (const QVariant& element : rows) {
            const QVariantList row = element.toList();
            QCOMPARE(row.size(), 10);
            QCOMPARE(row[3].typeId(), QMetaType::QString);
            QCOMPARE(row[3].toString().size(), 3);
            QVERIFY(row[5].toDouble() >= -90 && row[5].toDouble() <= 90);
            QVERIFY(row[6].toDouble() >= -180 && row[6].toDouble() <= 180);
            QCOMPARE(row[7].typeId(), QMetaType::Bool);
            QCOMPARE(row[9].typeId(), QMetaType::Bool);
            codes.insert(row[3].toString());
        }
        QCOMPARE(codes.size(), rows.size());
        QVERIFY(codes.contains("LHR"));
    }

    void markerTablesPairTypeCodesWithMarkerNames()
    {
        const QVariantMap markers = MetadataManager::contentsOfBundleFileWithNamed("markers").toMap();
        for (const char* key : { "shortMarkerMatches", "longMarkerMatches" }) {
            const QVariantList pairs = markers.value(key).toList();
            QVERIFY2(!pairs.isEmpty(), key);
            for (const QVariant& pair : pairs) {
                QCOMPARE(pair.toList().size(), 2);
                if (QLatin1String(key) == QLatin1String("shortMarkerMatches"))
                    QCOMPARE(pair.toList()[0].toString().size(), 3);
            }
        }
    }

    void lookupTablesHaveTheirColumnsWhereTheStatementsReadThem_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns"); // position -> name, "" for positions not read
        QTest::newRow("airports") << "airports"
                                  << QStringList { "", "Name", "City", "IATA", "ICAO", "Latitude", "Longitude", "", "",
                                         "", "Country" };
        QTest::newRow("airlines") << "airlines"
                                  << QStringList { "", "Name", "IATA", "ICAO", "", "Callsign", "Country" };
        QTest::newRow("Aircraft") << "Aircraft"
                                  << QStringList { "TypeDesignator", "Manufacturer", "Model", "", "", "EngineType",
                                         "EngineCount" };
        QTest::newRow("Prefix") << "Prefix" << QStringList { "Country", "Prefix" };
    }

    void lookupTablesHaveTheirColumnsWhereTheStatementsReadThem()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        SQLite::Database database(TARNFlightDataManager::lookupDatabasePath().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement info(database, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        info.bind(1, table.toStdString());
        QStringList actual;
        while (info.executeStep())
            actual << QString::fromStdString(info.getColumn(0).getString());
        QVERIFY(actual.size() >= columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!columns[i].isEmpty())
                QCOMPARE(actual[i], columns[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestBundledReferenceData)
#include "tst_bundledreferencedata.moc"
