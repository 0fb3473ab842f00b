#include "SearchTestSupport.h"

#include <ViewControllers/SearchView/LiveSearchMatcher.h>
#include <ViewControllers/SearchView/SearchResult.h>

#include <QTemporaryDir>
#include <QTest>

using namespace searchtest;

// The live half of a search: keys matched as prefixes ignoring case and diacritics, the best
// key chosen by relevancy, route terms, the row texts, and the snapshot that the matcher reads
// instead of the markers the live model keeps changing.
class TestLiveSearchMatching : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    static std::vector<SearchResult> search(
        const QString& term, std::vector<SearchAircraftRecord> aircraft, std::vector<SearchAirportRecord> airports = {})
    {
        return LiveSearchMatcher::performLiveSearch(
            term, characterCount(term), snapshot(std::move(aircraft), std::move(airports)));
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void keyMatchesPrefixIgnoringCaseAndDiacritics_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("matches");
        QTest::newRow("prefix") << "BA123"
                                << "ba12" << true;
        QTest::newRow("whole value") << "BA123"
                                     << "BA123" << true;
        QTest::newRow("not a prefix") << "BA123"
                                      << "123" << false;
        QTest::newRow("longer than the value") << "BA1"
                                               << "BA12" << false;
        QTest::newRow("diacritic in the value") << "Zürich"
                                                << "zur" << true;
        QTest::newRow("diacritic in the term") << "Zurich"
                                               << "zür" << true;
        QTest::newRow("capital diacritic") << "Ålesund"
                                           << "ale" << true;
        QTest::newRow("different letter") << "Zürich"
                                          << "zir" << false;
        QTest::newRow("null value") << QString() << "ba" << false;
        QTest::newRow("hyphenated term") << "AB-CD"
                                         << "ab-c" << true;
    }
    void keyMatchesPrefixIgnoringCaseAndDiacritics()
    {
        QFETCH(QString, value);
        QFETCH(QString, term);
        QFETCH(bool, matches);
        QCOMPARE(LiveSearchMatcher::keyMatches(value, term), matches);
    }

    void bestKeyDecidesTheRow_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("fltno");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("matched");
        QTest::addColumn<int>("relevancy");
        QTest::newRow("flight number") << "ba12"
                                       << "BA123"
                                       << "BAW123"
                                       << "G-ABCD"
                                       << "BA123" << 1;
        QTest::newRow("shorter registration wins") << "N12" << QString() << "N123ABC"
                                                   << "N123AB"
                                                   << "N123AB" << 3;
        QTest::newRow("tie keeps the earlier key") << "AB"
                                                   << "AB123" << QString() << "AB-CD"
                                                   << "AB123" << 3;
        QTest::newRow("hex address") << "4ca1" << QString() << QString() << QString() << "4CA1F2" << 2;
    }
    void bestKeyDecidesTheRow()
    {
        QFETCH(QString, term);
        QFETCH(QString, fltno);
        QFETCH(QString, callsign);
        QFETCH(QString, reg);
        QFETCH(QString, matched);
        QFETCH(int, relevancy);
        const auto results = search(term, { aircraftRecord({ "4CA1F2", fltno, callsign, reg, QString() }) });
        QCOMPARE(results.size(), std::size_t(1));
        QCOMPARE(results[0].matchedString, matched);
        QCOMPARE(results[0].relevancy, qint64(relevancy));
        QCOMPARE(results[0].searchStrings, QStringList { term });
        QVERIFY(results[0].aircraft());
    }

    void routeTermsMatchInOrder_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("matches");
        QTest::newRow("departure and arrival") << "LHR-JFK"
                                               << "LHR-JFK" << true;
        QTest::newRow("reversed route") << "LHR-JFK"
                                        << "JFK-LHR" << false;
        QTest::newRow("lower case term") << "lhr-jfk"
                                         << "LHR-JFK" << true;
        QTest::newRow("departure only") << "LHR-"
                                        << "LHR-CDG" << true;
        QTest::newRow("departure only, arriving there") << "LHR-"
                                                        << "CDG-LHR" << false;
        QTest::newRow("arrival only") << "-JFK"
                                      << "BOS-JFK" << true;
        QTest::newRow("arrival only, leaving there") << "-JFK"
                                                     << "JFK-BOS" << false;
        QTest::newRow("bare code anywhere") << "LHR"
                                            << "CDG-LHR" << true;
        QTest::newRow("with a stop between") << "LHR-JFK"
                                             << "LHR-DUB-JFK" << true;
        QTest::newRow("only dashes") << "--"
                                     << "LHR-JFK" << false;
        QTest::newRow("no route") << "LHR" << QString() << false;
    }
    void routeTermsMatchInOrder()
    {
        QFETCH(QString, term);
        QFETCH(QString, route);
        QFETCH(bool, matches);
        const auto results = search(term, { aircraftRecord({ "ABCDEF", "XX1", QString(), QString(), route }) });
        const bool routeRow = !results.empty() && results.front().matchedString == route;
        QCOMPARE(routeRow, matches);
        if (matches) {
            QCOMPARE(results.front().relevancy, characterCount(route) - characterCount(term));
            QCOMPARE(results.front().searchStrings, term.split(QLatin1Char('-')));
        }
    }

    void aircraftWithRouteAndKeyMatchGivesRouteRowFirst()
    {
        const auto results = search("LHR", { aircraftRecord({ "ABCDEF", "LHR1", QString(), QString(), "LHR-JFK" }) });
        QCOMPARE(results.size(), std::size_t(2));
        QCOMPARE(results[0].matchedString, QStringLiteral("LHR-JFK"));
        QCOMPARE(results[1].matchedString, QStringLiteral("LHR1"));
        QCOMPARE(results[0].title, results[1].title);
    }

    void airportsMatchByNameAndCodes()
    {
        const auto results = search("zur", {}, { airportRecord("Zürich", "ZRH", "LSZH", "Zurich", "Switzerland") });
        QCOMPARE(results.size(), std::size_t(1));
        QCOMPARE(results[0].matchedString, QStringLiteral("Zürich"));
        QCOMPARE(results[0].relevancy, qint64(3));
        QCOMPARE(results[0].title, QStringLiteral("Zürich (ZRH/LSZH)"));
        QCOMPARE(results[0].description, QStringLiteral("Zurich, Switzerland"));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("fltno");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("title");
        QTest::newRow("all three") << "BA123"
                                   << "BAW123"
                                   << "G-ABCD"
                                   << "BA123 (BAW123 / G-ABCD)";
        QTest::newRow("placeholder registration") << "BA123" << QString() << "zNO-REG"
                                                  << "BA123";
        QTest::newRow("registration as base") << QString() << "N123AB"
                                              << "N123AB"
                                              << "N123AB (N123AB / N123AB)";
        QTest::newRow("callsign alone") << QString() << "BAW123"
                                        << "z.NO-REG"
                                        << "";
        QTest::newRow("empty flight number") << "" << QString() << "G-ABCD"
                                             << "G-ABCD (G-ABCD)";
    }
    void rowTexts()
    {
        QFETCH(QString, fltno);
        QFETCH(QString, callsign);
        QFETCH(QString, reg);
        QFETCH(QString, title);
        QCOMPARE(
            LiveSearchMatcher::aircraftTitle(aircraftRecord({ "ABCDEF", fltno, callsign, reg, QString() })), title);
    }

    void airportRowTexts()
    {
        QCOMPARE(LiveSearchMatcher::airportTitle(airportRecord("Heathrow", QString(), "EGLL")),
            QStringLiteral("Heathrow (EGLL)"));
        QCOMPARE(LiveSearchMatcher::airportTitle(airportRecord(QString(), "LHR", QString())), QStringLiteral("LHR"));
        QCOMPARE(LiveSearchMatcher::airportDescription(
                     airportRecord("Heathrow", "LHR", "EGLL", QString(), "United Kingdom")),
            QStringLiteral("United Kingdom"));
        QCOMPARE(LiveSearchMatcher::airportDescription(airportRecord("Heathrow", "LHR", "EGLL")),
            QStringLiteral("Location unknown"));
    }

    void noMarkersGiveAnEmptyList() { QVERIFY(search("BA", {}, {}).empty()); }

    // The matcher runs off the main thread while the live model rewrites the markers in place:
    // it reads the copies the snapshot took under the collection's guard, never the markers.
    void snapshotKeepsTheTextsOfItsInstant()
    {
        auto plane = makePlane({ "4CA1F2", "EI123", "EIN123", "EI-ABC", "DUB-LHR" });
        auto batch = std::make_shared<TARNMarkerBatch>();
        batch->add.push_back(plane);
        applyBatch(batch);

        const SearchSnapshot taken = SearchSnapshot::take();
        QCOMPARE(taken.aircraft->size(), std::size_t(1));
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { plane->setFltno(QStringLiteral("ZZ999")); });

        const auto results = LiveSearchMatcher::performLiveSearch("EI12", 4, taken);
        QCOMPARE(results.size(), std::size_t(1));
        QCOMPARE(results[0].matchedString, QStringLiteral("EI123"));
        QCOMPARE((*results[0].aircraft())->plane, plane);
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
    }

    // The aircraft the filters hide are not searched, but the snapshot names them, so that the
    // search can tell a hidden flight from one not flying; without a filter none is hidden.
    void snapshotSetsTheAircraftTheFiltersHideApart()
    {
        TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
        auto shown = makePlane({ "4CA1F2", "EI123", "EIN123", "EI-ABC", "DUB-LHR" });
        auto hidden = makePlane({ "400ABC", "BA12", "BAW12", "G-ABCD", "LHR-JFK" });
        auto batch = std::make_shared<TARNMarkerBatch>();
        batch->add = { shown, hidden };
        markers.setFilterPredicate(std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation& marker) {
            return static_cast<const TARNPlane&>(marker).fltno() == QLatin1String("EI123");
        }));
        applyBatch(batch);

        SearchSnapshot taken = SearchSnapshot::take();
        QCOMPARE(taken.aircraft->size(), std::size_t(1));
        QCOMPARE(taken.aircraft->front().plane, shown);
        QCOMPARE(taken.hiddenAircraft->size(), std::size_t(1));
        QCOMPARE(taken.hiddenAircraft->front().fltno, QStringLiteral("BA12"));
        QCOMPARE(taken.hiddenAircraft->front().callsign, QStringLiteral("BAW12"));
        QCOMPARE(taken.hiddenAircraft->front().adshex, QStringLiteral("400ABC"));
        QVERIFY(LiveSearchMatcher::performLiveSearch("BA12", 4, taken).empty());

        markers.setFilterPredicate(nullptr);
        applyBatch(nullptr);
        taken = SearchSnapshot::take();
        QCOMPARE(taken.aircraft->size(), std::size_t(2));
        QVERIFY(taken.hiddenAircraft->empty());
        markers.removeAllObjects();
    }
};

QTEST_GUILESS_MAIN(TestLiveSearchMatching)
#include "tst_livesearchmatching.moc"
