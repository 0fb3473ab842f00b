#include <Application/TARNFilterDetail.h>

#include <Application/TARNFilter.h>

sv::EntityDescription TARNFilterDetail::entityDescription()
{
    using sv::AttributeType;
    return { entityName(),
        {
            { QStringLiteral("filterDetail"), AttributeType::String },
            { QStringLiteral("filterTitle"), AttributeType::String },
            { QStringLiteral("filterPrettyString"), AttributeType::String },
            { QStringLiteral("filterDetailType"), AttributeType::Integer16 },
            { QStringLiteral("filterLowerLimit"), AttributeType::Float },
            { QStringLiteral("filterUpperLimit"), AttributeType::Float },
            { QStringLiteral("filterAirportType"), AttributeType::Integer16 },
            { QStringLiteral("filterSource"), AttributeType::Integer32 },
        },
        { { QStringLiteral("parentFilter"), TARNFilter::entityName(), QStringLiteral("childFilter") } },
        [] { return std::make_shared<TARNFilterDetail>(); } };
}

std::shared_ptr<TARNFilter> TARNFilterDetail::parentFilter() const
{
    return std::dynamic_pointer_cast<TARNFilter>(objectForKey(QStringLiteral("parentFilter")));
}

void TARNFilterDetail::setParentFilter(const std::shared_ptr<TARNFilter>& filter)
{
    setObjectForKey(filter, QStringLiteral("parentFilter"));
}
