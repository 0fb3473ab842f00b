/*
 * Hand-made rows go through SearchResultSet, SearchResult and PlaceResults directly, with no
 * server, window or running search involved. The ordering cases fill the set source by source and
 * read the merged list back through matchedOf(), which reduces rows to their matched texts so that
 * a failed comparison prints something readable. The styling and place cases compare exact
 * character positions and strings, so changing a format or a sort rule shows up here first.
 */
#include <ViewControllers/SearchView/PlaceResults.h>
#include <ViewControllers/SearchView/SearchResult.h>

#include <QTest>

// The result model: the merged order of the three sources, the header text, which parts of a
// row's texts are highlighted, and the rows made from places.
class TestSearchResults : public QObject {
    Q_OBJECT

    static SearchResult result(const QString& matched, qint64 relevancy, const QString& title = QStringLiteral("T"),
        const QStringList& searchStrings = {})
    {
        return SearchResult(std::monostate(), title, QString(), matched, searchStrings, relevancy);
    }

    static QStringList matchedOf(const std::vector<SearchResult>& results)
    {
        QStringList matched;
        for (const SearchResult& r : results)
            matched << r.matchedString;
        return matched;
    }

private slots:
    void itemsAreOrderedByRelevancyThenMatchedText_data()
    {
        QTest::addColumn<QList<int>>("relevancies");
        QTest::addColumn<QStringList>("matched");
        QTest::addColumn<QStringList>("expected");
        // A smaller relevancy comes first: b has -1, c has 0 and a has 2, which gives b, c, a.
        QTest::newRow("relevancy") << QList<int> { 2, -1, 0 } << QStringList { "a", "b", "c" }
                                   << QStringList { "b", "c", "a" };
        // With equal relevancy the texts decide. Both start with BA, and at the third character
        // the digit 1 sorts before the letter W.
        QTest::newRow("prefix first") << QList<int> { 0, 0 } << QStringList { "BAW12", "BA12" }
                                      << QStringList { "BA12", "BAW12" };
        QTest::newRow("capitals first") << QList<int> { 0, 0 } << QStringList { "baw", "BAW" }
                                        << QStringList { "BAW", "baw" };
        // The middle text spells its ü as u plus a combining mark. Compared unit by unit that u
        // would sort before the z of Zz; the expected order puts it last, where the single
        // character ü belongs.
        QTest::newRow("composed equals decomposed order")
            << QList<int> { 0, 0, 0 } << QStringList { "Zz", QString::fromUtf8("Zu\xcc\x88rich"), "Za" }
            << QStringList { "Za", "Zz", QString::fromUtf8("Zu\xcc\x88rich") };
    }
    void itemsAreOrderedByRelevancyThenMatchedText()
    {
        QFETCH(QList<int>, relevancies);
        QFETCH(QStringList, matched);
        QFETCH(QStringList, expected);
        SearchResultSet set(QStringLiteral("ba"));
        std::vector<SearchResult> live;
        std::vector<SearchResult> historic;
        // Rows alternate between two sources, even indexes live and odd ones historic, so the
        // expected order can come only from the merge and not from the order within one list.
        for (int i = 0; i < relevancies.size(); ++i)
            (i % 2 ? historic : live).push_back(result(matched.at(i), relevancies.at(i)));
        set.setLiveResults(live);
        set.setHistoricResults(historic);
        QCOMPARE(matchedOf(set.items()), expected);
    }

    void changingAListResortsTheItems()
    {
        SearchResultSet set(QStringLiteral("ba"));
        set.setLiveResults(std::vector<SearchResult> { result("b", 1) });
        // Reading items() here, before the second list arrives, makes sure that an order worked
        // out once is not kept after a source changes.
        QCOMPARE(set.items().size(), std::size_t(1));
        set.setGeocodeResults(std::vector<SearchResult> { result("a", 0) });
        QCOMPARE(matchedOf(set.items()), (QStringList { "a", "b" }));
        QVERIFY(!set.isComplete());
        // An empty list counts as an answer. The set is complete once the three sources have been
        // set, whether or not they hold rows.
        set.setHistoricResults(std::vector<SearchResult>());
        QVERIFY(set.isComplete());
    }

    void headerCountsEveryList()
    {
        SearchResultSet set(QStringLiteral("LHR"));
        QCOMPARE(set.headerTitle(), QStringLiteral("0 results for \"LHR\""));
        set.setLiveResults(std::vector<SearchResult> { result("x", 0) });
        QCOMPARE(set.headerTitle(), QStringLiteral("1 result for \"LHR\""));
        set.setGeocodeResults(std::vector<SearchResult> { result("y", 0) });
        QCOMPARE(set.headerTitle(), QStringLiteral("2 results for \"LHR\""));
    }

    void titleStylingHighlightsFirstOccurrencesAndLightensTheBracket()
    {
        const SearchResult alpha = result("x", 0, QStringLiteral("Alpha (Beta)"), { "pha" });
        SearchTextStyling styling = alpha.titleStyling();
        // A range is a start and a length: "pha" begins at index 2 and is 3 long. The opening
        // bracket stands at index 6.
        QCOMPARE(styling.highlights, (std::vector<TextRange> { { 2, 3 } }));
        QCOMPARE(styling.lightFrom, std::optional<int>(6));

        const SearchResult plain = result("x", 0, QStringLiteral("Alpha (Beta)"), {});
        QVERIFY(plain.titleStyling().highlights.empty());
        // The same title has its bracket left alone when there are no search strings.
        QVERIFY(!plain.titleStyling().lightFrom);

        const SearchResult twice = result("x", 0, QStringLiteral("Alpha Alpha"), { "a" });
        // The lower-case "a" matches the capital at index 0, and the later occurrences get no
        // highlight.
        QCOMPARE(twice.titleStyling().highlights, (std::vector<TextRange> { { 0, 1 } }));

        SearchResult described = result("x", 0, QStringLiteral("Title"), { "lon" });
        described.description = QStringLiteral("London, United Kingdom");
        QVERIFY(described.titleStyling().highlights.empty());
        QCOMPARE(described.descriptionStyling().highlights, (std::vector<TextRange> { { 0, 3 } }));
    }

    void placeRows()
    {
        sv::Placemark london;
        london.locality = QStringLiteral("London");
        london.country = QStringLiteral("United Kingdom");
        london.location = sv::Coordinate2D { 10, 20 };
        sv::Placemark section;
        section.subLocality = QStringLiteral("Soho");
        sv::Placemark countryOnly;
        countryOnly.country = QStringLiteral("France");
        const auto rows = PlaceResults::placeResults({ london, section, countryOnly }, QStringLiteral("London"), 6);
        // Three places give two rows, because the one with nothing but a country is left out.
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].title, QStringLiteral("London (United Kingdom)"));
        QCOMPARE(rows[0].description, QStringLiteral("10.0, 20.0"));
        // The title has 23 characters and 6 is the number passed to placeResults, so the relevancy
        // is 17.
        QCOMPARE(rows[0].relevancy, qint64(23 - 6));
        QCOMPARE(rows[1].title, QStringLiteral("Soho"));
        QCOMPARE(rows[1].description, QStringLiteral("Location unknown"));
        QCOMPARE(PlaceResults::coordinateNumber(51.5085), QStringLiteral("51.5085"));
        QCOMPARE(PlaceResults::coordinateNumber(-0.1257), QStringLiteral("-0.1257"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found.
QTEST_GUILESS_MAIN(TestSearchResults)
#include "tst_searchresults.moc"
