#include <Platform/Store/ManagedObjectModel.h>

#include <Platform/Store/ManagedObject.h>

#include <Platform/Foundation/Values.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace sv {

const AttributeDescription* EntityDescription::attribute(const QString& key) const
{
    for (const auto& attribute : attributes) {
        if (attribute.name == key)
            return &attribute;
    }
    return nullptr;
}

const RelationshipDescription* EntityDescription::relationship(const QString& key) const
{
    for (const auto& relationship : relationships) {
        if (relationship.name == key)
            return &relationship;
    }
    return nullptr;
}

ManagedObjectModel::ManagedObjectModel(QString name, std::vector<EntityDescription> entities)
    : m_name(std::move(name))
    , m_entities(std::move(entities))
{
}

const EntityDescription* ManagedObjectModel::entity(const QString& name) const
{
    for (const auto& entity : m_entities) {
        if (entity.name == name)
            return &entity;
    }
    return nullptr;
}

void ManagedObjectModel::addEntity(EntityDescription entity)
{
    m_entities.push_back(std::move(entity));
}

std::optional<StoreError> ManagedObjectModel::validate() const
{
    // Names become SQL identifiers, so only plain ones are accepted.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    QSet<QString> tables;
    for (const auto& entity : m_entities) {
        if (!plainName.match(entity.name).hasMatch())
            return StoreError { QStringLiteral("Entity name \"%1\" is not a plain identifier").arg(entity.name) };
        if (tables.contains(tableName(entity)))
            return StoreError { QStringLiteral("Entity %1 is declared twice").arg(entity.name) };
        tables.insert(tableName(entity));
        QSet<QString> columns;
        auto takeColumn = [&](const QString& key) -> std::optional<StoreError> {
            if (!plainName.match(key).hasMatch())
                return StoreError {
                    QStringLiteral("Entity %1: \"%2\" is not a plain identifier").arg(entity.name, key)
                };
            if (columns.contains(columnName(key)))
                return StoreError {
                    QStringLiteral("Entity %1: \"%2\" clashes with another property").arg(entity.name, key)
                };
            columns.insert(columnName(key));
            return std::nullopt;
        };
        for (const auto& attribute : entity.attributes) {
            if (auto error = takeColumn(attribute.name))
                return error;
        }
        for (const auto& relationship : entity.relationships) {
            if (auto error = takeColumn(relationship.name))
                return error;
            const EntityDescription* destination = this->entity(relationship.destinationEntity);
            if (!destination)
                return StoreError { QStringLiteral("Entity %1: relationship %2 leads to the unknown entity %3")
                                        .arg(entity.name, relationship.name, relationship.destinationEntity) };
            const RelationshipDescription* inverse = destination->relationship(relationship.inverseName);
            if (!inverse || inverse->inverseName != relationship.name || inverse->destinationEntity != entity.name)
                return StoreError { QStringLiteral("Entity %1: relationship %2 has no matching inverse")
                                        .arg(entity.name, relationship.name) };
            if (relationship.toMany && inverse->toMany)
                return StoreError { QStringLiteral("Entity %1: many-to-many relationship %2 is not supported")
                                        .arg(entity.name, relationship.name) };
        }
    }
    return std::nullopt;
}

QString tableName(const EntityDescription& entity)
{
    return QStringLiteral("Z") + entity.name.toUpper();
}

QString columnName(const QString& attributeOrRelationship)
{
    return QStringLiteral("Z") + attributeOrRelationship.toUpper();
}

QString orderColumnName(const QString& inverseRelationship)
{
    return QStringLiteral("Z_FOK_") + inverseRelationship.toUpper();
}

QVariant coerced(const QVariant& value, AttributeType type)
{
    if (isNil(value))
        return {};
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return QVariant::fromValue(integerValue(value));
    case AttributeType::Boolean:
        return boolValue(value);
    case AttributeType::Double:
        return doubleValue(value);
    case AttributeType::Float:
        return floatValue(value);
    case AttributeType::String:
        return stringValue(value);
    case AttributeType::Date:
        if (value.metaType().id() == QMetaType::QDateTime)
            return value;
        return {};
    case AttributeType::Binary:
        return value.toByteArray();
    }
    return {};
}

} // namespace sv
