#include <Application/TARNBookmark.h>

#include <QUuid>

sv::EntityDescription TARNBookmark::entityDescription()
{
    using sv::AttributeType;
    return { entityName(),
        {
            { QStringLiteral("bookmarkName"), AttributeType::String },
            { QStringLiteral("bookmarkLat"), AttributeType::Double },
            { QStringLiteral("bookmarkLon"), AttributeType::Double },
            { QStringLiteral("bookmarkLatSpan"), AttributeType::Double },
            { QStringLiteral("bookmarkLonSpan"), AttributeType::Double },
            { QStringLiteral("bookmarkHomeSet"), AttributeType::Boolean },
            { QStringLiteral("bookmarkuuid"), AttributeType::String },
            { QStringLiteral("sortOrder"), AttributeType::Integer64 },
        },
        {}, [] { return std::make_shared<TARNBookmark>(); } };
}

QString TARNBookmark::generateUniqueID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void TARNBookmark::awakeFromInsert()
{
    sv::ManagedObject::awakeFromInsert();
    setValueForKey(generateUniqueID(), QStringLiteral("bookmarkuuid"));
}
