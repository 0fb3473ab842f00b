#include <Application/NSDateExtensions.h>

#include <QLocale>
#include <QTest>
#include <QTimeZone>

using namespace NSDateExtension;

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::systemTimeZone());
}
} // namespace

class TestNSDateExtensions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The device's calendar: a fixed zone and a week starting on Sunday, as the tests expect.
        qputenv("TZ", "Europe/London");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void timeAgoTexts_data()
    {
        QTest::addColumn<double>("secondsBefore");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a second") << 0.5 << "never";
        QTest::newRow("after") << -30.0 << "never";
        QTest::newRow("1 s") << 1.0 << "1 secs ago";
        QTest::newRow("59.9 s") << 59.9 << "59 secs ago";
        QTest::newRow("60 s") << 60.0 << "1 min ago";
        QTest::newRow("89 s") << 89.0 << "1 min ago";
        QTest::newRow("90 s") << 90.0 << "2 mins ago";
        QTest::newRow("3,599 s") << 3599.0 << "60 mins ago";
        QTest::newRow("3,600 s") << 3600.0 << "1 hour ago";
        QTest::newRow("5,400 s") << 5400.0 << "2 hours ago";
        QTest::newRow("86,399 s") << 86399.0 << "24 hours ago";
        QTest::newRow("86,400 s") << 86400.0 << "1 day ago";
        QTest::newRow("129,600 s") << 129600.0 << "2 days ago";
        QTest::newRow("2,629,742 s") << 2629742.0 << "30 days ago";
        QTest::newRow("2,629,743 s") << 2629743.0 << "never";
    }

    void timeAgoTexts()
    {
        QFETCH(double, secondsBefore);
        QFETCH(QString, text);
        const QDateTime now = at(2024, 3, 15, 12);
        QCOMPARE(timeAgoSinceWithCurrentDate(now.addMSecs(qint64(-secondsBefore * 1000)), now), text);
    }

    void monthNamesAndComparisons()
    {
        QVERIFY(!nameOfMonth(0));
        QVERIFY(!nameOfMonth(13));
        QCOMPARE(*nameOfMonth(5), QStringLiteral("May"));
        const QDateTime t = at(2024, 3, 15, 10);
        QVERIFY(!isEarlierThanDate(t, t));
        QVERIFY(!isLaterThanDate(t, t));
        QVERIFY(isLaterThanOrEqualToDate(t, t));
        QCOMPARE(minutesAfterDate(t.addSecs(119), t), 1);
        QCOMPARE(minutesAfterDate(t.addSecs(-119), t), -1);
        QCOMPARE(weekday(at(2024, 3, 17)), 1);
        QVERIFY(isTypicallyWeekend(at(2024, 3, 16)));
        QVERIFY(isTypicallyWorkday(at(2024, 3, 15)));
        QCOMPARE(dateBySubtractingDays(t, 1), t.addSecs(-86400));
        QCOMPARE(dateAtEndOfDay(t), at(2024, 3, 15, 23, 59, 59));
        QCOMPARE(dateAtStartOfMonth(t), at(2024, 3, 1));
    }

    // Each of these answers what its name says, including at the ends of months and years.
    void endOfMonthIsTheLastDayOfTheDatesMonth_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("1 March") << at(2024, 3, 1, 10) << at(2024, 3, 31, 23, 59, 59);
        QTest::newRow("15 March, not 14 April") << at(2024, 3, 15, 10) << at(2024, 3, 31, 23, 59, 59);
        QTest::newRow("31 January, not 28 February") << at(2023, 1, 31, 8) << at(2023, 1, 31, 23, 59, 59);
        QTest::newRow("February of a leap year") << at(2024, 2, 10) << at(2024, 2, 29, 23, 59, 59);
    }

    void endOfMonthIsTheLastDayOfTheDatesMonth()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, end);
        QCOMPARE(dateAtEndOfMonth(date), end);
    }

    void sameWeekMeansTheSameCalendarWeek_data()
    {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        QTest::addColumn<bool>("same");
        // Weeks start on Sunday here.
        QTest::newRow("Sunday and the Saturday after") << at(2024, 3, 10) << at(2024, 3, 16, 23) << true;
        QTest::newRow("Saturday and the Sunday after") << at(2024, 3, 16, 23) << at(2024, 3, 17, 1) << false;
        QTest::newRow("across a month end") << at(2024, 3, 31) << at(2024, 4, 3) << true;
        // Same week of the month, a day apart, but different weeks.
        QTest::newRow("week 1 of two months") << at(2024, 3, 2) << at(2024, 2, 3) << false;
        QTest::newRow("six days apart, two weeks") << at(2024, 3, 13) << at(2024, 3, 19) << false;
    }

    void sameWeekMeansTheSameCalendarWeek()
    {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        QFETCH(bool, same);
        QCOMPARE(isSameWeekAsDate(a, b), same);
        QCOMPARE(isSameWeekAsDate(b, a), same);
    }

    void nearestHourIsTheDatesNearestHour_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("hour");
        QTest::newRow("10:29:59") << at(2024, 3, 15, 10, 29, 59) << 10;
        QTest::newRow("10:30:00") << at(2024, 3, 15, 10, 30) << 11;
        QTest::newRow("23:45") << at(2024, 3, 15, 23, 45) << 0;
        QTest::newRow("a year ago") << at(2023, 1, 1, 4, 10) << 4;
    }

    void nearestHourIsTheDatesNearestHour()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, hour);
        QCOMPARE(nearestHour(date), hour);
    }

    void reformatsADateText()
    {
        QCOMPARE(NSDateFormatterExtension::dateStringFromStringSourceFormatDestinationFormat(
                     "2024-03-15 10:07", "yyyy-MM-dd HH:mm", "dd/MM/yyyy"),
            std::optional<QString>("15/03/2024"));
        QVERIFY(!NSDateFormatterExtension::dateStringFromStringSourceFormatDestinationFormat(
            "soon", "yyyy-MM-dd", "dd/MM/yyyy"));
    }
};

QTEST_MAIN(TestNSDateExtensions)
#include "tst_nsdateextensions.moc"
