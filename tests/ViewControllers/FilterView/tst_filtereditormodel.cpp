// The filter editor's model: a new filter, a stored one loaded, the changes of its pickers,
// the texts of its rows and what a save writes (and in which order).

#include "FilterTestSupport.h"

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <ViewControllers/FilterView/FilterEditorModel.h>

#include <QTest>

#include <algorithm>

using namespace filtertest;

namespace {

QStringList texts(const FilterEditorModel& model, FilterSections section)
{
    QStringList list;
    for (const FilterValue& entry : model.section(section).filters)
        list << FilterEditorModel::entryText(entry);
    return list;
}

} // namespace

class tst_FilterEditorModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<TARNCoreDataManager>(m_dir->path());
    }

    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
    }

    void newFilterCoversWholeScalesAndEverySource()
    {
        FilterEditorModel model;
        QCOMPARE(model.sections().size(), 5u);
        QCOMPARE(model.section(FilterSections::airlines).name, QStringLiteral("Airlines / Flights"));
        QCOMPARE(model.range(0).min, 0.0);
        QCOMPARE(model.range(1).max, 1.0);
        QCOMPARE(model.sourceMask(), 0);
        for (auto section :
            { FilterSections::airlines, FilterSections::aircraft, FilterSections::airports, FilterSections::squawks })
            QVERIFY(model.section(section).filters.empty());
        QVERIFY(!model.filterName());
    }

    void storedFilterLoadsIntoItsSections()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        QVariantMap outbound = term(2, QStringLiteral("LHR"));
        outbound.insert(QStringLiteral("filterAirportType"), 1);
        outbound.insert(QStringLiteral("filterPrettyString"), QStringLiteral("Heathrow"));
        QVariantMap odd = term(2, QStringLiteral("DUB"));
        odd.insert(QStringLiteral("filterAirportType"), 5);
        QVariantMap airline = term(0, QStringLiteral("BAW"));
        airline.insert(QStringLiteral("filterPrettyString"), QStringLiteral("British Airways"));
        auto filter = addFilter(context, QStringLiteral("Heavies"), false,
            { range(4, 0.1, 0.4), outbound, odd, airline, term(3, QStringLiteral("7700")),
                { { QStringLiteral("filterDetailType"), 7 }, { QStringLiteral("filterDetail"), "X" } },
                { { QStringLiteral("filterDetailType"), 0 } },
                { { QStringLiteral("filterDetailType"), 6 }, { QStringLiteral("filterSource"), 0x50 } } });
        FilterEditorModel model;
        model.loadFilter(*filter);
        QCOMPARE(model.filterName(), std::optional<QString>(QStringLiteral("Heavies")));
        QVERIFY(qAbs(model.range(0).min - 0.1) < 1e-6 && qAbs(model.range(0).max - 0.4) < 1e-6);
        QCOMPARE(model.range(1).min, 0.0);
        QCOMPARE(model.range(1).max, 1.0);
        QCOMPARE(model.sourceMask(), 0x50);
        QCOMPARE(texts(model, FilterSections::airlines), QStringList { "British Airways" });
        QCOMPARE(texts(model, FilterSections::squawks), QStringList { "7700" });
        QCOMPARE(texts(model, FilterSections::airports).size(), 2);
        for (const FilterValue& entry : model.section(FilterSections::airports).filters) {
            const auto& airport = std::get<AirportFilterValue>(entry);
            QCOMPARE(airport.type,
                airport.value == QStringLiteral("LHR") ? AirportFilterType::outbound : AirportFilterType::both);
        }
        QVERIFY(model.section(FilterSections::aircraft).filters.empty());

        auto unnamed = addFilter(context, QString(), true, {});
        FilterEditorModel other;
        other.loadFilter(*unnamed);
        QVERIFY(!other.filterName());
    }

    void pickersChangeOnlyTheirEntry()
    {
        FilterEditorModel model;
        model.setRange(0, 0.2, 0.4);
        QCOMPARE(model.range(0).min, 0.2);
        QCOMPARE(model.range(1).min, 0.0);
        model.setSourceMask(0x50);
        QCOMPARE(std::get<StandardFilterValue>(model.section(FilterSections::general).filters[2]).value, QVariant(80));
        model.addAirport(QStringLiteral("LHR"), QStringLiteral("Heathrow"));
        model.addAirport(QStringLiteral("LHR"), QStringLiteral("Heathrow"));
        QVERIFY(model.setAirportType(1, 1));
        QVERIFY(!model.setAirportType(0, 3));
        QVERIFY(!model.setAirportType(0, -1));
        QVERIFY(!model.setAirportType(2, 0));
        const auto& airports = model.section(FilterSections::airports).filters;
        QCOMPARE(std::get<AirportFilterValue>(airports[0]).type, AirportFilterType::both);
        QCOMPARE(std::get<AirportFilterValue>(airports[1]).type, AirportFilterType::outbound);
        QCOMPARE(std::get<AirportFilterValue>(airports[1]).prettyValue, QVariant(QStringLiteral("Heathrow")));
        model.addSearchTerm(QStringLiteral("B744"), QStringLiteral("Boeing 747-400"), FilterSearchType::aircraft);
        QCOMPARE(texts(model, FilterSections::aircraft), QStringList { "Boeing 747-400" });
        QVERIFY(model.removeEntry(FilterSections::aircraft, 0));
        QVERIFY(!model.removeEntry(FilterSections::general, 0));
        QCOMPARE(model.section(FilterSections::general).filters.size(), 3u);
    }

    void squawkIsTrimmedAndBlankAddsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("squawks");
        QTest::newRow("spaces around") << QStringLiteral("  7700\t") << QStringList { "7700" };
        QTest::newRow("only spaces") << QStringLiteral(" \t ") << QStringList {};
        QTest::newRow("letters as typed") << QStringLiteral("ab12") << QStringList { "ab12" };
    }

    void squawkIsTrimmedAndBlankAddsNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, squawks);
        FilterEditorModel model;
        QCOMPARE(model.addSquawk(typed), !squawks.isEmpty());
        QCOMPARE(texts(model, FilterSections::squawks), squawks);
    }

    void sourceSummaryNamesTheAdmittedSources_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none excluded") << 0 << "All sources";
        QTest::newRow("0x20 plays no part") << 0x20 << "All sources";
        QTest::newRow("ADS-B excluded") << 0x01 << "FAA, MLAT, FLARM, Estimated";
        QTest::newRow("one estimated bit drops it") << 0x10 << "ADSB, FAA, MLAT, FLARM";
        QTest::newRow("all but half of estimated") << 0x4F << "No sources";
        QTest::newRow("all") << 0x5F << "No sources";
    }

    void sourceSummaryNamesTheAdmittedSources()
    {
        QFETCH(int, mask);
        QFETCH(QString, summary);
        QCOMPARE(FilterEditorModel::sourceSummary(mask), summary);
    }

    void rangeTextIsInTheUsersUnits_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("text");
        QTest::newRow("feet") << 0 << 0 << 0.25 << 0.5 << "15000 to 30000ft";
        QTest::newRow("metres") << 0 << 1 << 0.25 << 0.5 << "4572 to 9144m";
        QTest::newRow("knots") << 1 << 0 << 0.0 << 1.0 << "0 to 700kts";
        QTest::newRow("km/h") << 1 << 2 << 0.0 << 1.0 << "0 to 1296km/h";
        QTest::newRow("mph") << 1 << 1 << 0.0 << 1.0 << "0 to 805mph";
    }

    void rangeTextIsInTheUsersUnits()
    {
        QFETCH(int, row);
        QFETCH(int, unit);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QString, text);
        TARNSettingsManager::sharedInstance().setValueForSetting(
            unit, row == 0 ? QStringLiteral("kAltitudeUnit") : QStringLiteral("kSpeedUnit"));
        FilterEditorModel model;
        model.setRange(row, min, max);
        QCOMPARE(model.rangeText(row), text);
    }

    void savedFilterHoldsOneDetailPerConditionInOrder()
    {
        FilterEditorModel model;
        model.setRange(0, 0.25, 0.5);
        model.setSourceMask(3);
        model.addAirport(QStringLiteral("LHR"), QStringLiteral("Heathrow"));
        model.addAirport(QStringLiteral("DUB"), QVariant());
        QVERIFY(model.setAirportType(0, 0));
        model.addSearchTerm(QStringLiteral("BAW"), QStringLiteral("British Airways"), FilterSearchType::airlines);
        model.addSearchTerm(QStringLiteral("A3"), QVariant(), FilterSearchType::aircraft);
        QVERIFY(model.addSquawk(QStringLiteral("7700")));
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto filter = model.insertFilter(context, QStringLiteral("Mixed"));
        QVERIFY(!m_store->saveContext());

        auto details = filter->childFilter();
        std::sort(details.begin(), details.end(),
            [](const auto& a, const auto& b) { return a->objectID().primaryKey < b->objectID().primaryKey; });
        QStringList written;
        for (const auto& detail : details) {
            QString line = QString::number(detail->filterDetailType().toInt());
            for (const char* key : { "filterDetail", "filterPrettyString", "filterAirportType", "filterLowerLimit",
                     "filterUpperLimit", "filterSource", "filterTitle" }) {
                const QVariant value = detail->valueForKey(QString::fromLatin1(key));
                if (value.isValid())
                    line += QLatin1Char(' ') + QString::fromLatin1(key) + QLatin1Char('=') + value.toString();
            }
            written << line;
        }
        QCOMPARE(written,
            (QStringList { "4 filterLowerLimit=0.25 filterUpperLimit=0.5", "5 filterLowerLimit=0 filterUpperLimit=1",
                "6 filterSource=3", "2 filterDetail=LHR filterPrettyString=Heathrow filterAirportType=0",
                "2 filterDetail=DUB filterAirportType=2", "0 filterDetail=BAW filterPrettyString=British Airways",
                "1 filterDetail=A3", "3 filterDetail=7700" }));
        QCOMPARE(filter->filterActive(), QVariant(true));
        QVERIFY(!filter->sortOrder().isValid());
        QCOMPARE(filter->filterName(), QStringLiteral("Mixed"));
        QCOMPARE(m_store->managedObjectContext()->countForFetchRequest({ QStringLiteral("TARNFilterDetail") }), 8);
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TARNCoreDataManager> m_store;
};

QTEST_MAIN(tst_FilterEditorModel)
#include "tst_filtereditormodel.moc"
