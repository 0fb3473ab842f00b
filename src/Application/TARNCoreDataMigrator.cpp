#include <Application/TARNCoreDataMigrator.h>

#include <Application/TARNBookmark.h>

#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCoreData)

namespace {

const QString kEvent = QStringLiteral("Event");
const QStringList kEventKeys { QStringLiteral("name"), QStringLiteral("lat"), QStringLiteral("lon"),
    QStringLiteral("latspan"), QStringLiteral("lonspan") };

} // namespace

TARNCoreDataMigrator::TARNCoreDataMigrator(QString oldStorePath)
    : m_oldStorePath(std::move(oldStorePath))
{
}

sv::ManagedObjectModel TARNCoreDataMigrator::quillmoorLocationModel()
{
    using sv::AttributeType;
    sv::EntityDescription event { kEvent,
        {
            { QStringLiteral("name"), AttributeType::String },
            { QStringLiteral("lat"), AttributeType::Double },
            { QStringLiteral("lon"), AttributeType::Double },
            { QStringLiteral("latspan"), AttributeType::Double },
            { QStringLiteral("lonspan"), AttributeType::Double },
        },
        {}, {} };
    return sv::ManagedObjectModel(QStringLiteral("QuillmoorLocation"), { event });
}

QVariantList TARNCoreDataMigrator::grabAllObjects() const
{
    // The old file stays as the older application left it: it is only read.
    auto coordinator = std::make_shared<sv::PersistentStoreCoordinator>(quillmoorLocationModel());
    sv::StoreOptions options;
    options.readOnly = true;
    if (auto error = coordinator->addSQLiteStore(m_oldStorePath, options)) {
        qCWarning(lcCoreData).noquote()
            << QStringLiteral("Unresolved error %1, %2").arg(error->message, m_oldStorePath);
        return {};
    }
    sv::ManagedObjectContext context(sv::ManagedObjectContext::ConcurrencyType::MainQueue);
    context.setPersistentStoreCoordinator(coordinator);
    std::optional<sv::StoreError> error;
    const auto events = context.executeFetchRequest({ kEvent }, &error);
    if (error)
        return {};
    QVariantList objects;
    for (const auto& event : events) {
        QVariantMap object;
        for (const QString& key : kEventKeys)
            object.insert(key, event->valueForKey(key));
        objects.append(object);
    }
    return objects;
}

bool TARNCoreDataMigrator::migrateAllObjects()
{
    const QVariantList objects = grabAllObjects();
    if (objects.isEmpty() || !m_rootContext)
        return false;
    std::vector<std::shared_ptr<TARNBookmark>> copies;
    for (const QVariant& value : objects) {
        const QVariantMap object = value.toMap();
        auto bookmark = m_rootContext->insertNewObject<TARNBookmark>();
        // An old event without a value keeps a nil there rather than stopping the copy.
        auto number = [&](const QString& key) {
            return sv::isNil(object.value(key)) ? QVariant() : QVariant(sv::doubleValue(object.value(key)));
        };
        bookmark->setBookmarkLat(number(QStringLiteral("lat")));
        bookmark->setBookmarkLon(number(QStringLiteral("lon")));
        bookmark->setBookmarkLatSpan(number(QStringLiteral("latspan")));
        bookmark->setBookmarkLonSpan(number(QStringLiteral("lonspan")));
        bookmark->setValueForKey(object.value(QStringLiteral("name")), QStringLiteral("bookmarkName"));
        copies.push_back(std::move(bookmark));
    }
    if (auto error = m_rootContext->save()) {
        qCWarning(lcCoreData).noquote() << QStringLiteral("Whoops, couldn't save: %1").arg(error->message);
        // Unsaved copies would reach the store with a later save, and the next launch copies
        // again: drop them, leave the copy marked as not done, and try again then.
        for (const auto& bookmark : copies)
            m_rootContext->deleteObject(bookmark);
        return true;
    }
    sv::UserDefaults::standard().setBool(true, QStringLiteral("kHasPerformedCoreDataMigration"));
    sv::UserDefaults::standard().synchronize();
    return true;
}
