#include <Platform/Foundation/UserDefaults.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailSectionTable.h>

#include <QTemporaryDir>
#include <QTest>

// The section table of the aircraft detail: which sections show in each state, what each
// holds, the expansion rows and their stored choice, the insets and the item sizes.
class TestPlaneDetailSections : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // A defaults file holding the three expansion flags.
    QString defaults(bool live, bool aircraft, bool flight)
    {
        const QString path = m_folder.filePath(QStringLiteral("defaults.json"));
        sv::UserDefaults store(path);
        store.setBool(live, PlaneDetailSectionTable::kShowExtendedLiveDataKey);
        store.setBool(aircraft, PlaneDetailSectionTable::kShowExtendedAircraftDataKey);
        store.setBool(flight, PlaneDetailSectionTable::kShowExtendedFlightDataKey);
        store.synchronize();
        return path;
    }

    static QString sectionsText(const PlaneDetailSectionTable& table)
    {
        static const char* const names[]
            = { "header", "overview", "live", "liveX", "aircraft", "aircraftX", "flight", "flightX" };
        QStringList parts;
        for (int i = 0; i < table.numberOfSections(); ++i)
            parts << QStringLiteral("%1:%2")
                         .arg(QLatin1String(names[int(*table.sectionAt(i))]))
                         .arg(table.numberOfItems(i));
        return parts.join(' ');
    }

