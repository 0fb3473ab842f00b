#include "StoreFaults.h"

#include <Application/TARNAlert.h>
#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

namespace {

const QString kMigrationFlag = QStringLiteral("kHasPerformedCoreDataMigration");

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

std::vector<std::shared_ptr<TARNBookmark>> bookmarks(TARNCoreDataManager& manager)
{
    return manager.managedObjectContext()->fetch<TARNBookmark>({ {}, {}, { { "bookmarkName", true } } });
}

} // namespace

class CoreDataManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_root.emplace();
        ApplicationPaths::setRootForTesting(m_root->path());
        UserDefaults::resetStandardForTesting();
        m_documents = ApplicationPaths::documents();
    }

    void freshInstallationCreatesEmptyStore()
    {
        TARNCoreDataManager manager;
        QCOMPARE(manager.persistentStoreURL(), QDir(m_documents).filePath("Skyvane.sqlite"));
        QVERIFY(QFile::exists(manager.persistentStoreURL()));
        QVERIFY(bookmarks(manager).empty());
        QVERIFY(!UserDefaults::standard().objectForKey(kMigrationFlag).isValid());
        QVERIFY(!manager.saveContext());
    }

    void oldStoreIsCopiedOnceAndOnlyOnce()
    {
        const QString oldStore = QDir(m_documents).filePath("locationDB.sqlite");
        QVERIFY(QFile::copy(SKYVANE_FIXTURES_DIR "/locationDB.sqlite", oldStore));
        const QByteArray oldBytes = fileHash(oldStore);

        auto manager = std::make_unique<TARNCoreDataManager>();
        auto copied = bookmarks(*manager);
        QCOMPARE(copied.size(), 3u);
        QCOMPARE(copied[0]->bookmarkName(), QStringLiteral("Heathrow stack"));
        QCOMPARE(copied[0]->bookmarkLat(), QVariant(51.47));
        QCOMPARE(copied[0]->bookmarkLon(), QVariant(-0.45));
        QCOMPARE(copied[0]->bookmarkLatSpan(), QVariant(0.8));
        QCOMPARE(copied[0]->bookmarkLonSpan(), QVariant(0.9));
        QSet<QString> identifiers;
        static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        for (const auto& bookmark : copied) {
            QVERIFY2(uuid.match(bookmark->bookmarkuuid()).hasMatch(), qPrintable(bookmark->bookmarkuuid()));
            identifiers.insert(bookmark->bookmarkuuid());
            QVERIFY(!bookmark->sortOrder().isValid());
            QVERIFY(!bookmark->bookmarkHomeSet().isValid());
        }
        QCOMPARE(identifiers.size(), 3);
        QVERIFY(UserDefaults::standard().boolForKey(kMigrationFlag));

        relaunch(manager);
        QCOMPARE(bookmarks(*manager).size(), 3u);
        QCOMPARE(fileHash(oldStore), oldBytes);
    }

    void emptyOldStoreIsLookedAtAgainEachLaunch()
    {
        const QString oldStore = QDir(m_documents).filePath("locationDB.sqlite");
        QVERIFY(QFile::copy(SKYVANE_FIXTURES_DIR "/locationDB.sqlite", oldStore));
        QFile::setPermissions(oldStore, QFile::ReadOwner | QFile::WriteOwner);
        {
            SQLite::Database old(oldStore.toStdString(), SQLite::OPEN_READWRITE);
            old.exec("DELETE FROM ZEVENT");
        }
        auto manager = std::make_unique<TARNCoreDataManager>();
        QVERIFY(bookmarks(*manager).empty());
        QVERIFY(!UserDefaults::standard().boolForKey(kMigrationFlag));
        relaunch(manager);
        QVERIFY(bookmarks(*manager).empty());
        QVERIFY(!UserDefaults::standard().boolForKey(kMigrationFlag));
    }

    void oldEventMissingValuesIsCopiedWithTheValuesItHas()
    {
        const QString oldStore = QDir(m_documents).filePath("locationDB.sqlite");
        QVERIFY(QFile::copy(SKYVANE_FIXTURES_DIR "/locationDB.sqlite", oldStore));
        QFile::setPermissions(oldStore, QFile::ReadOwner | QFile::WriteOwner);
        {
            SQLite::Database old(oldStore.toStdString(), SQLite::OPEN_READWRITE);
            old.exec("UPDATE ZEVENT SET ZLATSPAN = NULL, ZNAME = NULL WHERE Z_PK = 3");
        }
        TARNCoreDataManager manager;
        const auto copied = bookmarks(manager);
        QCOMPARE(copied.size(), 3u);
        QVERIFY(!copied[0]->valueForKey("bookmarkName").isValid());
        QCOMPARE(copied[0]->bookmarkLat(), QVariant(47.45));
        QVERIFY(!copied[0]->bookmarkLatSpan().isValid());
        QVERIFY(UserDefaults::standard().boolForKey(kMigrationFlag));
    }

    void failedCopyIsRetriedNextLaunchWithoutDuplicates()
    {
        auto manager = std::make_unique<TARNCoreDataManager>();
        const QString storePath = manager->persistentStoreURL();
        QVERIFY(
            QFile::copy(SKYVANE_FIXTURES_DIR "/locationDB.sqlite", QDir(m_documents).filePath("locationDB.sqlite")));
        {
            FailingInserts diskFull(storePath, "ZTARNBOOKMARK");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Whoops, couldn't save: .*disk is full"));
            relaunch(manager);
            QVERIFY(bookmarks(*manager).empty());
            QVERIFY(!manager->managedObjectContext()->hasChanges());
            QVERIFY(!UserDefaults::standard().boolForKey(kMigrationFlag));
            // A later save of something else must not carry the dropped copies along.
            manager->managedObjectContext()->insertNewObject<TARNAlert>();
            QVERIFY(!manager->saveContext());
        }
        relaunch(manager);
        QCOMPARE(bookmarks(*manager).size(), 3u);
        QVERIFY(UserDefaults::standard().boolForKey(kMigrationFlag));
        relaunch(manager);
        QCOMPARE(bookmarks(*manager).size(), 3u);
    }

    void damagedStoreIsMovedAsideAndFreshStoreOpens()
    {
        const QString storePath = QDir(m_documents).filePath("Skyvane.sqlite");
        const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray(8000, '\x5a');
        {
            QFile file(storePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Unresolved error .*Skyvane.sqlite"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("could not be opened; it is kept as .*unreadable-"));
        TARNCoreDataManager manager;
        const QStringList aside = QDir(m_documents).entryList({ "Skyvane.sqlite.unreadable-*" });
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(m_documents).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);

        manager.managedObjectContext()->insertNewObject<TARNBookmark>()->setBookmarkName("Gatwick");
        QVERIFY(!manager.saveContext());
        TARNCoreDataManager reopened;
        QCOMPARE(bookmarks(reopened).size(), 1u);
    }

    void childContextChangesReachStoreWhenMainContextSaves()
    {
        TARNCoreDataManager manager;
        auto child = manager.newChildContext();
        QString uuid;
        child->performAndWait([&] {
            auto alert = child->insertNewObject<TARNAlert>();
            alert->setAlertValue("BAW123");
            alert->setAlertType(5);
            alert->setAlertMaxLat(180.0);
            uuid = alert->alertuuid();
            QVERIFY(!child->save());
        });
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(TARNCoreDataManager().managedObjectContext()->countForFetchRequest({ "TARNAlert" }), 0);
        QVERIFY(!manager.saveContext());
        TARNCoreDataManager reopened;
        const auto alerts = reopened.managedObjectContext()->fetch<TARNAlert>({});
        QCOMPARE(alerts.size(), 1u);
        QCOMPARE(alerts.front()->alertuuid(), uuid);
        QCOMPARE(alerts.front()->alertType(), QVariant(qint64(5)));
        QVERIFY(!alerts.front()->alertID().isValid());
    }

    void filterDetailsBelongToTheirFilter()
    {
        {
            TARNCoreDataManager manager;
            auto filter = manager.managedObjectContext()->insertNewObject<TARNFilter>();
            filter->setFilterName("Heavies");
            filter->setFilterActive(true);
            for (int kind : { 4, 5, 6 }) {
                auto detail = manager.managedObjectContext()->insertNewObject<TARNFilterDetail>();
                detail->setFilterDetailType(kind);
                detail->setFilterLowerLimit(0.0f);
                detail->setFilterUpperLimit(1.0f);
                filter->addChildFilter(detail);
            }
            QVERIFY(!manager.saveContext());
        }
        TARNCoreDataManager manager;
        auto filters = manager.managedObjectContext()->fetch<TARNFilter>({});
        QCOMPARE(filters.size(), 1u);
        const auto details = filters.front()->childFilter();
        QCOMPARE(details.size(), 3u);
        for (const auto& detail : details)
            QCOMPARE(detail->parentFilter(), filters.front());
        manager.managedObjectContext()->deleteObject(filters.front());
        QVERIFY(!manager.saveContext());
        QCOMPARE(manager.managedObjectContext()->countForFetchRequest({ "TARNFilterDetail" }), 0);
    }

    void filterSerialisesAsBase64OfItsDetails()
    {
        TARNCoreDataManager manager;
        auto filter = manager.managedObjectContext()->insertNewObject<TARNFilter>();
        filter->setFilterName("Empty");
        QCOMPARE(QByteArray::fromBase64(filter->serializedObject().toLatin1()),
            QByteArray("{\n    \"Empty\": [\n    ]\n}\n"));

        auto detail = manager.managedObjectContext()->insertNewObject<TARNFilterDetail>();
        detail->setFilterDetailType(4);
        detail->setFilterLowerLimit(0.1f);
        detail->setFilterUpperLimit(1.0f);
        filter->addChildFilter(detail);
        filter->setFilterName("Low");
        const QString text = filter->serializedObject();
        QVERIFY(!text.contains('\n'));
        const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromBase64(text.toLatin1())).object();
        QCOMPARE(document.keys(), QStringList({ "Low" }));
        const QJsonObject written = document.value("Low").toArray().first().toObject();
        QCOMPARE(written.keys(),
            QStringList({ "filterAirportType", "filterDetail", "filterDetailType", "filterLowerLimit", "filterTitle",
                "filterUpperLimit" }));
        QCOMPARE(written.value("filterDetailType"), QJsonValue(4));
        QCOMPARE(written.value("filterLowerLimit"), QJsonValue(0.1));
        QVERIFY(written.value("filterTitle").isNull());
    }

    void alertDictionaryHasEveryAttributeWithNullsForNil()
    {
        TARNCoreDataManager manager;
        auto alert = manager.managedObjectContext()->insertNewObject<TARNAlert>();
        alert->setAlertValue("N123AB");
        alert->setAlertType(0);
        const QVariantMap dictionary = alert->toDictionary();
        QCOMPARE(dictionary.size(), 12);
        QCOMPARE(dictionary.value("alertValue"), QVariant("N123AB"));
        QCOMPARE(dictionary.value("alertuuid"), QVariant(alert->alertuuid()));
        QVERIFY(dictionary.contains("alertID") && dictionary.value("alertID").isNull());
        QCOMPARE(
            QJsonDocument::fromVariant(QVariantList { dictionary }).array().first().toObject().value("alertTimesRun"),
            QJsonValue());
    }

private:
    // A restart: the next manager and the defaults read their files again.
    static void relaunch(std::unique_ptr<TARNCoreDataManager>& manager)
    {
        manager.reset();
        UserDefaults::resetStandardForTesting();
        manager = std::make_unique<TARNCoreDataManager>();
    }

    std::optional<QTemporaryDir> m_root;
    QString m_documents;
};

QTEST_GUILESS_MAIN(CoreDataManagerTest)
#include "tst_coredatamanager.moc"
