#include <Platform/Foundation/LocalizedIndexedCollation.h>

#include <QTest>

// The lettered sections of lists: titles in the locale's order, a text's section by its first
// letter under the locale's collation, and "#" for the rest.
class TestIndexedCollation : public QObject {
    Q_OBJECT

private slots:
    void sectionOfAText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::newRow("capital") << "en_GB"
                                 << "Heathrow"
                                 << "H";
        QTest::newRow("small letter") << "en_GB"
                                      << "heathrow"
                                      << "H";
        QTest::newRow("accented joins its letter") << "de_DE" << QString::fromUtf8("Ärztehaus") << "A";
        QTest::newRow("decomposed accent") << "en_GB" << QString::fromUtf8("E\xcc\x81vry") << "E";
        QTest::newRow("Swedish letter of its own") << "sv_SE" << QString::fromUtf8("Örebro") << QString::fromUtf8("Ö");
        QTest::newRow("digit") << "en_GB"
                               << "1AB"
                               << "#";
        QTest::newRow("other script") << "en_GB" << QString::fromUtf8("Москва") << "#";
        QTest::newRow("empty") << "en_GB"
                               << ""
                               << "#";
    }
    void sectionOfAText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, section);
        const sv::LocalizedIndexedCollation collation { QLocale(locale) };
        const int index = collation.sectionForString(text);
        QVERIFY(index >= 0 && index < collation.sectionTitles().size());
        QCOMPARE(collation.sectionTitles().at(index), section);
    }

    void titlesFollowTheLocale()
    {
        const sv::LocalizedIndexedCollation english { QLocale(QLocale::English) };
        QCOMPARE(english.sectionTitles().size(), 27);
        QCOMPARE(english.sectionTitles().first(), QStringLiteral("A"));
        QCOMPARE(english.sectionTitles().last(), QStringLiteral("#"));
        QCOMPARE(english.sectionIndexTitles(), english.sectionTitles());
        const sv::LocalizedIndexedCollation swedish { QLocale(QLocale::Swedish) };
        const QStringList titles = swedish.sectionTitles();
        QVERIFY(titles.indexOf(QString::fromUtf8("Å")) > titles.indexOf(QStringLiteral("Z")));
        QCOMPARE(titles.last(), QStringLiteral("#"));
    }
};

QTEST_GUILESS_MAIN(TestIndexedCollation)
#include "tst_indexedcollation.moc"
