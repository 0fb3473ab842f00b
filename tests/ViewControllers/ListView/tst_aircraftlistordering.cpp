/*
 * Checks the pure logic behind an aircraft list: sorting, the distance filter, lettered sections,
 * row texts and header titles. Each test builds AircraftListEntry values by hand, passes them to a
 * function of AircraftListModel and compares the outcome, mostly as a list of adshex values. No
 * window, map or network traffic is involved. The only settings touched are the application's root
 * folder and the service URL used to build logo addresses.
 */
#include <DataManagers/AirportManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/LocalizedIndexedCollation.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/SphericalGeometry.h>
#include <ViewControllers/ListView/AircraftListModel.h>

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

// The aircraft list's orderings, nearby rule, sections and texts, on copies of the aircraft.
class TestAircraftListOrdering : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // Fields not passed here keep their defaults, so a test that needs a callsign, type, airline
    // or position sets it afterwards.
    static AircraftListEntry entry(const QString& adshex, const QString& reg, const QString& fltno = {},
        double speed = 0, const QString& squawk = {})
    {
        AircraftListEntry e;
        e.adshex = adshex;
        e.reg = reg;
        e.fltno = fltno;
        e.speed = speed;
        e.squawk = squawk;
        return e;
    }

    // Reduces a list to its identifiers, so one comparison shows order and membership and a
    // failure stays readable.
    static QStringList hexes(const std::vector<AircraftListEntry>& list)
    {
        QStringList result;
        for (const auto& e : list)
            result << e.adshex;
        return result;
    }

