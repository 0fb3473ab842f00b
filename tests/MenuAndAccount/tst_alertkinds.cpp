/*
 * Checks the functions that judge an alert value against its kind, word the warning for a doubtful
 * value, and translate between kinds, category indexes and list sections. Where a slot has a
 * partner ending in _data, Qt Test runs the partner first and then the slot once per row. The
 * mapping tests instead walk fixed lists of kind numbers. The tests share no state, so they can
 * run in any order.
 */
#include <MenuAndAccount/TARNAlertKinds.h>

#include <QTest>

using namespace TARNAlertKind;

class TestAlertKinds : public QObject {
    Q_OBJECT

private slots:
    void valuesAreCheckedAgainstTheWholePatternOfTheirKind_data()
    {
        // The column type is checked against what each row streams in, so kinds must be qint64;
        // that is why the unknown kind below is written qint64(9) and not 9.
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("registration with a dash") << kRegistration << "G-ABCD" << true;
        QTest::newRow("registration in lower case") << kRegistration << "g-abcd" << true;
        QTest::newRow("registration with a blank") << kRegistration << "G ABCD" << false;
        // The accented letter fits, so a pattern limited to A-Z would fail this row.
        QTest::newRow("registration with an accent") << kRegistration << QStringLiteral("F-GÉRA") << true;
        QTest::newRow("hex code, any case") << kHexCode << "4ca1b2" << true;
        QTest::newRow("hex code of five") << kHexCode << "4CA1B" << false;
        QTest::newRow("hex code of seven") << kHexCode << "4CA1B2F" << false;
        QTest::newRow("squawk of four") << kSquawk << "7700" << true;
        // Fewer than four digits still fit, but each must be octal: 770 passes while 7800 fails on
        // its 8.
        QTest::newRow("part of a squawk") << kSquawk << "770" << true;
        QTest::newRow("squawk with an 8") << kSquawk << "7800" << false;
        QTest::newRow("squawk of five") << kSquawk << "77001" << false;
        QTest::newRow("airline code") << kAirlineOrFlight << "BAW" << true;
        QTest::newRow("flight number") << kAirlineOrFlight << "BAW123" << true;
        QTest::newRow("flight number with a letter") << kAirlineOrFlight << "EZY12AB" << true;
        QTest::newRow("two-letter airline") << kAirlineOrFlight << "ba" << true;
        QTest::newRow("five letters") << kAirlineOrFlight << "ABCDE" << false;
        QTest::newRow("digits alone") << kAirlineOrFlight << "123" << false;
        QTest::newRow("type takes anything") << kAircraftType << "A3" << true;
        QTest::newRow("kind 1 takes anything") << kLegacy << "whatever" << true;
        QTest::newRow("unknown kind takes anything") << qint64(9) << "x y" << true;
        QTest::newRow("empty never fits") << kAircraftType << "" << false;
        // The first four characters would fit alone; the trailing x must still make the whole
        // value fail.
        QTest::newRow("a pattern is not a prefix match") << kSquawk << "7700x" << false;
    }
    void valuesAreCheckedAgainstTheWholePatternOfTheirKind()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, value);
        QFETCH(bool, fits);
        QCOMPARE(valueMatchesKind(value, kind), fits);
    }

    void doubtMessagesNameTheValue_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("registration")
            << kRegistration << "G ABCD"
            << "'G ABCD' may be an invalid reg value. If you set up an alert with this value it may not trigger!";
        QTest::newRow("hex")
            << kHexCode << "4CA1B"
            << "'4CA1B' may be an invalid hex value. If you set up an alert with this value it may not trigger!";
        // The texts are compared exactly, and this one has "setup" where the others have "set up",
        // so the messages can't be merged into one template without changing a row.
        QTest::newRow("squawk")
            << kSquawk << "7800"
            << "'7800' may be an invalid squawk value. If you setup an alert with this value it may not trigger!";
        QTest::newRow("airline")
            << kAirlineOrFlight << "123"
            << "'123' may be an invalid airline code or flight number. If you set up an alert with this "
               "value it may not trigger!";
        // Any non-empty aircraft type fits, so there is no doubt to word and the message is empty.
        QTest::newRow("type has none") << kAircraftType << "A3"
                                       << "";
    }
    void doubtMessagesNameTheValue()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QCOMPARE(doubtMessage(value, kind), message);
    }

    void categoriesAndKindsMapBothWays()
    {
        // Position is the category index, the number is the kind: index 1 gives kind 4, and kind 4
        // gives index 1 back.
        const QList<qint64> kinds { 5, 4, 0, 3, 2 };
        for (int index = 0; index < kCategoryCount; ++index) {
            QCOMPARE(alertTypeForCategoryIndex(index), kinds.at(index));
            QCOMPARE(categoryIndexForAlertType(kinds.at(index)), index);
        }
        // Out-of-range input falls back to 0 both ways. That is also a real answer, since kind 0
        // belongs to index 2 and index 0 to kind 5, so a caller can't tell the fallback from a
        // match.
        QCOMPARE(alertTypeForCategoryIndex(5), 0);
        QCOMPARE(alertTypeForCategoryIndex(-1), 0);
        QCOMPARE(categoryIndexForAlertType(kLegacy), 0);
        QCOMPARE(categoryIndexForAlertType(6), 0);
    }

    void listSectionsNameTheirKinds()
    {
        // Sections have their own order, apart from that of the categories: section 0 is kind 3,
        // whereas category 0 is kind 5.
        const QList<qint64> kinds { 3, 4, 5, 0, 2 };
        const QStringList titles { "Squawk", "Aircraft Type", "Airline / Flight No", "Registration", "Hex Code" };
        for (int section = 0; section < kSectionCount; ++section) {
            QCOMPARE(sectionToNumberTranslation(section), kinds.at(section));
            QCOMPARE(sectionTitle(section), titles.at(section));
        }
        QCOMPARE(sectionToNumberTranslation(7), 0);
    }
};

QTEST_GUILESS_MAIN(TestAlertKinds)
#include "tst_alertkinds.moc"
