#include <Application/TARNAlert.h>

#include <QUuid>

sv::EntityDescription TARNAlert::entityDescription()
{
    using sv::AttributeType;
    return { entityName(),
        {
            { QStringLiteral("alertID"), AttributeType::Integer64 },
            { QStringLiteral("alertType"), AttributeType::Integer64 },
            { QStringLiteral("alertValue"), AttributeType::String },
            { QStringLiteral("alertName"), AttributeType::String },
            { QStringLiteral("alertuuid"), AttributeType::String },
            { QStringLiteral("alertIsOneShot"), AttributeType::Boolean },
            { QStringLiteral("alertMaxLat"), AttributeType::Double },
            { QStringLiteral("alertMinLat"), AttributeType::Double },
            { QStringLiteral("alertMaxLon"), AttributeType::Double },
            { QStringLiteral("alertMinLon"), AttributeType::Double },
            { QStringLiteral("lastUpdated"), AttributeType::Double },
            { QStringLiteral("alertTimesRun"), AttributeType::Integer64 },
        },
        {}, [] { return std::make_shared<TARNAlert>(); } };
}

QString TARNAlert::generateUniqueID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void TARNAlert::awakeFromInsert()
{
    sv::ManagedObject::awakeFromInsert();
    setAlertuuid(generateUniqueID());
}

QVariantMap TARNAlert::toDictionary() const
{
    QVariantMap dictionary;
    for (const auto& attribute : entity().attributes) {
        const QVariant value = valueForKey(attribute.name);
        dictionary.insert(attribute.name, value.isValid() ? value : QVariant::fromValue(nullptr));
    }
    return dictionary;
}
