#include <Application/TARNFilter.h>

#include <Application/TARNFilterDetail.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

sv::EntityDescription TARNFilter::entityDescription()
{
    using sv::AttributeType;
    // Details mean nothing without their filter, so they go with it.
    return { entityName(),
        {
            { QStringLiteral("filterName"), AttributeType::String },
            { QStringLiteral("filterActive"), AttributeType::Boolean },
            { QStringLiteral("sortOrder"), AttributeType::Integer64 },
        },
        { { QStringLiteral("childFilter"), TARNFilterDetail::entityName(), QStringLiteral("parentFilter"), true, false,
            sv::DeleteRule::Cascade } },
        [] { return std::make_shared<TARNFilter>(); } };
}

std::vector<std::shared_ptr<TARNFilterDetail>> TARNFilter::childFilter() const
{
    std::vector<std::shared_ptr<TARNFilterDetail>> details;
    for (const auto& object : objectsForKey(QStringLiteral("childFilter"))) {
        if (auto detail = std::dynamic_pointer_cast<TARNFilterDetail>(object))
            details.push_back(std::move(detail));
    }
    return details;
}

void TARNFilter::addChildFilter(const std::shared_ptr<TARNFilterDetail>& detail)
{
    addObjectForKey(detail, QStringLiteral("childFilter"));
}

void TARNFilter::removeChildFilter(const std::shared_ptr<TARNFilterDetail>& detail)
{
    removeObjectForKey(detail, QStringLiteral("childFilter"));
}

namespace {

// Floats keep the digits they were given: 0.1 is written 0.1, not 0.10000000149011612.
QJsonValue jsonValue(const QVariant& value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::Float)
        return QString::number(value.toFloat(), 'g', 7).toDouble();
    return QJsonValue::fromVariant(value);
}

} // namespace

QString TARNFilter::serializedObject() const
{
    static const QStringList keys { QStringLiteral("filterAirportType"), QStringLiteral("filterDetail"),
        QStringLiteral("filterDetailType"), QStringLiteral("filterLowerLimit"), QStringLiteral("filterTitle"),
        QStringLiteral("filterUpperLimit") };
    QJsonArray details;
    for (const auto& detail : childFilter()) {
        QJsonObject object;
        for (const QString& key : keys)
            object.insert(key, jsonValue(detail->valueForKey(key)));
        details.append(object);
    }
    const QJsonObject document { { filterName(), details } };
    return QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Indented).toBase64());
}
