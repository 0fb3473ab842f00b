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
        QTest::newRow("rows of a section that goes or comes need no word of their own")
            << std::vector<int> { 2, 3 }
            << std::vector<ListUpdate> { ListUpdate::deleteSection(0), ListUpdate::deleteRow({ 0, 1 }),
                   ListUpdate::insertSection(1), ListUpdate::insertRow({ 1, 0 }) }
            << std::vector<int> { 3, 4 }
            << QList<QList<int>> { { 0, 0, -1, -1 }, { 0, 1, -1, -1 }, { 1, 0, 0, 0 }, { 1, 2, 0, 2 } };
        QTest::newRow("a row moved into another section while rows around it go")
            << std::vector<int> { 3, 2 }
            << std::vector<ListUpdate> { ListUpdate::moveRow({ 0, 2 }, { 1, 0 }), ListUpdate::deleteRow({ 0, 0 }),
                   ListUpdate::reloadRow({ 1, 1 }), ListUpdate::insertRow({ 1, 3 }) }
            << std::vector<int> { 1, 4 }
            << QList<QList<int>> { { 0, 0, -1, -1 }, { 0, 1, 0, 0 }, { 0, 2, 1, 0 }, { 1, 0, 1, 1 }, { 1, 1, 1, 2 } };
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
        QTest::addColumn<QString>("error");

        QTest::newRow("a section that is not there")
            << std::vector<int> { 3, 1 } << std::vector<ListUpdate> { ListUpdate::deleteSection(2) }
            << std::vector<int> { 3, 1 } << QStringLiteral("section 2 does not exist before the update");
        QTest::newRow("a section reloaded and deleted")
            << std::vector<int> { 3, 1 }
            << std::vector<ListUpdate> { ListUpdate::reloadSection(0), ListUpdate::deleteSection(0) }
            << std::vector<int> { 1 } << QStringLiteral("section 0 is changed twice in one update");
        QTest::newRow("a section inserted twice")
            << std::vector<int> { 3, 1 }
            << std::vector<ListUpdate> { ListUpdate::insertSection(1), ListUpdate::insertSection(1) }
            << std::vector<int> { 3, 0, 0, 1 } << QStringLiteral("section 1 is inserted twice or is negative");
        QTest::newRow("a section moved out of range")
            << std::vector<int> { 3, 1 } << std::vector<ListUpdate> { ListUpdate::moveSection(0, -1) }
            << std::vector<int> { 3, 1 } << QStringLiteral("section move 0 -> -1 is out of range");
        QTest::newRow("a deleted section moved")
            << std::vector<int> { 3, 1 }
            << std::vector<ListUpdate> { ListUpdate::deleteSection(0), ListUpdate::moveSection(0, 1) }
            << std::vector<int> { 1 } << QStringLiteral("section move 0 -> 1 clashes with another change");
        QTest::newRow("a section moved to where one is inserted")
            << std::vector<int> { 3, 1 }
            << std::vector<ListUpdate> { ListUpdate::insertSection(1), ListUpdate::moveSection(0, 1) }
            << std::vector<int> { 1, 3, 0 } << QStringLiteral("section 1 is both inserted and moved to");
        QTest::newRow("a section inserted past the new end")
            << std::vector<int> { 3, 1 } << std::vector<ListUpdate> { ListUpdate::insertSection(5) }
            << std::vector<int> { 3, 1, 0 } << QStringLiteral("section 5 is past the 3 sections after the update");
        QTest::newRow("a row deleted twice")
            << std::vector<int> { 3 }
            << std::vector<ListUpdate> { ListUpdate::deleteRow({ 0, 1 }), ListUpdate::deleteRow({ 0, 1 }) }
            << std::vector<int> { 1 } << QStringLiteral("row (0, 1) is changed twice in one update");
        QTest::newRow("a row past the end")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::deleteRow({ 0, 3 }) }
            << std::vector<int> { 2 } << QStringLiteral("row (0, 3) does not exist before the update");
        QTest::newRow("a row inserted into a section that will not be there")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::insertRow({ 1, 0 }) }
            << std::vector<int> { 3 } << QStringLiteral("row (1, 0) cannot be inserted");
        QTest::newRow("a row inserted twice")
            << std::vector<int> { 3 }
            << std::vector<ListUpdate> { ListUpdate::insertRow({ 0, 0 }), ListUpdate::insertRow({ 0, 0 }) }
            << std::vector<int> { 5 } << QStringLiteral("row (0, 0) is inserted twice");
        QTest::newRow("an insert past the new end")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::insertRow({ 0, 5 }) }
            << std::vector<int> { 4 } << QStringLiteral("row (0, 5) is past the 4 rows the section will have");
        QTest::newRow("a row moved from past the end")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::moveRow({ 0, 5 }, { 0, 0 }) }
            << std::vector<int> { 3 } << QStringLiteral("row move (0, 5) -> (0, 0) is not possible");
        QTest::newRow("a row moved out of a deleted section")
            << std::vector<int> { 3, 1 }
            << std::vector<ListUpdate> { ListUpdate::deleteSection(0), ListUpdate::moveRow({ 0, 0 }, { 0, 0 }) }
            << std::vector<int> { 2 } << QStringLiteral("row move (0, 0) -> (0, 0) is not possible");
        QTest::newRow("two rows moved to one place")
            << std::vector<int> { 3 }
            << std::vector<ListUpdate> { ListUpdate::moveRow({ 0, 0 }, { 0, 2 }),
                   ListUpdate::moveRow({ 0, 1 }, { 0, 2 }) }
            << std::vector<int> { 3 } << QStringLiteral("two rows are moved to (0, 2)");
        QTest::newRow("counts that do not add up")
            << std::vector<int> { 3 } << std::vector<ListUpdate> { ListUpdate::insertRow({ 0, 0 }) }
            << std::vector<int> { 5 } << QStringLiteral("section 0 has 5 rows after the update, which implies 4");
        QTest::newRow("a section count that does not add up")
            << std::vector<int> { 3, 1 } << std::vector<ListUpdate> { ListUpdate::deleteSection(0) }
            << std::vector<int> { 3, 1 }
            << QStringLiteral("the data source reports 2 sections after the update, which implies 1");
    }

    void batchesThatContradictThemselvesOrTheCountsAreRefused()
    {
        QFETCH(std::vector<int>, oldCounts);
        QFETCH(std::vector<ListUpdate>, updates);
        QFETCH(std::vector<int>, newCounts);
        QFETCH(QString, error);
        QString why;
        const auto plan = ListUpdatePlan::make(oldCounts, updates, &why);
        QVERIFY(!plan || !plan->matches(newCounts, &why));
        QCOMPARE(why, error);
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
