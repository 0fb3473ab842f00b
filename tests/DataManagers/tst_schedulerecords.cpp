#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QTemporaryDir>
#include <QTest>

class TestScheduleRecords : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    TARNFlightDataManager m_manager { QLocale(QLocale::English, QLocale::UnitedStates) };

    static QStringList record()
    {
        QStringList fields(84, QString(QLatin1String("")));
        fields[0] = "BA";
        fields[1] = "117";
        fields[12] = "0930";
        fields[13] = "1215";
        fields[14] = "1";
        fields[15] = "745";
        fields[16] = "1357";
        fields[24] = "J";
        fields[27] = "F";
        fields[28] = "J";
        fields[29] = "Y";
        fields[37] = "BBPP";
        fields[42] = "LHRJFK";
        fields[52 + 4] = "AA"; // duplicate_carrier_3
        fields[53 + 4] = "6142";
        fields[52 + 6] = ""; // duplicate_carrier_4 empty: left out
        fields[53 + 6] = "1";
        return fields;
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void recordNeedsEightyFourFields()
    {
        QVERIFY(!m_manager.parseOAGData(QStringList(83, QString())));
        const auto decoded = m_manager.parseOAGData(QStringList(84, QString(QLatin1String(""))));
        QVERIFY(decoded);
        QCOMPARE(decoded->value("days_of_operation_formatted").toString(), QStringLiteral("N/A"));
        QVERIFY(!decoded->contains("full_routing_formatted"));
        QCOMPARE(decoded->value("passenger_classes_formatted").toStringList(), QStringList());
        QCOMPARE(decoded->value("shared_designator").toStringList(), QStringList());
        QVERIFY(decoded->contains("duplicate_flight_15"));
        QVERIFY(decoded->contains("arrival_terminal_indicator"));
        // 38 plain fields, 10 passenger classes, 15 duplicate pairs, 8 decoded texts, the shared designators.
        QCOMPARE(decoded->size(), 38 + 10 + 30 + 8 + 1);
    }

    void recordDecodesItsCodedFields()
    {
        const QVariantMap decoded = *m_manager.parseOAGData(record());
        QCOMPARE(decoded.value("carrier_code").toString(), QStringLiteral("BA"));
        QCOMPARE(decoded.value("departure_time_formatted").toString(), QStringLiteral("09:30"));
        QCOMPARE(decoded.value("elapsed_journey_time_formatted").toString(), QStringLiteral("07:45"));
        QCOMPARE(decoded.value("arrival_day_formatted").toString(), QStringLiteral("Next day"));
        QCOMPARE(decoded.value("days_of_operation_formatted").toString(), QStringLiteral("Mon, Wed, Fri, Sun"));
        QCOMPARE(decoded.value("service_type_code_formatted").toString(), QStringLiteral("Normal passenger"));
        QCOMPARE(decoded.value("passenger_classes_formatted").toStringList(),
            QStringList({ "First class", "Economy", "Business class" }));
        QCOMPARE(decoded.value("freight_classes_formatted").toString(), QStringLiteral("Pallets"));
        QCOMPARE(decoded.value("full_routing_formatted").toStringList().size(), 2);
        QCOMPARE(decoded.value("shared_designator").toStringList(), QStringList { "AA6142" });
    }

    void decoders_data()
    {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("days 1357") << "days"
                                   << "1357"
                                   << "Mon, Wed, Fri, Sun";
        QTest::newRow("days with dots") << "days"
                                        << "1.3.5.7"
                                        << "Mon, Wed, Fri, Sun";
        QTest::newRow("days empty") << "days"
                                    << "" << QString();
        QTest::newRow("arrival next day") << "arrival"
                                          << "1"
                                          << "Next day";
        QTest::newRow("arrival previous day") << "arrival"
                                              << "P"
                                              << "Previous day";
        QTest::newRow("arrival same day") << "arrival"
                                          << ""
                                          << "Same day";
        QTest::newRow("arrival unknown") << "arrival"
                                         << "X" << QString();
        QTest::newRow("service lower case") << "service"
                                            << "j"
                                            << "Normal passenger";
        QTest::newRow("service twice") << "service"
                                       << "JJ"
                                       << "Normal passenger, Normal passenger";
        QTest::newRow("freight BBPP") << "freight"
                                      << "BBPP"
                                      << "Pallets";
        QTest::newRow("freight BB") << "freight"
                                    << "BB"
                                    << "Loose cargo";
        QTest::newRow("freight one character") << "freight"
                                               << "B" << QString();
        QTest::newRow("freight odd length") << "freight"
                                            << "MGL"
                                            << "Mail";
        QTest::newRow("time 0930") << "time"
                                   << "0930"
                                   << "09:30";
        QTest::newRow("time 930") << "time"
                                  << "930"
                                  << "09:30";
        QTest::newRow("time 45") << "time"
                                 << "45"
                                 << "00:45";
        QTest::newRow("time 12345") << "time"
                                    << "12345" << QString();
        QTest::newRow("time 5") << "time"
                                << "5" << QString();
    }

    void decoders()
    {
        QFETCH(QString, decoder);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QString result;
        if (decoder == QLatin1String("days"))
            result = m_manager.formattedDaysWithValue(value);
        else if (decoder == QLatin1String("arrival"))
            result = m_manager.formattedArrivalDayWithValue(value);
        else if (decoder == QLatin1String("service"))
            result = m_manager.formattedServiceTypeWithValue(value);
        else if (decoder == QLatin1String("freight"))
            result = m_manager.formattedFreightClassesWithValue(value);
        else
            result = m_manager.formattedHHMMTimeWithValue(value);
        QCOMPARE(result, text);
        QCOMPARE(result.isNull(), text.isNull());
    }

    void passengerClasses_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("FYJ") << "FYJ" << QStringList { "First class", "Economy", "Business class" };
        QTest::newRow("lower case") << "fyj" << QStringList {};
        QTest::newRow("WF in table order") << "WF" << QStringList { "First class", "Premium economy" };
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("shuttle once") << "EUE" << QStringList { "Shuttle" };
    }

    void passengerClasses()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, texts);
        QCOMPARE(m_manager.formattedPassengerClassesWithValue(value), texts);
    }

    void fullRoutingNeverReadsPastItsEnd_data()
    {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<int>("names"); // -1: no result
        QTest::newRow("three airports") << "LHRJFKLAX" << 3;
        QTest::newRow("one extra character") << "LHRJFKX" << 2;
        QTest::newRow("two extra characters") << "LHRJFKXY" << 2;
        QTest::newRow("too short") << "LH" << -1;
        QTest::newRow("unknown code left out") << "LHRQQX" << 1;
    }

    void fullRoutingNeverReadsPastItsEnd()
    {
        QFETCH(QString, routing);
        QFETCH(int, names);
        const auto result = m_manager.decodeFullRouting(routing);
        QCOMPARE(result.has_value(), names >= 0);
        if (result)
            QCOMPARE(result->size(), names);
    }

    void codedStringTakesWholePiecesOnly()
    {
        const QMap<QString, QString> table { { "AB", "first" }, { "CD", "second" } };
        QCOMPARE(m_manager.formatCodedString("abCDx", table, 2), QStringLiteral("first, second"));
        QVERIFY(m_manager.formatCodedString("A", table, 2).isNull());
        QVERIFY(m_manager.formatCodedString("ZZ", table, 2).isNull());
    }
};

QTEST_GUILESS_MAIN(TestScheduleRecords)
#include "tst_schedulerecords.moc"
