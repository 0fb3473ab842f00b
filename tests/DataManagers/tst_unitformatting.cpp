#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <QTemporaryDir>
#include <QTest>

class TestUnitFormatting : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    TARNFlightDataManager m_english { QLocale(QLocale::English, QLocale::UnitedStates) };

    static void setUnits(int speed, int altitude, int distance)
    {
        auto& settings = TARNSettingsManager::sharedInstance();
        settings.setSpeedUnit(settingCode<SpeedUnit>(speed));
        settings.setAltitudeUnit(settingCode<AltitudeUnit>(altitude));
        settings.setDistanceUnit(settingCode<DistanceUnit>(distance));
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void valuesInTheUsersUnits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("450 kt") << "speed" << 450.0 << 0 << "450kts";
        QTest::newRow("450 kt in mph") << "speed" << 450.0 << 1 << "518mph";
        QTest::newRow("450 kt in km/h") << "speed" << 450.0 << 2 << "833km/h";
        QTest::newRow("2.5 kt half to even") << "speed" << 2.5 << 0 << "2kts";
        QTest::newRow("3.5 kt half to even") << "speed" << 3.5 << 0 << "4kts";
        QTest::newRow("unknown speed unit") << "speed" << 450.0 << 3 << QString();
        QTest::newRow("35,000 ft") << "altitude" << 35000.0 << 0 << "35,000ft";
        QTest::newRow("35,000 ft in m") << "altitude" << 35000.0 << 1 << "10,668m";
        QTest::newRow("unknown altitude unit") << "altitude" << 35000.0 << 2 << QString();
        QTest::newRow("100 miles") << "distance" << 100.0 << 0 << "100 miles";
        QTest::newRow("100 miles in km") << "distance" << 100.0 << 1 << "160.9 km";
        QTest::newRow("0.04 miles") << "distance" << 0.04 << 0 << "0 miles";
        QTest::newRow("0.04 miles in km") << "distance" << 0.04 << 1 << "0.1 km";
        QTest::newRow("12.25 miles half to even") << "distance" << 12.25 << 0 << "12.2 miles";
        QTest::newRow("unknown distance unit") << "distance" << 1.0 << 5 << QString();
        QTest::newRow("vertical rate in feet whatever the unit") << "vertrate" << -1500.0 << 1 << "-1,500ft/min";
        QTest::newRow("heading rounds up") << "heading" << 359.6 << 0 << "360°";
        QTest::newRow("heading") << "heading" << 90.0 << 0 << "90°";
    }

    void valuesInTheUsersUnits()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(int, unit);
        QFETCH(QString, text);
        QString result;
        if (kind == QLatin1String("speed")) {
            setUnits(unit, 0, 0);
            result = m_english.formattedSpeedWithKnots(value);
        } else if (kind == QLatin1String("altitude")) {
            setUnits(0, unit, 0);
            result = m_english.formattedAltitudeWithFeet(value);
        } else if (kind == QLatin1String("distance")) {
            setUnits(0, 0, unit);
            result = m_english.formattedDistanceWithMiles(value);
        } else if (kind == QLatin1String("vertrate")) {
            setUnits(0, unit, 0);
            result = m_english.formattedVertRateWithValue(value);
        } else {
            result = m_english.formattedHeadingWithValue(value);
        }
        QCOMPARE(result, text);
        QCOMPARE(result.isNull(), text.isNull());
    }

    void convertersAndUnitWords()
    {
        setUnits(3, 7, 9);
        QCOMPARE(m_english.convertedSpeedWithKnots(450), 450.0);
        QCOMPARE(m_english.convertedAltitudeWithFeet(1000), 1000.0);
        QCOMPARE(m_english.convertedDistanceWithMiles(10), 10.0);
        QCOMPARE(m_english.formattedSpeedUnit(), QStringLiteral("kts"));
        QCOMPARE(m_english.formattedAltitudeUnit(), QStringLiteral("ft"));
        setUnits(2, 1, 1);
        QCOMPARE(m_english.convertedSpeedWithKnots(100), 185.2);
        QCOMPARE(m_english.convertedAltitudeWithFeet(1000), 304.8);
        QCOMPARE(m_english.formattedSpeedUnit(), QStringLiteral("km/h"));
        QCOMPARE(m_english.formattedAltitudeUnit(), QStringLiteral("m"));
        setUnits(1, 0, 0);
        QCOMPARE(m_english.formattedSpeedUnit(), QStringLiteral("mph"));
    }

    void separatorsComeFromTheLocaleAtCreation()
    {
        setUnits(0, 0, 0);
        TARNFlightDataManager german(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(german.formattedAltitudeWithFeet(35000), QStringLiteral("35.000ft"));
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(german.formattedAltitudeWithFeet(35000), QStringLiteral("35.000ft"));
        QLocale::setDefault(QLocale::c());
    }

    void datesAndAges_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("age");
        QTest::newRow("11 months") << "15-07-25"
                                   << "| 11 months old";
        QTest::newRow("13 months") << "15-05-25"
                                   << "| 1 year old";
        QTest::newRow("exactly a month") << "15-05-26"
                                         << "| 1 month old";
        QTest::newRow("not yet a month") << "16-05-26"
                                         << "| 0 months old";
        QTest::newRow("12 years") << "01-01-14"
                                  << "| 12 years old";
        QTest::newRow("not the pattern") << "2016-05-01"
                                         << "";
        QTest::newRow("a future date") << "01-01-27"
                                       << "| 0 months old";
    }

    void datesAndAges()
    {
        QFETCH(QString, date);
        QFETCH(QString, age);
        QCOMPARE(m_english.ageOfAircraftSinceDate(date, QDate(2026, 6, 15)), age);
    }

    void dateTexts()
    {
        QCOMPARE(m_english.formattedTimestampWithValue(0), QStringLiteral("1970-01-01 00:00:00 UTC"));
        QCOMPARE(m_english.formattedTimestampWithValue(1462104000), QStringLiteral("2016-05-01 12:00:00 UTC"));
        QCOMPARE(m_english.formattedDateWithString(QStringLiteral("2016-05-01")), QStringLiteral("2016-05-01"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(m_english.formattedDateWithString(QStringLiteral("01-05-16")),
            QLocale().toString(QDate(2016, 5, 1), QLocale::ShortFormat));
        QLocale::setDefault(QLocale::c());
    }

    void flightStatusTexts_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QColor>("color");
        QTest::newRow("landed") << QVariant(0) << "Landed"
                                << "Landed" << QColor(31, 149, 217);
        QTest::newRow("delayed") << QVariant(1) << "Delayed"
                                 << "Delayed" << QColor(217, 31, 31);
        QTest::newRow("early") << QVariant(2) << "Ahead of schedule"
                               << "Early" << QColor(140, 200, 35);
        QTest::newRow("on time") << QVariant("3") << "On time"
                                 << "On time" << QColor(140, 200, 35);
        QTest::newRow("other") << QVariant(4) << "N/A"
                               << "N/A" << QColor(Qt::black);
    }

    void flightStatusTexts()
    {
        QFETCH(QVariant, code);
        QFETCH(QString, text);
        QFETCH(QString, shortText);
        QFETCH(QColor, color);
        QCOMPARE(m_english.formattedFlightStatus(code), text);
        QCOMPARE(m_english.formattedShortFlightStatus(code), shortText);
        QCOMPARE(m_english.colorForFlightStatus(code), color);
    }
};

QTEST_GUILESS_MAIN(TestUnitFormatting)
#include "tst_unitformatting.moc"
