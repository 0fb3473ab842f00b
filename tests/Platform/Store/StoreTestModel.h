#pragma once

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>

// A small model with every attribute kind and an ordered one-to-many relationship.
namespace storetest {

class Place : public sv::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Place"); }
    QString name() const { return valueForKey(QStringLiteral("name")).toString(); }
    double latitude() const { return valueForKey(QStringLiteral("latitude")).toDouble(); }

protected:
    void awakeFromInsert() override { setValueForKey(QStringLiteral("unnamed"), QStringLiteral("name")); }
};

inline sv::EntityDescription placeEntity(bool withVisits = false)
{
    using sv::AttributeType;
    sv::EntityDescription entity { QStringLiteral("Place"),
        {
            { QStringLiteral("name"), AttributeType::String },
            { QStringLiteral("latitude"), AttributeType::Double },
            { QStringLiteral("rank"), AttributeType::Integer32 },
            { QStringLiteral("favourite"), AttributeType::Boolean, false },
            { QStringLiteral("weight"), AttributeType::Float },
            { QStringLiteral("visited"), AttributeType::Date },
            { QStringLiteral("picture"), AttributeType::Binary },
        },
        {}, [] { return std::make_shared<Place>(); } };
    if (withVisits)
        entity.attributes.push_back({ QStringLiteral("visits"), AttributeType::Integer64, 7 });
    return entity;
}

inline sv::ManagedObjectModel placesModel()
{
    using sv::AttributeType;
    sv::EntityDescription folder { QStringLiteral("Folder"), { { QStringLiteral("title"), AttributeType::String } },
        { { QStringLiteral("items"), QStringLiteral("Item"), QStringLiteral("folder"), true, true,
            sv::DeleteRule::Cascade } },
        {} };
    sv::EntityDescription item { QStringLiteral("Item"), { { QStringLiteral("label"), AttributeType::String } },
        { { QStringLiteral("folder"), QStringLiteral("Folder"), QStringLiteral("items") } }, {} };
    return sv::ManagedObjectModel(QStringLiteral("Places"), { placeEntity(), folder, item });
}

} // namespace storetest
