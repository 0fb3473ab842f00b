#pragma once

// Shared pieces of the filter tests: aircraft markers with chosen fields, stored filters with
// chosen details, and a marker collection filled with both.

#include "LiveTraffic/ApplyBatch.h"

#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Store/ManagedObjectContext.h>

#include <QByteArray>
#include <QVariantMap>

#include <memory>

namespace filtertest {

inline std::string_view view(const QVariant& value, QByteArray& keep)
{
    if (!value.isValid())
        return {};
    keep = value.toString().toUtf8();
    return std::string_view(keep.constData(), size_t(keep.size()));
}

// An aircraft with the fields of `fields` ("fltno", "callsign", "type", "route", "squawk",
// "altitude", "speed", "visFlag"); a missing text is JSON null, a missing flag is "0".
inline std::shared_ptr<TARNPlane> makePlane(const QString& hex, const QVariantMap& fields)
{
    QByteArray keep[6];
    TARNPlaneRow row;
    row.fltno = view(fields.value(QStringLiteral("fltno")), keep[0]);
    row.callsign = view(fields.value(QStringLiteral("callsign")), keep[1]);
    row.type = view(fields.value(QStringLiteral("type")), keep[2]);
    row.route = view(fields.value(QStringLiteral("route")), keep[3]);
    row.squawk = view(fields.value(QStringLiteral("squawk")), keep[4]);
    row.altitude = fields.value(QStringLiteral("altitude"), 10000).toDouble();
    row.speed = fields.value(QStringLiteral("speed"), 300).toDouble();
    row.latitude = 51.5;
    row.longitude = -0.1;
    row.mtime = 1000;
    const std::string_view flag = view(fields.value(QStringLiteral("visFlag"), QStringLiteral("0")), keep[5]);
    if (flag == "12")
        return std::make_shared<TARNFAAPlane>(TARNPlaneDataManager::sharedInstance().context(), hex, flag, row);
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), hex, flag, row);
}

// Adds a detail whose attributes are the map's keys ("filterDetailType", "filterDetail", …).
inline std::shared_ptr<TARNFilterDetail> addDetail(
    sv::ManagedObjectContext& context, const std::shared_ptr<TARNFilter>& filter, const QVariantMap& attributes)
{
    auto detail = context.insertNewObject<TARNFilterDetail>();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        QVariant value = it.value();
        if (it.key() == QLatin1String("filterLowerLimit") || it.key() == QLatin1String("filterUpperLimit"))
            value = value.toFloat();
        detail->setValueForKey(value, it.key());
    }
    detail->setParentFilter(filter);
    return detail;
}

inline std::shared_ptr<TARNFilter> addFilter(sv::ManagedObjectContext& context, const QString& name, bool active,
    const QList<QVariantMap>& details, QVariant sortOrder = {})
{
    auto filter = context.insertNewObject<TARNFilter>();
    filter->setFilterName(name);
    filter->setFilterActive(active);
    if (sortOrder.isValid())
        filter->setSortOrder(sortOrder);
    for (const QVariantMap& attributes : details)
        addDetail(context, filter, attributes);
    return filter;
}

inline QVariantMap range(int kind, double lower, double upper)
{
    return { { QStringLiteral("filterDetailType"), kind }, { QStringLiteral("filterLowerLimit"), lower },
        { QStringLiteral("filterUpperLimit"), upper } };
}

inline QVariantMap term(int kind, const QString& text)
{
    return { { QStringLiteral("filterDetailType"), kind }, { QStringLiteral("filterDetail"), text } };
}

// Replaces the collection's aircraft with `planes` and waits for the rebuild.
inline void fill(TARNQuadTreeManager& quadTree, const std::vector<std::shared_ptr<TARNPlane>>& planes)
{
    auto batch = std::make_shared<TARNMarkerBatch>();
    for (const auto& plane : planes)
        batch->add.push_back(plane);
    applyBatch(std::move(batch), quadTree);
}

inline QStringList passingHexes(TARNQuadTreeManager& quadTree)
{
    QStringList hexes;
    for (const auto& marker :
        quadTree.fetchObjectsWithClasses({ QStringLiteral("TARNPlane"), QStringLiteral("TARNFAAPlane") }, true))
        hexes << marker->uniqueID();
    hexes.sort();
    return hexes;
}

} // namespace filtertest
