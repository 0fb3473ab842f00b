#include <TARNUI/RelativeTimeText.h>

#include <QTest>

#include <cmath>
#include <limits>

// The text of the time between a date and now: whole hours and minutes, the word before the
// time in the future and, in the past, for French, Spanish and German, the small time part for
// Spanish and Portuguese, and an orderly text for times too far away or not times at all.
class TestRelativeTime : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("smallTime");
        QTest::newRow("59 s ahead") << 59.0 << "en-GB"
                                    << "IN 00:00" << false;
        QTest::newRow("59 s ago") << -59.0 << "en-GB"
                                  << "00:00 AGO" << false;
        QTest::newRow("3 h 7 min ago") << -(3 * 3600.0 + 7 * 60) << "en-GB"
                                       << "03:07 AGO" << false;
        QTest::newRow("German past") << -(3 * 3600.0 + 7 * 60) << "de-DE"
                                     << "AGO 03:07" << false;
        QTest::newRow("French past") << -(3 * 3600.0 + 7 * 60) << "fr"
                                     << "AGO 03:07" << false;
        QTest::newRow("Spanish past") << -(3 * 3600.0 + 7 * 60) << "es-ES"
                                      << "AGO 03:07" << true;
        QTest::newRow("Brazilian past") << -(3 * 3600.0 + 7 * 60) << "pt-BR"
                                        << "03:07 AGO" << true;
        QTest::newRow("Spanish future") << 3600.0 << "es"
                                        << "IN 01:00" << true;
        QTest::newRow("100 hours") << 100 * 3600.0 << "en"
                                   << "IN 100:00" << false;
        QTest::newRow("now") << 0.0 << "en"
                             << "NOW" << false;
        QTest::newRow("no languages") << -60.0 << ""
                                      << "00:01 AGO" << false;
        QTest::newRow("beyond 2^31 s") << 3.0e12 << "en"
                                       << "IN 596523:14" << false;
    }
    void texts()
    {
        QFETCH(double, offset);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(bool, smallTime);
        const double now = 1700000000;
        const QStringList languages = language.isEmpty() ? QStringList() : QStringList { language };
        const RelativeTimeText relative = RelativeTimeText::make(now + offset, now, languages);
        QCOMPARE(relative.text(), text);
        QCOMPARE(relative.smallTime, smallTime);
    }

    void timesThatAreNoNumbersGiveNoText()
    {
        QVERIFY(RelativeTimeText::make(std::numeric_limits<double>::quiet_NaN(), 1700000000, { "en" }).isEmpty());
        QVERIFY(RelativeTimeText::make(std::numeric_limits<double>::infinity(), 1700000000, { "en" }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRelativeTime)
#include "tst_relativetime.moc"
