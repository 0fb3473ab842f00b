#include <ViewControllers/MapView/Data/TARNChartObject.h>

#include <Platform/Foundation/Values.h>
#include <Platform/Map/TileOverlay.h>

#include <QStringList>
#include <QUrl>

namespace {

constexpr int kWorldMaximumZoom = 20;

QVariantMap metadataOf(const QVariantMap& record)
{
    return record.value(QStringLiteral("product_metadata")).toMap();
}

} // namespace

TARNChartObject::TARNChartObject(
    const QVariantMap& record, const sv::MapRect& bounds, const sv::Coordinate2D& coordinate)
    : m_url(sv::stringValue(record.value(QStringLiteral("product_url"))))
    , m_name(sv::stringValue(record.value(QStringLiteral("product_description"))))
    , m_bounds(bounds)
    , m_coordinate(coordinate)
{
    const QVariantMap metadata = metadataOf(record);
    const QVariant minimum = metadata.value(QStringLiteral("minzoom"));
    const QVariant maximum = metadata.value(QStringLiteral("maxzoom"));
    m_minZoom = sv::isNil(minimum) ? 0 : int(sv::integerValue(minimum));
    m_maxZoom = sv::isNil(maximum) ? kWorldMaximumZoom : int(sv::integerValue(maximum));

    m_overlay = sv::TileOverlay::withUrlTemplate(m_url + QStringLiteral("{z}/{x}/{y}.png"));
    // The vector kit's layer asks for each tile's address; it holds nothing of the chart but
    // its prefix, so a layer still on a map never keeps a released chart alive.
    const QString prefix = m_url;
    m_tileLayer = sv::TileOverlay::withUrlConstructor([prefix](int x, int y, int zoom) {
        return QUrl(prefix + QStringLiteral("%1/%2/%3.png").arg(zoom).arg(x).arg(y));
    });
    for (const auto& layer : { m_overlay, m_tileLayer }) {
        layer->setZoomRange(m_minZoom, m_maxZoom);
        layer->setBounds(m_bounds);
        layer->setOpacity(m_opacity);
    }
}

TARNChartObject::~TARNChartObject() = default;

sv::MapRect TARNChartObject::boundsFromCorners(const sv::Coordinate2D& a, const sv::Coordinate2D& b)
{
    const sv::MapPoint first = sv::mapPointForCoordinate(a);
    const sv::MapPoint second = sv::mapPointForCoordinate(b);
    return sv::mapRectMake(std::min(first.x, second.x), std::min(first.y, second.y), std::abs(first.x - second.x),
        std::abs(first.y - second.y));
}

std::shared_ptr<TARNChartObject> TARNChartObject::fromRecord(const QVariantMap& record)
{
    const QString url = sv::stringValue(record.value(QStringLiteral("product_url")));
    const QString name = sv::stringValue(record.value(QStringLiteral("product_description")));
    if (url.isEmpty() || name.isEmpty())
        return nullptr;
    sv::MapRect bounds = sv::mapRectWorld();
    const QStringList corners = sv::stringValue(metadataOf(record).value(QStringLiteral("bounds"))).split(u',');
    if (corners.size() == 4) {
        bool ok[4] = {};
        const double values[4] = { corners[0].toDouble(&ok[0]), corners[1].toDouble(&ok[1]),
            corners[2].toDouble(&ok[2]), corners[3].toDouble(&ok[3]) };
        if (ok[0] && ok[1] && ok[2] && ok[3])
            bounds = boundsFromCorners({ values[1], values[0] }, { values[3], values[2] });
    }
    const sv::Coordinate2D centre = sv::coordinateForMapPoint({ bounds.midX(), bounds.midY() });
    return std::make_shared<TARNChartObject>(record, bounds, centre);
}
