#include "StoreTestModel.h"

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <atomic>

using namespace sv;
using storetest::Place;

Q_DECLARE_METATYPE(sv::Predicate)

namespace {

std::shared_ptr<PersistentStoreCoordinator> openStore(const QString& path)
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(storetest::placesModel());
    const auto error = coordinator->addSQLiteStore(path);
    if (error)
        qWarning() << error->message;
    return error ? nullptr : coordinator;
}

std::unique_ptr<ManagedObjectContext> mainContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    auto context = std::make_unique<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(std::move(coordinator));
    return context;
}

// What a second process would find in the file right now.
qsizetype rowsInFile(const QString& path, const QString& entity)
{
    auto coordinator = openStore(path);
    auto context = mainContext(coordinator);
    return context->countForFetchRequest({ entity });
}

} // namespace

class ObjectStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Places.sqlite"));
    }
    void cleanup()
    {
        QFile::remove(m_path);
        QFile::remove(m_path + "-wal");
        QFile::remove(m_path + "-shm");
    }

    void savedObjectsReloadThroughMainContext()
    {
        const QDateTime visited(QDate(2024, 5, 17), QTime(13, 45, 10), QTimeZone::utc());
        {
            auto context = mainContext(openStore(m_path));
            auto place = context->insertNewObject<Place>();
            QCOMPARE(place->name(), QStringLiteral("unnamed"));
            QCOMPARE(place->valueForKey("favourite"), QVariant(false));
            place->setValueForKey("Zürich ✈", "name");
            place->setValueForKey(47.4647, "latitude");
            place->setValueForKey(QStringLiteral("42"), "rank");
            place->setValueForKey(true, "favourite");
            place->setValueForKey(1.5f, "weight");
            place->setValueForKey(visited, "visited");
            place->setValueForKey(QByteArray("\x00\x01\xff", 3), "picture");
            QVERIFY(context->hasChanges());
            QVERIFY(!context->save());
            QVERIFY(!context->hasChanges());
        }
        auto context = mainContext(openStore(m_path));
        const auto places = context->fetch<Place>({});
        QCOMPARE(places.size(), 1u);
        const auto& place = places.front();
        QCOMPARE(place->name(), QStringLiteral("Zürich ✈"));
        QCOMPARE(place->latitude(), 47.4647);
        QCOMPARE(place->valueForKey("rank"), QVariant(qint64(42)));
        QCOMPARE(place->valueForKey("favourite"), QVariant(true));
        QCOMPARE(place->valueForKey("weight").toFloat(), 1.5f);
        QCOMPARE(place->valueForKey("visited").toDateTime(), visited);
        QCOMPARE(place->valueForKey("picture").toByteArray(), QByteArray("\x00\x01\xff", 3));
    }

    void storeFileUsesThePhoneLayout()
    {
        {
            auto context = mainContext(openStore(m_path));
            context->insertNewObject<Place>()->setValueForKey("Gander", "name");
            context->insertNewObject<Place>();
            QVERIFY(!context->save());
        }
        SQLite::Database file(m_path.toStdString());
        SQLite::Statement journal(file, "PRAGMA journal_mode");
        QVERIFY(journal.executeStep());
        QCOMPARE(QString::fromStdString(journal.getColumn(0).getString()), QStringLiteral("wal"));
        SQLite::Statement row(file,
            "SELECT p.Z_PK, p.Z_ENT, p.Z_OPT, p.ZNAME, k.Z_NAME, k.Z_MAX FROM ZPLACE p JOIN Z_PRIMARYKEY k ON k.Z_ENT "
            "= p.Z_ENT ORDER BY p.Z_PK");
        QVERIFY(row.executeStep());
        QCOMPARE(row.getColumn(0).getInt64(), 1);
        QCOMPARE(row.getColumn(2).getInt64(), 1);
        QCOMPARE(QString::fromStdString(row.getColumn(3).getString()), QStringLiteral("Gander"));
        QCOMPARE(QString::fromStdString(row.getColumn(4).getString()), QStringLiteral("Place"));
        QCOMPARE(row.getColumn(5).getInt64(), 2);
        // Entities are numbered alphabetically in a new store, as on the phone.
        SQLite::Statement numbers(file, "SELECT Z_NAME FROM Z_PRIMARYKEY ORDER BY Z_ENT");
        QStringList names;
        while (numbers.executeStep())
            names << QString::fromStdString(numbers.getColumn(0).getString());
        QCOMPARE(names, QStringList({ "Folder", "Item", "Place" }));
        SQLite::Statement metadata(file, "SELECT Z_VERSION, length(Z_UUID), length(Z_PLIST) > 0 FROM Z_METADATA");
        QVERIFY(metadata.executeStep());
        QCOMPARE(metadata.getColumn(1).getInt64(), 36);
        QCOMPARE(metadata.getColumn(2).getInt64(), 1);
        QVERIFY(file.tableExists("ZFOLDER") && file.tableExists("ZITEM"));
    }

    void childSaveReachesFileOnlyWhenParentSaves()
    {
        auto main = mainContext(openStore(m_path));
        ManagedObjectContext child(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        child.setParentContext(main.get());
        child.performAndWait([&] {
            child.insertNewObject<Place>()->setValueForKey("Shannon", "name");
            QVERIFY(!child.save());
        });
        QVERIFY(main->hasChanges());
        QCOMPARE(main->countForFetchRequest({ "Place" }), 1);
        QCOMPARE(rowsInFile(m_path, "Place"), 0);

        QVERIFY(!main->save());
        QCOMPARE(rowsInFile(m_path, "Place"), 1);

        // An edit made in a child reaches the file the same way.
        child.performAndWait([&] {
            auto places = child.fetch<Place>({});
            QCOMPARE(places.size(), 1u);
            places.front()->setValueForKey(52.7, "latitude");
            QVERIFY(!child.save());
        });
        QVERIFY(!main->save());
        auto reread = mainContext(openStore(m_path));
        QCOMPARE(reread->fetch<Place>({}).front()->latitude(), 52.7);
    }

    void childFromWorkerThreadSeesParentChanges()
    {
        auto main = mainContext(openStore(m_path));
        main->insertNewObject<Place>()->setValueForKey("Keflavik", "name");
        ManagedObjectContext child(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        child.setParentContext(main.get());
        std::atomic<int> seen { -1 };
        child.perform([&] {
            seen = int(child.countForFetchRequest({ "Place" }));
            child.insertNewObject<Place>();
            (void)child.save();
        });
        QTRY_COMPARE(seen.load(), 1);
        QTRY_COMPARE(main->countForFetchRequest({ "Place" }), 2);
    }

    void privateContextSavingConcurrentlyWithMainLosesNothing()
    {
        auto coordinator = openStore(m_path);
        auto main = mainContext(coordinator);
        auto shared = main->insertNewObject<Place>();
        QVERIFY(!main->save());
        const ObjectID sharedID = shared->objectID();

        ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        background.setPersistentStoreCoordinator(coordinator);
        constexpr int perSide = 200;
        std::atomic<bool> done { false };
        std::atomic<int> failures { 0 };
        background.perform([&] {
            for (int i = 0; i < perSide; ++i) {
                background.insertNewObject<Place>()->setValueForKey(QStringLiteral("bg %1").arg(i), "name");
                if (i == perSide / 2)
                    background.objectWithID(sharedID)->setValueForKey(12.5, "latitude");
                if (background.save())
                    ++failures;
            }
            done = true;
        });
        for (int i = 0; i < perSide; ++i) {
            main->insertNewObject<Place>()->setValueForKey(QStringLiteral("main %1").arg(i), "name");
            if (i == perSide / 2)
                shared->setValueForKey("both", "name");
            QVERIFY(!main->save());
        }
        QTRY_VERIFY(done.load());
        QCOMPARE(failures.load(), 0);

        auto reread = mainContext(openStore(m_path));
        QCOMPARE(reread->countForFetchRequest({ "Place" }), 2 * perSide + 1);
        // Each side wrote only what it changed, so both edits of the shared object survive.
        auto bothEdits = reread->objectWithID(sharedID);
        QCOMPARE(bothEdits->valueForKey("name").toString(), QStringLiteral("both"));
        QCOMPARE(bothEdits->valueForKey("latitude").toDouble(), 12.5);
        // And the main context sees the other's rows on its next fetch.
        QCOMPARE(main->countForFetchRequest({ "Place" }), 2 * perSide + 1);
    }

    void fetchAppliesPredicateSortAndLimit_data()
    {
        QTest::addColumn<Predicate>("predicate");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("names");
        const Predicate everything;
        QTest::newRow("all, nil rank first, then by name")
            << everything << 0 << QStringList { "Cork", "Dublin", "Belfast", "Athlone" };
        QTest::newRow("limit") << everything << 2 << QStringList { "Cork", "Dublin" };
        QTest::newRow("key equals a number") << Predicate::keyEquals("rank", 2) << 0 << QStringList { "Belfast" };
        QTest::newRow("or") << (Predicate::keyEquals("rank", 3) || Predicate::keyEquals("name", "Cork")) << 0
                            << QStringList { "Cork", "Athlone" };
        QTest::newRow("typed and negated") << !Predicate::of<Place>([](const Place& p) { return p.latitude() > 54; })
                                           << 0 << QStringList { "Cork", "Dublin", "Athlone" };
        QTest::newRow("text is not a number") << Predicate::keyEquals("rank", "2") << 0 << QStringList {};
        QTest::newRow("nil rank") << Predicate::keyEquals("rank", QVariant()) << 0 << QStringList { "Cork", "Dublin" };
    }

    void fetchAppliesPredicateSortAndLimit()
    {
        QFETCH(Predicate, predicate);
        QFETCH(int, limit);
        QFETCH(QStringList, names);
        auto context = mainContext(openStore(m_path));
        const struct {
            const char* name;
            double latitude;
            QVariant rank;
        } rows[] = { { "Athlone", 53.42, 3 }, { "Belfast", 54.6, 2 }, { "Cork", 51.9, {} }, { "Dublin", 53.35, {} } };
        for (const auto& row : rows) {
            auto place = context->insertNewObject<Place>();
            place->setValueForKey(row.name, "name");
            place->setValueForKey(row.latitude, "latitude");
            place->setValueForKey(row.rank, "rank");
        }
        // Half saved and half pending: a fetch sees both.
        QVERIFY(!context->save());
        context->fetch<Place>({ {}, Predicate::keyEquals("name", "Dublin") })
            .front()
            ->setValueForKey(53.35, "latitude");
        const FetchRequest request { "Place", predicate, { { "rank", true }, { "name", true } }, limit };
        QStringList fetched;
        for (const auto& place : context->fetch<Place>(request))
            fetched << place->name();
        QCOMPARE(fetched, names);
        QCOMPARE(context->countForFetchRequest(request), names.size());
    }

    void relationshipsKeepInverseOrderAndDeleteRules()
    {
        ObjectID folderID;
        {
            auto context = mainContext(openStore(m_path));
            auto folder = context->insertNewObjectForEntityForName("Folder");
            folderID = folder->objectID();
            for (const char* label : { "c", "a", "b" }) {
                auto item = context->insertNewObjectForEntityForName("Item");
                item->setValueForKey(label, "label");
                folder->addObjectForKey(item, "items");
            }
            auto loose = context->insertNewObjectForEntityForName("Item");
            loose->setValueForKey("loose", "label");
            QVERIFY(!context->save());
        }
        auto context = mainContext(openStore(m_path));
        auto folder = context->objectWithID(folderID);
        QVERIFY(folder);
        QStringList labels;
        for (const auto& item : folder->objectsForKey("items")) {
            labels << item->valueForKey("label").toString();
            QCOMPARE(item->objectForKey("folder"), folder);
        }
        QCOMPARE(labels, QStringList({ "c", "a", "b" }));

        // Moving an item to another folder takes it out of the first.
        auto other = context->insertNewObjectForEntityForName("Folder");
        auto moved = folder->objectsForKey("items").front();
        moved->setObjectForKey(other, "folder");
        QCOMPARE(folder->objectsForKey("items").size(), 2u);
        QCOMPARE(other->objectsForKey("items").size(), 1u);

        // The folder's items go with it (cascade); the item's folder is nullified.
        context->deleteObject(folder);
        QVERIFY(!context->save());
        auto reread = mainContext(openStore(m_path));
        QStringList left;
        for (const auto& item : reread->executeFetchRequest({ "Item", {}, { { "label", true } } }))
            left << item->valueForKey("label").toString();
        QCOMPARE(left, QStringList({ "c", "loose" }));
        reread->deleteObject(reread->executeFetchRequest({ "Item", Predicate::keyEquals("label", "c") }).front());
        QVERIFY(!reread->save());
        QCOMPARE(reread->executeFetchRequest({ "Folder" }).size(), 1u);
        QVERIFY(reread->executeFetchRequest({ "Folder" }).front()->objectsForKey("items").empty());
    }

    void rollbackForgetsUnsavedChanges()
    {
        auto context = mainContext(openStore(m_path));
        auto kept = context->insertNewObject<Place>();
        kept->setValueForKey("Prestwick", "name");
        QVERIFY(!context->save());
        kept->setValueForKey("changed", "name");
        context->insertNewObject<Place>();
        context->rollback();
        QVERIFY(!context->hasChanges());
        QCOMPARE(context->countForFetchRequest({ "Place" }), 1);
        QCOMPARE(kept->name(), QStringLiteral("Prestwick"));
    }

    void saveAnnouncesItsChanges()
    {
        auto context = mainContext(openStore(m_path));
        auto first = context->insertNewObject<Place>();
        QVERIFY(!context->save());
        QVariantMap userInfo;
        auto observer
            = NotificationCenter::defaultCenter().addObserverForName(ManagedObjectContext::didSaveNotification,
                context.get(), nullptr, [&](const Notification& n) { userInfo = n.userInfo; });
        first->setValueForKey("Reykjavik", "name");
        auto second = context->insertNewObject<Place>();
        QVERIFY(!context->save());
        QCOMPARE(userInfo.value("inserted").toList(), QVariantList({ second->objectID().toString() }));
        QCOMPARE(userInfo.value("updated").toList(), QVariantList({ first->objectID().toString() }));
        QVERIFY(userInfo.value("deleted").toList().isEmpty());
        // Nothing to save: no write, no announcement.
        userInfo.clear();
        QVERIFY(!context->save());
        QVERIFY(userInfo.isEmpty());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(ObjectStoreTest)
#include "tst_objectstore.moc"
