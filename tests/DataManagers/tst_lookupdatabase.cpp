#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

// Look-ups against the bundled svlookup.db, and against a small database of our own for the
// NULL columns the bundled one does not have.
class TestLookupDatabase : public QObject {
    Q_OBJECT

private:
    TARNFlightDataManager m_manager { QLocale(QLocale::English, QLocale::UnitedStates) };
    QTemporaryDir m_root;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void airportFullName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("nil") << QString() << "Unknown";
        QTest::newRow("star") << "*"
                              << "Unknown";
        QTest::newRow("four question marks") << "????"
                                             << "Unknown";
        QTest::newRow("one letter") << "L"
                                    << "Unknown";
        QTest::newRow("IATA") << "LHR"
                              << "London Heathrow Airport, London, United Kingdom";
        QTest::newRow("ICAO") << "EGLL"
                              << "London Heathrow Airport, London, United Kingdom";
        QTest::newRow("IATA without a row") << "QQX" << QString();
        QTest::newRow("two letters") << "LH" << QString();
        QTest::newRow("five letters") << "EGLLX" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("lower case is not changed") << "lhr" << QString();
        QTest::newRow("quote in a four-letter code") << "' OR" << QString();
    }

    void airportFullName()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        const QString result = m_manager.getAirportFullName(code);
        QCOMPARE(result.isNull(), name.isNull());
        QCOMPARE(result, name);
        QCOMPARE(
            m_manager.getAirportFullNameArray(code).has_value(), !name.isNull() && name != QLatin1String("Unknown"));
        QCOMPARE(m_manager.getAirportLocation(code).has_value(), !name.isNull() && name != QLatin1String("Unknown"));
    }

    void codesAreBoundNeverPastedIntoSql()
    {
        QVERIFY(m_manager.getAirlineICAO(QStringLiteral("LHR' OR '1'='1")).isNull());
        QVERIFY(m_manager.getAirlineCountryFromPrefix(QStringLiteral("G' OR '1'='1")).isNull());
        QVERIFY(m_manager.getAircraftFullNameArray(QStringLiteral("B738' OR '1'='1")) == std::nullopt);
        QVERIFY(!m_manager.getAirportDistancesWithDepartureApt(
            QStringLiteral("LHR') OR ('1'='1"), QStringLiteral("JFK"), {}));
    }

    void locationIsRoundedToSinglePrecision()
    {
        const auto location = m_manager.getAirportLocation(QStringLiteral("LHR"));
        QVERIFY(location);
        QCOMPARE(location->latitude, double(float(51.4706)));
        QCOMPARE(location->longitude, double(float(-0.461941)));
    }

    void routeOperationsSplitOnEverySeparator()
    {
        const auto entries = m_manager.getExpandedAirportInfoFromRoute(QStringLiteral("LHR->JFK"));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0], (RouteAirport { "LHR", { "London Heathrow Airport", "London", "United Kingdom" } }));
        QCOMPARE(entries[1], (RouteAirport { "", { "N/A", "N/A", "N/A" } }));
        QCOMPARE(m_manager.getExpandedAirportInfoFromRoute(QStringLiteral("LHR-JFK")).size(), 2);
        QCOMPARE(m_manager.getExpandedAirportInfoFromRoute(QString()).size(), 0);
        QCOMPARE(m_manager.getRouteText(QStringLiteral("LHR,JFK")),
            QStringLiteral("London Heathrow Airport, London, United Kingdom\nto\nJohn F Kennedy International Airport, "
                           "New York, United States"));
        QCOMPARE(m_manager.getRouteText(QString()), QStringLiteral(""));
        QCOMPARE(
            m_manager.getRouteTextArray(QStringLiteral("LHR.QQX.JFK"), false), QStringList({ "LHR", "QQX", "JFK" }));
        QCOMPARE(m_manager.getRouteTextArray(QStringLiteral("LHR.QQX.JFK"), true).size(), 2);
    }

    void flightDistances_data()
    {
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<int>("percentage"); // -1: no result
        QTest::newRow("over the Atlantic") << "LHR"
                                           << "JFK" << 52.0 << -30.0 << 36;
        QTest::newRow("IATA and ICAO") << "LHR"
                                       << "KJFK" << 51.4706 << -0.461941 << 0;
        QTest::newRow("same airport") << "LHR"
                                      << "EGLL" << 51.0 << 0.0 << 100;
        QTest::newRow("beyond arrival") << "LHR"
                                        << "JFK" << 40.0 << -100.0 << 100;
        QTest::newRow("unknown arrival") << "LHR"
                                         << "????" << 0.0 << 0.0 << -1;
        QTest::newRow("arrival not found") << "LHR"
                                           << "QQX" << 0.0 << 0.0 << -1;
    }

    void flightDistances()
    {
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(int, percentage);
        const auto result = m_manager.getAirportDistancesWithDepartureApt(departure, arrival, { latitude, longitude });
        QCOMPARE(result.has_value(), percentage >= 0);
        if (!result)
            return;
        QCOMPARE(result->value("percentageIntoJourney").toInt(), percentage);
        QCOMPARE(result->value("depaptName").toString(), QStringLiteral("London Heathrow Airport"));
        if (departure == QLatin1String("LHR") && arrival.endsWith(QLatin1String("JFK")))
            QVERIFY(qAbs(result->value("totalDistance").toDouble() - 3451) < 10);
    }

    void airlinesAircraftAndPrefixes()
    {
        QCOMPARE(m_manager.getAirlineName(QStringLiteral("BA")), QStringLiteral("British Airways"));
        QCOMPARE(m_manager.getAirlineName(QStringLiteral("BAW")), QStringLiteral("British Airways"));
        QVERIFY(m_manager.getAirlineName(QStringLiteral("B")).isNull());
        QVERIFY(m_manager.getAirlineName(QStringLiteral("BAWX")).isNull());
        QVERIFY(m_manager.getAirlineName(QString()).isNull());
        QCOMPARE(m_manager.getAirlineCallsign(QStringLiteral("BAW")), QStringLiteral("SPEEDBIRD"));
        QCOMPARE(m_manager.getAirlineCountry(QStringLiteral("BA")), QStringLiteral("United Kingdom"));
        QCOMPARE(m_manager.getAirlineICAO(QStringLiteral("BA")), QStringLiteral("BAW"));
        QCOMPARE(m_manager.getAirlineCountryFromPrefix(QStringLiteral("G")), QStringLiteral("United Kingdom"));
        QCOMPARE(*m_manager.getAircraftFullNameArray(QStringLiteral("B738")),
            QStringList({ "Boeing", "737-800", "2 Jet Engines" }));
        QVERIFY(!m_manager.getAircraftFullNameArray(QString()));
        QVERIFY(!m_manager.getAircraftFullNameArray(QStringLiteral("ZZZZ")));
        const QVariantList airports = m_manager.getAirportsArray();
        QVERIFY(airports.size() > 5000);
        QCOMPARE(
            airports.first().toMap().keys(), QStringList({ "city", "country", "iata", "icao", "lat", "lon", "name" }));
    }

    // Runs last: it points the bundle at a database of its own.
    void nullTextColumnsReadAsEmpty()
    {
        QTemporaryDir bundle;
        {
            SQLite::Database database(QDir(bundle.path()).filePath("svlookup.db").toStdString(),
                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            database.exec("CREATE TABLE airports (id, Name, City, IATA, ICAO, Latitude, Longitude, a, b, c, Country);"
                          "INSERT INTO airports VALUES (1, 'Nameless City', NULL, 'NUL', 'XNUL', 1.0, 2.0, NULL, NULL, "
                          "NULL, NULL);"
                          "CREATE TABLE airlines (id, Name, IATA, ICAO, Alias, Callsign, Country, Active);"
                          "INSERT INTO airlines VALUES (1, NULL, 'NL', 'NUL', NULL, NULL, NULL, 'Y');"
                          "CREATE TABLE Aircraft (TypeDesignator, Manufacturer, Model, Description, Wake, EngineType, "
                          "EngineCount);"
                          "INSERT INTO Aircraft VALUES ('GLID', NULL, 'Glider', NULL, NULL, NULL, NULL);");
        }
        sv::ApplicationPaths::setBundleOverride(bundle.path());
        QCOMPARE(m_manager.getAirportFullName(QStringLiteral("NUL")), QStringLiteral("Nameless City, , "));
        QCOMPARE(
            *m_manager.getAirportFullNameArray(QStringLiteral("XNUL")), (AirportNames { "Nameless City", "", "" }));
        QCOMPARE(m_manager.getAirlineName(QStringLiteral("NL")), QStringLiteral(""));
        QVERIFY(m_manager.getAirlineCallsign(QStringLiteral("NUL")).isNull());
        QCOMPARE(
            *m_manager.getAircraftFullNameArray(QStringLiteral("GLID")), QStringList({ "", "Glider", "  Engines" }));
        // A database that cannot be opened gives the empty results.
        sv::ApplicationPaths::setBundleOverride(m_root.filePath("nowhere"));
        QVERIFY(m_manager.getAirportFullName(QStringLiteral("LHR")).isNull());
        QVERIFY(m_manager.getAirportsArray().isEmpty());
        QCOMPARE(m_manager.getAirportFullName(QStringLiteral("*")), QStringLiteral("Unknown"));
        sv::ApplicationPaths::setBundleOverride(QString());
    }
};

QTEST_GUILESS_MAIN(TestLookupDatabase)
#include "tst_lookupdatabase.moc"
