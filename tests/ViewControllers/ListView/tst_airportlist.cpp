#include <Platform/Foundation/LocalizedIndexedCollation.h>
#include <ViewControllers/ListView/AirportListModel.h>

#include <QTest>

// The airport list: which airports a term finds, the lettered sections and their order, and
// the row texts shared with the route search.
class TestAirportList : public QObject {
    Q_OBJECT

    static AirportListEntry airport(const QString& name, const QString& iata, const QString& icao,
        const QString& city = {}, const QString& country = {})
    {
        AirportListEntry entry;
        entry.name = name;
        entry.iata = iata;
        entry.icao = icao;
        entry.city = city;
        entry.country = country;
        return entry;
    }

    static QStringList names(const AirportListSections& sections)
    {
        QStringList result;
        for (const auto& section : sections.sections)
            for (const auto& entry : section)
                result << (entry.name.isEmpty() ? entry.iata : entry.name);
        return result;
    }

private slots:
    void termMatchesThePrefixOfAProperty_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ICAO in any case") << "egl" << true;
        QTest::newRow("city") << "lon" << true;
        QTest::newRow("country") << "united" << true;
        QTest::newRow("inside a word") << "row" << false;
        QTest::newRow("leading space") << " lon" << false;
        QTest::newRow("diacritics count") << "héa" << false;
    }
    void termMatchesThePrefixOfAProperty()
    {
        QFETCH(QString, term);
        QFETCH(bool, matches);
        QCOMPARE(
            AirportListModel::matches(airport("Heathrow", "LHR", "EGLL", "London", "United Kingdom"), term), matches);
    }

    void composedAndDecomposedTermsMatchAlike()
    {
        const AirportListEntry zurich = airport(QString::fromUtf8("Z\xc3\xbcrich"), "ZRH", "LSZH");
        QVERIFY(AirportListModel::matches(zurich, QString::fromUtf8("zu\xcc\x88r")));
        QVERIFY(!AirportListModel::matches(zurich, QStringLiteral("zur")));
    }

    void sectionsAndOrder()
    {
        const sv::LocalizedIndexedCollation collation { QLocale(QLocale::English) };
        const std::vector<AirportListEntry> airports { airport("aachen", "AAX", "EDKX"),
            airport("Aachen Merzbrueck", "AAY", "EDKA"), airport("Aachen", "AAH", "EDKZ"),
            airport(QString(), "LHR", "EGLL"), airport("Zagreb", "ZAG", "LDZA") };
        const auto all = AirportListModel::sections(airports, std::nullopt, collation);
        QCOMPARE(all.indexTitles, (QStringList { "A", "Z", "#" }));
        QCOMPARE(names(all), (QStringList { "Aachen", "Aachen Merzbrueck", "aachen", "Zagreb", "LHR" }));
        QCOMPARE(all.sections.size(), std::size_t(all.indexTitles.size()));

        const auto found = AirportListModel::sections(airports, QStringLiteral("z"), collation);
        QCOMPARE(names(found), QStringList { "Zagreb" });
        QVERIFY(AirportListModel::sections({}, std::nullopt, collation).sections.empty());
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("iata");
        QTest::addColumn<QString>("icao");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("full") << "Heathrow"
                              << "LHR"
                              << "EGLL"
                              << "Heathrow (LHR/EGLL)"
                              << "LHR";
        QTest::newRow("no name") << QString() << "LHR"
                                 << "EGLL"
                                 << "LHR (LHR/EGLL)"
                                 << "LHR";
        QTest::newRow("no codes") << "Field" << QString() << ""
                                  << "Field"
                                  << "";
        QTest::newRow("ICAO only") << "Field"
                                   << ""
                                   << "EGLL"
                                   << "Field (EGLL)"
                                   << "EGLL";
    }
    void rowTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, iata);
        QFETCH(QString, icao);
        QFETCH(QString, title);
        QFETCH(QString, code);
        const AirportRowTexts texts = AirportListModel::rowTexts(airport(name, iata, icao, "London", QString()));
        QCOMPARE(texts.title, title);
        QCOMPARE(texts.code, code);
        QCOMPARE(texts.subtitle, QStringLiteral("London"));
    }
};

QTEST_GUILESS_MAIN(TestAirportList)
#include "tst_airportlist.moc"
