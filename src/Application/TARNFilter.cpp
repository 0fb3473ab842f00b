#include "TARNFilter.h"

#include "TARNFilterDetail.h"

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
