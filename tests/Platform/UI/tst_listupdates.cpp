#include "InputSupport.h"

#include <Platform/UI/ListUpdates.h>

#include <QTest>

using namespace sv;

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<ListUpdate>)

class TestListUpdates : public QObject {
    Q_OBJECT

private slots:
    void batchesMapEveryRowThatStays_data()
    {
        QTest::addColumn<std::vector<int>>("oldCounts");
        QTest::addColumn<std::vector<ListUpdate>>("updates");
        QTest::addColumn<std::vector<int>>("newCounts");
        // Pairs of old row -> new row (section, row, section, row); -1 for a row that went.
        QTest::addColumn<QList<QList<int>>>("mapping");

        QTest::newRow("deletes name old rows, inserts new ones")
            << std::vector<int> { 5 }
            << std::vector<ListUpdate> { ListUpdate::deleteRow({ 0, 1 }), ListUpdate::deleteRow({ 0, 3 }),
                   ListUpdate::insertRow({ 0, 0 }) }
            << std::vector<int> { 4 }
            << QList<QList<int>> { { 0, 0, 0, 1 }, { 0, 1, -1, -1 }, { 0, 2, 0, 2 }, { 0, 3, -1, -1 }, { 0, 4, 0, 3 } };
        QTest::newRow("a move keeps the rows between in order")
            << std::vector<int> { 4 } << std::vector<ListUpdate> { ListUpdate::moveRow({ 0, 0 }, { 0, 3 }) }
            << std::vector<int> { 4 }
            << QList<QList<int>> { { 0, 0, 0, 3 }, { 0, 1, 0, 0 }, { 0, 2, 0, 1 }, { 0, 3, 0, 2 } };
        QTest::newRow("a move across sections")
            << std::vector<int> { 2, 2 } << std::vector<ListUpdate> { ListUpdate::moveRow({ 0, 1 }, { 1, 0 }) }
            << std::vector<int> { 1, 3 }
            << QList<QList<int>> { { 0, 0, 0, 0 }, { 0, 1, 1, 0 }, { 1, 0, 1, 1 }, { 1, 1, 1, 2 } };
        QTest::newRow("sections inserted and deleted around rows that stay")
            << std::vector<int> { 2, 1, 3 }
            << std::vector<ListUpdate> { ListUpdate::deleteSection(1), ListUpdate::insertSection(0),
                   ListUpdate::insertRow({ 2, 3 }) }
            << std::vector<int> { 7, 2, 4 }
            << QList<QList<int>> { { 0, 0, 1, 0 }, { 0, 1, 1, 1 }, { 1, 0, -1, -1 }, { 2, 0, 2, 0 }, { 2, 2, 2, 2 } };
        QTest::newRow("a moved section takes its rows along")
            << std::vector<int> { 1, 2, 3 } << std::vector<ListUpdate> { ListUpdate::moveSection(2, 0) }
            << std::vector<int> { 3, 1, 2 } << QList<QList<int>> { { 2, 1, 0, 1 }, { 0, 0, 1, 0 }, { 1, 1, 2, 1 } };
    }

    void batchesMapEveryRowThatStays()
    {
        QFETCH(std::vector<int>, oldCounts);
        QFETCH(std::vector<ListUpdate>, updates);
        QFETCH(std::vector<int>, newCounts);
        QFETCH(QList<QList<int>>, mapping);
        QString error;
        const auto plan = ListUpdatePlan::make(oldCounts, updates, &error);
        QVERIFY2(plan, qPrintable(error));
        QVERIFY2(plan->matches(newCounts, &error), qPrintable(error));
        for (const QList<int>& row : mapping) {
            const auto now = plan->newIndexPathForOld(IndexPath(row[0], row[1]));
            if (row[2] < 0) {
                QVERIFY(!now);
                continue;
            }
            QVERIFY(now);
            QCOMPARE(*now, IndexPath(row[2], row[3]));
            QCOMPARE(plan->oldIndexPathForNew(*now), IndexPath(row[0], row[1]));
        }
    }

    void batchesThatContradictThemselvesOrTheCountsAreRefused_data()
    {
        QTest::addColumn<std::vector<int>>("oldCounts");
        QTest::addColumn<std::vector<ListUpdate>>("updates");
        QTest::addColumn<std::vector<int>>("newCounts");

        QTest::newRow("a row deleted twice")
            << std::vector<int> { 3 }
            << std::vector<ListUpdate> { ListUpdate::deleteRow({ 0, 1 }), ListUpdate::deleteRow({ 0, 1 }) }
            << std::vector<int> { 1 };
        QTest::newRow("a row past the end")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::deleteRow({ 0, 3 }) }
            << std::vector<int> { 2 };
        QTest::newRow("an insert past the new end")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::insertRow({ 0, 5 }) }
            << std::vector<int> { 4 };
        QTest::newRow("counts that do not add up")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::insertRow({ 0, 0 }) }
            << std::vector<int> { 5 };
        QTest::newRow("a section count that does not add up")
            << std::vector<int> { 3, 1 } << std::vector<ListUpdate> { ListUpdate::deleteSection(0) }
            << std::vector<int> { 3, 1 };
    }

    void batchesThatContradictThemselvesOrTheCountsAreRefused()
    {
        QFETCH(std::vector<int>, oldCounts);
        QFETCH(std::vector<ListUpdate>, updates);
        QFETCH(std::vector<int>, newCounts);
        QString error;
        const auto plan = ListUpdatePlan::make(oldCounts, updates, &error);
        QVERIFY(!plan || !plan->matches(newCounts, &error));
        QVERIFY(!error.isEmpty());
    }

    void reloadedRowsStayButAreShownAfresh()
    {
        const auto plan
            = ListUpdatePlan::make({ 3, 2 }, { ListUpdate::reloadRow({ 0, 1 }), ListUpdate::reloadSection(1) });
        QVERIFY(plan);
        QVERIFY(plan->isReloaded(IndexPath(0, 1)));
        QVERIFY(!plan->isReloaded(IndexPath(0, 2)));
        QVERIFY(plan->isReloaded(IndexPath(1, 0)));
        QCOMPARE(plan->expectedCount(1), -1);
        QVERIFY(plan->matches({ 3, 7 }));
    }
};

QTEST_MAIN(TestListUpdates)
#include "tst_listupdates.moc"
