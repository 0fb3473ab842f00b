#include <Application/StringUtilities.h>
#include <Application/TweenValue.h>

#include <QTest>

#include <cmath>

class TweenValueTest : public QObject {
    Q_OBJECT

private slots:
    void movesLinearlyToItsTargetAndStays_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("readAfter");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("startAfterwards");
        QTest::newRow("a quarter of the way") << 2.0 << 0.5 << 125.0 << 100.0;
        QTest::newRow("exactly at the end") << 2.0 << 2.0 << 200.0 << 100.0;
        QTest::newRow("after the end") << 2.0 << 3.0 << 200.0 << 200.0;
        QTest::newRow("zero duration, clock moved") << 0.0 << 0.001 << 200.0 << 200.0;
        QTest::newRow("zero duration, same instant") << 0.0 << 0.0 << 200.0 << 200.0;
        QTest::newRow("clock before the start") << 2.0 << -1.0 << 100.0 << 100.0;
    }

    void movesLinearlyToItsTargetAndStays()
    {
        QFETCH(double, duration);
        QFETCH(double, readAfter);
        QFETCH(double, expected);
        QFETCH(double, startAfterwards);
        TweenValue tween { duration, 100, 200.0, 1000.0 };
        const double value = tween.currentValueAt(1000.0 + readAfter);
        QVERIFY(std::isfinite(value));
        QCOMPARE(value, expected);
        QCOMPARE(tween.startValue, startAfterwards);
        QCOMPARE(*tween.targetValue, 200.0);
    }

    void withoutTargetGivesItsStartValue()
    {
        TweenValue tween { 2, 42, std::nullopt, 0 };
        QCOMPARE(tween.currentValueAt(0), 42.0);
        QCOMPARE(tween.currentValueAt(100), 42.0);
        QCOMPARE(tween.currentValue(), 42.0);
    }

    void firstNonEmptyStringSkipsMissingAndEmpty()
    {
        QCOMPARE(firstNonEmptyString("", { std::nullopt, QString(""), QString("BA117") }), QStringLiteral("BA117"));
        QCOMPARE(firstNonEmptyString("", { std::nullopt, QString("") }), QString(""));
        QCOMPARE(firstNonEmptyString("-", {}), QStringLiteral("-"));
        QCOMPARE(firstNonEmptyString("", { QString(" ") }), QStringLiteral(" "));
    }

    void joinedNonEmptyStrings_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("parts"); // "<none>" stands for a missing string
        QTest::addColumn<QString>("expected");
        QTest::newRow("skips missing and empty")
            << ", " << QStringList { "London", "<none>", "", "Heathrow" } << "London, Heathrow";
        QTest::newRow("one element, no separator") << " / " << QStringList { "<none>", "LHR" } << "LHR";
        QTest::newRow("empty list gives the default") << " - " << QStringList {} << "default";
        QTest::newRow("only empties give the default") << "/" << QStringList { "", "<none>" } << "default";
        QTest::newRow("three parts") << " " << QStringList { "a", "b", "c" } << "a b c";
    }

    void joinedNonEmptyStrings()
    {
        QFETCH(QString, separator);
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        OptionalStrings strings;
        for (const QString& part : parts)
            strings.push_back(part == "<none>" ? std::nullopt : std::optional<QString>(part));
        QCOMPARE(::joinedNonEmptyStrings(separator, "default", strings), expected);
    }

    // The ASCII fast path must find what Qt's own case-insensitive search finds, also where a
    // character beyond ASCII folds into an ASCII letter.
    void indexOfIgnoringCaseFindsWhatQtFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        QTest::newRow("mixed case") << "EGLL-kjfk"
                                    << "KJF" << 0 << 5;
        QTest::newRow("first of two") << "LHR-JFK-LHR"
                                      << "lhr" << 0 << 0;
        QTest::newRow("from a position") << "LHR-JFK-LHR"
                                         << "lhr" << 1 << 8;
        QTest::newRow("at the very end") << "LHR-JFK"
                                         << "-jfk" << 0 << 3;
        QTest::newRow("nowhere") << "LHR-JFK"
                                 << "CDG" << 0 << -1;
        QTest::newRow("term longer than text") << "LH"
                                               << "LHR" << 0 << -1;
        QTest::newRow("Kelvin sign folds to k") << QString::fromUtf8("EGLL-\u212AJFK") << "kjfk" << 0 << 5;
        QTest::newRow("term beyond ASCII")
            << QString::fromUtf8("Z\u00FCrich") << QString::fromUtf8("\u00DCR") << 0 << 1;
        QTest::newRow("digits, from a position") << "7700"
                                                 << "00" << 1 << 2;
    }

    void indexOfIgnoringCaseFindsWhatQtFinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(int, from);
        QFETCH(int, expected);
        QCOMPARE(indexOfIgnoringCase(text, term, from), qsizetype(expected));
        QCOMPARE(indexOfIgnoringCase(text, term, from), QStringView(text).indexOf(term, from, Qt::CaseInsensitive));
    }
};

QTEST_GUILESS_MAIN(TweenValueTest)
#include "tst_tweenvalue.moc"