private slots:
    // Points the application's paths at a temporary folder, which is removed with the test object,
    // so a run does not touch the user's own files.
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void defaultOrderIsByRegistrationMissingFirst()
    {
        std::vector<AircraftListEntry> list { entry("A", "G-B"), entry("B", QString()), entry("C", "G-A"),
            entry("D", "9H-A"), entry("E", "g-a") };
        // Without a key the direction has no effect: descending is passed, yet the result runs
        // upwards. Letter case counts, so after the missing registration come 9H-A, G-A, G-B and
        // g-a, in character code order.
        AircraftListModel::sortAircraft(list, std::nullopt, AircraftListSortDirection::descending);
        QCOMPARE(hexes(list), (QStringList { "B", "D", "C", "A", "E" }));
    }

    void sortKeysInEitherDirection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("speed ascending") << "speed" << 0 << QStringList { "B", "A", "C", "N" };
        QTest::newRow("speed descending") << "speed" << 1 << QStringList { "C", "A", "B", "N" };
        QTest::newRow("squawk ascending, missing last") << "squawk" << 0 << QStringList { "C", "A", "B", "N" };
        QTest::newRow("squawk descending, missing last") << "squawk" << 1 << QStringList { "B", "A", "C", "N" };
    }
    void sortKeysInEitherDirection()
    {
        QFETCH(QString, key);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);
        // N lacks both speed and squawk but has the lowest registration. It must still come last
        // in both directions, so reversing the order may not simply reverse the whole list.
        std::vector<AircraftListEntry> list { entry("A", "R1", {}, 300, "2000"), entry("B", "R2", {}, 100, "7700"),
            entry("C", "R3", {}, 450, "1200"),
            entry("N", "R0", {}, std::numeric_limits<double>::quiet_NaN(), QString()) };
        AircraftListModel::sortAircraft(list, key, AircraftListSortDirection(direction));
        QCOMPARE(hexes(list), expected);
    }

    // Numbers that are not numbers and missing values once made the comparator inconsistent;
    // the order must not depend on where the sort starts.
    void orderIsTotalWhateverTheInputOrder()
    {
        std::vector<AircraftListEntry> base;
        // The fixed seed gives the same entries on each run, so a failure can be repeated.
        std::mt19937 random(7);
        for (int i = 0; i < 500; ++i) {
            const double speed = i % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : double(random() % 50);
            // The identifier is the index as six hex digits, for example 0000ff for 255, and is
            // unique. Every fifth entry lacks a registration and every third a squawk. Entries 0,
            // 105, 210, 315 and 420 also have NaN as speed, so they differ only in their
            // identifier and the sort must use it to break the tie.
            base.push_back(entry(QStringLiteral("%1").arg(i, 6, 16, QLatin1Char('0')),
                i % 5 ? QStringLiteral("R%1").arg(random() % 20) : QString(), {}, speed,
                i % 3 ? QStringLiteral("%1").arg(random() % 9) : QString()));
        }
        for (const char* key : { "speed", "squawk", "reg" }) {
            std::vector<AircraftListEntry> first = base;
            std::vector<AircraftListEntry> second = base;
            std::shuffle(second.begin(), second.end(), random);
            AircraftListModel::sortAircraft(first, QString::fromLatin1(key), AircraftListSortDirection::descending);
            AircraftListModel::sortAircraft(second, QString::fromLatin1(key), AircraftListSortDirection::descending);
            // Equal results from two input orders show that ties are not settled by position in
            // the input.
            QCOMPARE(hexes(first), hexes(second));
        }
    }

    void nearbyKeepsTheRangeInclusive()
    {
        const sv::Coordinate2D here { 51.0, 0.0 };
        const double range = 10000;
        AircraftListEntry atRange = entry("EDGE", "R1");
        // Lies 0.01 inside the limit, which leaves room for rounding in the geometry, while FAR is
        // 1 beyond it.
        atRange.position = sv::geometryOffset(here, range - 0.01, 90);
        AircraftListEntry beyond = entry("FAR", "R2");
        beyond.position = sv::geometryOffset(here, range + 1, 90);
        AircraftListEntry close = entry("NEAR", "R3");
        close.position = sv::geometryOffset(here, 100, 0);
        AircraftListEntry nowhere = entry("NAN", "R4");
        // Comparisons with NaN are false, so a filter that rejects only distance > range would let
        // this one through.
        nowhere.position = { std::numeric_limits<double>::quiet_NaN(), 0 };
        const auto nearby = AircraftListModel::nearbyAircraft({ atRange, beyond, close, nowhere }, here, range, true);
        // EDGE is passed before NEAR, so only sorting by distance can swap them. With false as the
        // last argument, the next check expects the input order to stay.
        QCOMPARE(hexes(nearby), (QStringList { "NEAR", "EDGE" }));
        QCOMPARE(hexes(AircraftListModel::nearbyAircraft({ atRange, close }, here, range, false)),
            (QStringList { "EDGE", "NEAR" }));
    }

    void sectionsFollowTheCollation()
    {
        // A fixed English collation keeps the letters independent of the machine's locale.
        const sv::LocalizedIndexedCollation collation { QLocale(QLocale::English) };
        const auto sections
            = AircraftListModel::sections({ entry("1", "R", "BA2"), entry("2", "R", "ba1"), entry("3", "R", QString()),
                                              entry("4", "R", "1AB"), entry("5", "R", "AF1") },
                collation);
        // Only letters in use get a title, and # comes last, holding the missing flight number and
        // the one that starts with a digit.
        QCOMPARE(sections.indexTitles, (QStringList { "A", "B", "#" }));
        QCOMPARE(hexes(sections.sections[0]), QStringList { "5" });
        // Case is ignored when choosing the letter, and the input order is kept within a section:
        // BA2 stays ahead of ba1.
        QCOMPARE(hexes(sections.sections[1]), (QStringList { "1", "2" }));
        QCOMPARE(hexes(sections.sections[2]), (QStringList { "3", "4" }));
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("fltno");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << "AB123"
                             << "ABC123"
                             << "X-ABCD"
                             << "AB123 (ABC123/X-ABCD)";
        QTest::newRow("flight only") << "AB123" << QString() << QString() << "AB123";
        QTest::newRow("no registration") << "AB123"
                                         << "ABC123" << QString() << "AB123 (ABC123)";
        // The registration takes the title's place when there is no flight number, and is still
        // repeated in the brackets.
        QTest::newRow("registration as title") << QString() << "ABC123"
                                               << "X-ABCD"
                                               << "X-ABCD (ABC123/X-ABCD)";
        // The registration zNO-REG counts as none, and a callsign alone does not make a line, so
        // the text is empty. XNO-REG below is shown like any other registration.
        QTest::newRow("placeholder") << QString() << "ABC123"
                                     << "zNO-REG"
                                     << "";
        QTest::newRow("not a placeholder") << QString() << QString() << "XNO-REG"
                                           << "XNO-REG (XNO-REG)";
    }
    void rowTexts()
    {
        QFETCH(QString, fltno);
        QFETCH(QString, callsign);
        QFETCH(QString, reg);
        QFETCH(QString, line);
        AircraftListEntry e = entry("ABCDEF", reg, fltno);
        e.callsign = callsign;
        e.type = QStringLiteral("B738");
        QCOMPARE(AircraftListModel::rowTexts(e).row1, line);
        QCOMPARE(AircraftListModel::rowTexts(e).row3, QStringLiteral("B738"));
        // No airline code is set on this entry, so there is no logo address.
        QVERIFY(AircraftListModel::rowTexts(e).logoURL.isEmpty());
    }

    void logoAddressNeedsAnAirline()
    {
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        AircraftListEntry e = entry("ABCDEF", "G-ABCD", "BA1");
        e.airlineICAO = QStringLiteral("BAW");
        const QString url = AircraftListModel::rowTexts(e).logoURL;
        // Only the address is built and nothing is fetched. The code BAW comes from airlineICAO,
        // not from the flight number BA1, and hex comes from adshex.
        QVERIFY(url.endsWith(QStringLiteral("/v2/getLogo3x.php?airlineCode=BAW&requestThumb=1&hex=ABCDEF")));
    }

    void headerTitles()
    {
        using namespace AircraftListModel;
        QCOMPARE(headerTitle(AircraftListType::nearby, std::nullopt, {}, 0),
            QStringLiteral("Nearby aircraft sorted by distance"));
        QCOMPARE(headerTitle(AircraftListType::nearby, QStringLiteral("rotation"), {}, 0),
            QStringLiteral("Nearby aircraft sorted by rotation"));
        // A sort key takes precedence over section titles; without one, the list of all aircraft
        // uses the title of the given section.
        QCOMPARE(headerTitle(AircraftListType::all, QStringLiteral("speed"), {}, 0),
            QStringLiteral("Aircraft sorted by speed"));
        QCOMPARE(headerTitle(AircraftListType::all, std::nullopt, { "A", "B" }, 1), QStringLiteral("B"));
        // Section 3 is past the end of a single title and gives an empty text instead of reading
        // out of range.
        QCOMPARE(headerTitle(AircraftListType::all, std::nullopt, { "A" }, 3), QString());
    }
};

// Starts only a QCoreApplication, so tests added here must not create widgets.
QTEST_GUILESS_MAIN(TestAircraftListOrdering)
#include "tst_aircraftlistordering.moc"
