#include <Platform/Foundation/DateFormatStyle.h>

#include <QTest>

using namespace sv;

// The platform's medium date and time styles, made from a locale's own formats.
class TestDateFormatStyle : public QObject {
    Q_OBJECT

private slots:
    void mediumStylesLieBetweenTheShortAndTheLongForms_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates)
                                       << QStringLiteral("Mar 20, 2026") << QStringLiteral("5:29:33 PM");
        QTest::newRow("Britain") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QStringLiteral("20 Mar 2026")
                                 << QStringLiteral("17:29:33");
        QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("20. März 2026")
                                 << QStringLiteral("17:29:33");
        QTest::newRow("Japan") << QLocale(QLocale::Japanese, QLocale::Japan) << QStringLiteral("2026年3月20日")
                               << QStringLiteral("17時29分33秒");
    }
    void mediumStylesLieBetweenTheShortAndTheLongForms()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const QDateTime moment(QDate(2026, 3, 20), QTime(17, 29, 33));
        QCOMPARE(formattedDate(moment, locale, DateFormatStyle::Medium, DateFormatStyle::None), date);
        QCOMPARE(formattedDate(moment, locale, DateFormatStyle::None, DateFormatStyle::Medium), time);
        QCOMPARE(formattedDate(moment, locale, DateFormatStyle::Medium, DateFormatStyle::Medium), date + u' ' + time);
        QCOMPARE(formattedDate(moment, locale, DateFormatStyle::Short, DateFormatStyle::Short),
            locale.toString(moment.date(), QLocale::ShortFormat) + u' '
                + locale.toString(moment.time(), QLocale::ShortFormat));
        QVERIFY(formattedDate(moment, locale, DateFormatStyle::None, DateFormatStyle::None).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDateFormatStyle)
#include "tst_dateformatstyle.moc"
