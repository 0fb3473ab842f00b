#include "StoreTestModel.h"

#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <SQLiteCpp/Database.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

Q_DECLARE_METATYPE(sv::AttributeDescription)

namespace {

ManagedObjectModel modelWith(std::vector<EntityDescription> entities)
{
    return ManagedObjectModel(QStringLiteral("Places"), std::move(entities));
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class StoreMigrationTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.emplace();
        m_path = m_dir->filePath(QStringLiteral("Places.sqlite"));
    }

    void addingAttributeAndEntityKeepsEveryRow()
    {
        constexpr int rows = 120;
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(modelWith({ storetest::placeEntity() }));
            QVERIFY(!coordinator->addSQLiteStore(m_path));
            ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::MainQueue);
            context.setPersistentStoreCoordinator(coordinator);
            for (int i = 0; i < rows; ++i) {
                auto place = context.insertNewObjectForEntityForName("Place");
                place->setValueForKey(QStringLiteral("place %1").arg(i), "name");
                place->setValueForKey(i * 0.5, "latitude");
            }
            QVERIFY(!context.save());
        }
        EntityDescription note { "Note", { { "text", AttributeType::String } }, {}, {} };
        auto coordinator
            = std::make_shared<PersistentStoreCoordinator>(modelWith({ storetest::placeEntity(true), note }));
        const auto error = coordinator->addSQLiteStore(m_path);
        QVERIFY2(!error, qPrintable(error ? error->message : QString()));
        ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::MainQueue);
        context.setPersistentStoreCoordinator(coordinator);
        const auto places = context.executeFetchRequest({ "Place", {}, { { "latitude", true } } });
        QCOMPARE(places.size(), size_t(rows));
        for (int i = 0; i < rows; ++i) {
            QCOMPARE(places[i]->valueForKey("name").toString(), QStringLiteral("place %1").arg(i));
            QCOMPARE(places[i]->valueForKey("latitude").toDouble(), i * 0.5);
            QCOMPARE(places[i]->valueForKey("visits"), QVariant(qint64(7)));
        }
        // New rows get fresh keys after the old ones, in both the old and the new entity.
        auto place = context.insertNewObjectForEntityForName("Place");
        QCOMPARE(place->objectID().primaryKey, qint64(rows + 1));
        context.insertNewObjectForEntityForName("Note")->setValueForKey("first", "text");
        QVERIFY(!context.save());
        QCOMPARE(context.countForFetchRequest({ "Note" }), 1);
        QCOMPARE(context.countForFetchRequest({ "Place" }), rows + 1);
    }

    void unmigratableChangeIsAnErrorNamingTheEntity_data()
    {
        QTest::addColumn<AttributeDescription>("changed");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("text becomes a number") << AttributeDescription { "name", AttributeType::Integer64 } << "name";
        QTest::newRow("number becomes data")
            << AttributeDescription { "latitude", AttributeType::Binary } << "latitude";
        QTest::newRow("required without default")
            << AttributeDescription { "country", AttributeType::String, {}, false } << "country";
    }

    void unmigratableChangeIsAnErrorNamingTheEntity()
    {
        QFETCH(AttributeDescription, changed);
        QFETCH(QString, attribute);
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(modelWith({ storetest::placeEntity() }));
            QVERIFY(!coordinator->addSQLiteStore(m_path));
            ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::MainQueue);
            context.setPersistentStoreCoordinator(coordinator);
            context.insertNewObjectForEntityForName("Place");
            QVERIFY(!context.save());
        }
        const QByteArray before = fileHash(m_path);
        EntityDescription place = storetest::placeEntity();
        std::erase_if(place.attributes, [&](const auto& a) { return a.name == changed.name; });
        place.attributes.push_back(changed);
        PersistentStoreCoordinator coordinator(modelWith({ place }));
        const auto error = coordinator.addSQLiteStore(m_path);
        QVERIFY(error);
        QVERIFY2(error->message.contains("entity Place"), qPrintable(error->message));
        QVERIFY2(error->message.contains(attribute), qPrintable(error->message));
        QVERIFY(!coordinator.hasStore());
        QCOMPARE(fileHash(m_path), before);
    }

    void storeWrittenOnThePhoneOpensUntouched()
    {
        const QString fixture = QStringLiteral(SKYVANE_FIXTURES_DIR "/locationDB.sqlite");
        QVERIFY(QFile::copy(fixture, m_path));
        const QByteArray before = fileHash(m_path);
        EntityDescription event { "Event",
            { { "name", AttributeType::String }, { "lat", AttributeType::Double }, { "lon", AttributeType::Double },
                { "latspan", AttributeType::Double }, { "lonspan", AttributeType::Double },
                { "comment", AttributeType::String } },
            {}, {} };
        auto coordinator
            = std::make_shared<PersistentStoreCoordinator>(ManagedObjectModel("QuillmoorLocation", { event }));
        StoreOptions options;
        options.readOnly = true;
        QVERIFY(!coordinator->addSQLiteStore(m_path, options));
        ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::MainQueue);
        context.setPersistentStoreCoordinator(coordinator);
        const auto events = context.executeFetchRequest({ "Event" });
        QCOMPARE(events.size(), 3u);
        QCOMPARE(events[1]->valueForKey("name").toString(), QStringLiteral("Heathrow stack"));
        QCOMPARE(events[1]->valueForKey("lon").toDouble(), -0.45);
        QCOMPARE(events[1]->valueForKey("lonspan").toDouble(), 0.9);
        // An attribute the old file never had reads as nil.
        QVERIFY(!events[1]->valueForKey("comment").isValid());
        QCOMPARE(fileHash(m_path), before);
    }

    void damagedFileIsAnError_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not a database")
            << QByteArray("this is not an SQLite file, just some text that is long enough").repeated(80);
        QFile fixture(QStringLiteral(SKYVANE_FIXTURES_DIR "/locationDB.sqlite"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray truncated = fixture.readAll();
        truncated.truncate(5000);
        QTest::newRow("cut short") << truncated;
    }

    void damagedFileIsAnError()
    {
        QFETCH(QByteArray, contents);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        PersistentStoreCoordinator coordinator(storetest::placesModel());
        const auto error = coordinator.addSQLiteStore(m_path);
        QVERIFY(error);
        // A failure of the file itself, not a file another writer holds: whoever opens it
        // moves a damaged file aside, while a busy one is only waited for.
        QCOMPARE(error->kind, StoreError::Kind::Failure);
        QVERIFY(!coordinator.hasStore());
    }

    void storeLockedByAnotherWriterIsInUseNotDamaged()
    {
        {
            PersistentStoreCoordinator first(storetest::placesModel());
            QVERIFY(!first.addSQLiteStore(m_path));
        }
        SQLite::Database other(m_path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        PersistentStoreCoordinator coordinator(storetest::placesModel());
        StoreOptions options;
        options.busyTimeoutMs = 50;
        const auto error = coordinator.addSQLiteStore(m_path, options);
        QVERIFY(error);
        QCOMPARE(error->kind, StoreError::Kind::InUse);
        other.exec("ROLLBACK");
        QVERIFY(!coordinator.addSQLiteStore(m_path, options));
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(StoreMigrationTest)
#include "tst_storemigration.moc"
