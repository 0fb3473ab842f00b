// The shared table of repeating texts (type codes, flag keys, marker types): one number per
// distinct text, the null text apart from the empty one, and texts that read back the same
// from every thread while others add to the table.

#include <LiveTraffic/TARNTextTable.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class TestTextTable : public QObject {
    Q_OBJECT

private slots:
    void sameTextSameNumberAndNullApartFromEmpty();
    void threadsAddingAtOnceAgreeOnEveryNumber();
};

void TestTextTable::sameTextSameNumberAndNullApartFromEmpty()
{
    const TARNTextTable::Id b738 = TARNTextTable::intern(std::string_view("B738"));
    QCOMPARE(TARNTextTable::intern(QStringLiteral("B738")), b738);
    QCOMPARE(TARNTextTable::text(b738), QStringLiteral("B738"));
    QVERIFY(TARNTextTable::equals(b738, "B738"));
    QVERIFY(!TARNTextTable::equals(b738, "B73"));
    QVERIFY(!TARNTextTable::equals(b738, std::string_view()));

    QCOMPARE(TARNTextTable::intern(std::string_view()), TARNTextTable::kNull);
    QCOMPARE(TARNTextTable::intern(QString()), TARNTextTable::kNull);
    QVERIFY(TARNTextTable::text(TARNTextTable::kNull).isNull());
    QVERIFY(TARNTextTable::equals(TARNTextTable::kNull, std::string_view()));

    const TARNTextTable::Id empty = TARNTextTable::intern(std::string_view("", 0));
    QVERIFY(empty != TARNTextTable::kNull);
    QCOMPARE(TARNTextTable::intern(QStringLiteral("")), empty);
    QVERIFY(!TARNTextTable::text(empty).isNull());
    QVERIFY(TARNTextTable::text(empty).isEmpty());
    QVERIFY(TARNTextTable::equals(empty, std::string_view("", 0)));
    QVERIFY(!TARNTextTable::equals(empty, std::string_view()));

    // Flag keys are read as numbers: a text that is none reads as 0, as the null text does.
    QCOMPARE(TARNTextTable::number(TARNTextTable::intern(std::string_view("12"))), 12);
    QCOMPARE(TARNTextTable::number(b738), 0);
    QCOMPARE(TARNTextTable::number(empty), 0);
    QCOMPARE(TARNTextTable::number(TARNTextTable::kNull), 0);

    // Not ASCII: kept as UTF-8 and read back as the same characters.
    const QString accented = QStringLiteral("Zürich");
    const TARNTextTable::Id id = TARNTextTable::intern(accented);
    QCOMPARE(TARNTextTable::text(id), accented);
    QVERIFY(TARNTextTable::equals(id, "Z\xc3\xbcrich"));
}

void TestTextTable::threadsAddingAtOnceAgreeOnEveryNumber()
{
    // More texts than one block of the table holds, added from four threads in different
    // orders; each thread reads back every text it was given a number for.
    constexpr int kTexts = 3000;
    constexpr int kThreads = 4;
    std::vector<std::vector<TARNTextTable::Id>> ids(kThreads, std::vector<TARNTextTable::Id>(kTexts));
    std::atomic<int> wrongReads { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids, &wrongReads] {
            for (int k = 0; k < kTexts; ++k) {
                const int i = (t % 2) ? kTexts - 1 - k : k;
                const std::string text = "T" + std::to_string(i);
                ids[t][i] = TARNTextTable::intern(text);
                if (TARNTextTable::text(ids[t][i]) != QString::fromStdString(text)
                    || TARNTextTable::utf8(ids[t][i]) != text)
                    ++wrongReads;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrongReads.load(), 0);
    for (int t = 1; t < kThreads; ++t)
        QVERIFY(ids[t] == ids[0]);
    std::vector<TARNTextTable::Id> sorted = ids[0];
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
}

QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