private slots:
    void visibleSectionsFollowTheExpansionFlags_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("aircraft");
        QTest::addColumn<bool>("flight");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<QString>("sections");
        QTest::newRow("all closed") << false << false << false << false
                                    << "header:1 overview:1 live:3 aircraft:4 flight:3";
        QTest::newRow("all open") << true << true << true << false
                                  << "header:1 overview:1 live:3 liveX:5 aircraft:4 aircraftX:3 flight:3 flightX:5";
        QTest::newRow("aircraft open") << false << true << false << false
                                       << "header:1 overview:1 live:3 aircraft:4 aircraftX:3 flight:3";
        QTest::newRow("graph shown") << true << false << false << true
                                     << "header:1 overview:1 live:4 liveX:5 aircraft:4 flight:3";
    }

    void visibleSectionsFollowTheExpansionFlags()
    {
        QFETCH(bool, live);
        QFETCH(bool, aircraft);
        QFETCH(bool, flight);
        QFETCH(bool, graph);
        QFETCH(QString, sections);
        sv::UserDefaults store(defaults(live, aircraft, flight));
        PlaneDetailSectionTable table(store);
        QCOMPARE(table.numberOfSections(), 0);
        table.updateVisibleSections();
        table.setShowingGraph(graph);
        QCOMPARE(sectionsText(table), sections);
    }

    void itemsAreServedByTheirCells_data()
    {
        QTest::addColumn<bool>("graph");
        QTest::addColumn<QString>("cells");
        QTest::newRow("graph hidden") << false
                                      << "HeaderCell | OverviewCell | ThreeColumnCell GraphDataCell ExpansionCell | "
                                         "AircraftImageCell TwoColumnCell ThreeColumnCell ExpansionCell | "
                                         "FlightHeaderCell DaysOfOperationCell ExpansionCell";
        QTest::newRow("graph shown")
            << true
            << "HeaderCell | OverviewCell | ThreeColumnCell GraphDataCell GraphCell ExpansionCell | "
               "AircraftImageCell TwoColumnCell ThreeColumnCell ExpansionCell | "
               "FlightHeaderCell DaysOfOperationCell ExpansionCell";
    }

    void itemsAreServedByTheirCells()
    {
        QFETCH(bool, graph);
        QFETCH(QString, cells);
        sv::UserDefaults store(defaults(false, false, false));
        PlaneDetailSectionTable table(store);
        table.updateVisibleSections();
        table.setShowingGraph(graph);
        QStringList sections;
        for (int s = 0; s < table.numberOfSections(); ++s) {
            QStringList items;
            for (int i = 0; i < table.numberOfItems(s); ++i)
                items << reuseIdentifier(table.cellKind(s, i));
            sections << items.join(' ');
        }
        QCOMPARE(sections.join(QStringLiteral(" | ")), cells);
    }

    void extendedSectionsHoldTheirCells()
    {
        sv::UserDefaults store(defaults(true, true, true));
        PlaneDetailSectionTable table(store);
        table.updateVisibleSections();
        const auto row = [&](DetailSections kind) {
            QStringList items;
            const int s = *table.indexOfSection(kind);
            for (int i = 0; i < table.numberOfItems(s); ++i)
                items << reuseIdentifier(table.cellKind(s, i));
            return items.join(' ');
        };
        QCOMPARE(row(DetailSections::liveExtended),
            QStringLiteral("ThreeColumnCell ThreeColumnCell ThreeColumnCell ThreeColumnCell ThreeColumnCell"));
        QCOMPARE(
            row(DetailSections::aircraftExtended), QStringLiteral("ThreeColumnCell ThreeColumnCell SingleColumnCell"));
        QCOMPARE(row(DetailSections::flightExtended),
            QStringLiteral("ThreeColumnCell SingleColumnCell SingleColumnCell SingleColumnCell SingleColumnCell"));
    }

    void insetsJoinAnOpenSectionToItsExtension()
    {
        sv::UserDefaults store(defaults(true, false, false));
        PlaneDetailSectionTable table(store);
        table.updateVisibleSections();
        QStringList bottoms;
        for (int s = 0; s < table.numberOfSections(); ++s)
            bottoms << QString::number(table.insets(s).bottom());
        QCOMPARE(bottoms.join(' '), QStringLiteral("0 0 0 15 8 8"));
    }

    void expansionRowTogglesItsSectionAndRemembersIt_data()
    {
        QTest::addColumn<bool>("liveOpen");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("extendedSection");
        QTest::newRow("aircraft below an open live section")
            << true << false << 4 << 3 << true << "TARNShowExtendedAircraftData" << true << 5;
        QTest::newRow("closing the open live section")
            << true << false << 2 << 2 << true << "TARNShowExtendedLiveData" << false << 3;
        QTest::newRow("live row 0 is no expansion row") << false << false << 2 << 0 << false << "" << false << 0;
        QTest::newRow("live row 1 is no expansion row") << false << false << 2 << 1 << false << "" << false << 0;
        QTest::newRow("with the graph the expansion row is item 3")
            << false << true << 2 << 3 << true << "TARNShowExtendedLiveData" << true << 3;
        QTest::newRow("the graph row is no expansion row") << false << true << 2 << 2 << false << "" << false << 0;
        QTest::newRow("the header") << false << false << 0 << 0 << false << "" << false << 0;
        QTest::newRow("flight") << false << false << 4 << 2 << true << "TARNShowExtendedFlightData" << true << 5;
    }

    void expansionRowTogglesItsSectionAndRemembersIt()
    {
        QFETCH(bool, liveOpen);
        QFETCH(bool, graph);
        QFETCH(int, section);
        QFETCH(int, item);
        QFETCH(bool, toggles);
        QFETCH(QString, key);
        QFETCH(bool, expanded);
        QFETCH(int, extendedSection);
        sv::UserDefaults store(defaults(liveOpen, false, false));
        PlaneDetailSectionTable table(store);
        table.updateVisibleSections();
        table.setShowingGraph(graph);
        const int before = table.numberOfSections();
        const auto change = table.toggleExpansionAt(section, item);
        QCOMPARE(change.has_value(), toggles);
        if (!toggles) {
            QCOMPARE(table.numberOfSections(), before);
            return;
        }
        QCOMPARE(change->expanded, expanded);
        QCOMPARE(change->extendedSection, extendedSection);
        QCOMPARE(table.numberOfSections(), before + (expanded ? 1 : -1));
        QCOMPARE(store.boolForKey(key), expanded);
        // A detail made later starts with the stored choice.
        sv::UserDefaults reread(store.filePath());
        PlaneDetailSectionTable later(reread);
        later.updateVisibleSections();
        QCOMPARE(later.numberOfSections(), table.numberOfSections());
    }

    void itemSizesByKindAndState_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("item");
        QTest::addColumn<QSizeF>("list");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<double>("measured");
        QTest::addColumn<QSizeF>("size");
        const QSizeF phone(320, 568);
        QTest::newRow("header upright") << int(DetailSections::header) << 0 << phone << false << false << 0.0
                                        << QSizeF(320, 131.2);
        QTest::newRow("header turned") << int(DetailSections::header) << 0 << QSizeF(568, 320) << false << false << 0.0
                                       << QSizeF(568, 131.2);
        QTest::newRow("overview with status")
            << int(DetailSections::overview) << 0 << phone << true << false << 0.0 << QSizeF(320, 219);
        QTest::newRow("overview without status")
            << int(DetailSections::overview) << 0 << phone << false << false << 0.0 << QSizeF(320, 83);
        QTest::newRow("graph row") << int(DetailSections::live) << 2 << phone << false << true << 0.0
                                   << QSizeF(320, 200);
        QTest::newRow("expansion row with the graph hidden")
            << int(DetailSections::live) << 2 << phone << false << false << 0.0 << QSizeF(320, 58);
        QTest::newRow("live data row with the graph")
            << int(DetailSections::live) << 1 << phone << false << true << 0.0 << QSizeF(320, 58);
        QTest::newRow("aircraft picture")
            << int(DetailSections::aircraft) << 0 << phone << false << false << 0.0 << QSizeF(320, 142);
        QTest::newRow("days of operation")
            << int(DetailSections::flight) << 1 << phone << false << false << 0.0 << QSizeF(320, 80);
        QTest::newRow("live extended") << int(DetailSections::liveExtended) << 4 << phone << false << false << 500.0
                                       << QSizeF(320, 58);
        QTest::newRow("aircraft extended engines")
            << int(DetailSections::aircraftExtended) << 2 << phone << false << false << 500.0 << QSizeF(320, 58);
        QTest::newRow("flight extended three columns")
            << int(DetailSections::flightExtended) << 0 << phone << false << false << 500.0 << QSizeF(320, 58);
        QTest::newRow("flight extended tall text")
            << int(DetailSections::flightExtended) << 2 << phone << false << false << 91.5 << QSizeF(320, 91.5);
        QTest::newRow("flight extended short text")
            << int(DetailSections::flightExtended) << 4 << phone << false << false << 40.0 << QSizeF(320, 58);
    }

    void itemSizesByKindAndState()
    {
        QFETCH(int, kind);
        QFETCH(int, item);
        QFETCH(QSizeF, list);
        QFETCH(bool, status);
        QFETCH(bool, graph);
        QFETCH(double, measured);
        QFETCH(QSizeF, size);
        int measuredItem = -1;
        double measuredWidth = 0;
        PlaneDetailItemSizes::Inputs inputs { list, status, graph, [&](int row, double width) {
                                                 measuredItem = row;
                                                 measuredWidth = width;
                                                 return measured;
                                             } };
        const QSizeF result = PlaneDetailItemSizes::sizeForItem(DetailSections(kind), item, inputs);
        QVERIFY2(qFuzzyCompare(result.width(), size.width()) && qFuzzyCompare(result.height(), size.height()),
            qPrintable(QStringLiteral("%1 x %2").arg(result.width()).arg(result.height())));
        if (measuredItem >= 0) {
            QCOMPARE(measuredItem, item);
            QCOMPARE(measuredWidth, list.width());
        }
    }
};

QTEST_GUILESS_MAIN(TestPlaneDetailSections)
#include "tst_planedetailsections.moc"
