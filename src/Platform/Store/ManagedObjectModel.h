#pragma once

#include <Platform/Store/StoreTypes.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sv {

class ManagedObject;

enum class AttributeType { Integer16, Integer32, Integer64, Boolean, Double, Float, String, Date, Binary };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    // Given to every new object; also fills the column when a migration adds the attribute.
    QVariant defaultValue = {};
    bool optional = true;
};

enum class DeleteRule { Nullify, Cascade };

// Every relationship has an inverse. A to-many relationship's inverse is a to-one, whose
// column in the destination's table holds the owner; many-to-many is not supported.
struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    QString inverseName;
    bool toMany = false;
    // A to-many whose order is kept (a Z_FOK_ column in the destination's table).
    bool ordered = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

// One entity: its name, attributes and relationships, and the class its objects are made of.
struct EntityDescription {
    QString name;
    std::vector<AttributeDescription> attributes;
    std::vector<RelationshipDescription> relationships;
    std::function<std::shared_ptr<ManagedObject>()> makeObject;

    [[nodiscard]] const AttributeDescription* attribute(const QString& key) const;
    [[nodiscard]] const RelationshipDescription* relationship(const QString& key) const;
};

// The entities of one store, declared in code.
class ManagedObjectModel {
public:
    ManagedObjectModel() = default;
    explicit ManagedObjectModel(QString name, std::vector<EntityDescription> entities = {});

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const std::vector<EntityDescription>& entities() const { return m_entities; }
    [[nodiscard]] const EntityDescription* entity(const QString& name) const;
    void addEntity(EntityDescription entity);

    // Names that cannot be table or column names, inverses that do not match, many-to-many.
    [[nodiscard]] std::optional<StoreError> validate() const;

private:
    QString m_name;
    std::vector<EntityDescription> m_entities;
};

// The phone platform's SQLite names: "Z" + the name in capitals.
[[nodiscard]] QString tableName(const EntityDescription& entity);
[[nodiscard]] QString columnName(const QString& attributeOrRelationship);
[[nodiscard]] QString orderColumnName(const QString& inverseRelationship);

// A value coerced to the attribute's type; a null or invalid value stays invalid (nil).
[[nodiscard]] QVariant coerced(const QVariant& value, AttributeType type);

} // namespace sv
