/*
 * Polls the application API for ash areas and turns a reply into map polygons that replace the
 * earlier set. A check announces the areas already held and polls again once they are too old; a
 * parsed reply stamps the time and posts the same notification, so observers read polyArray()
 * either way. A failed poll leaves areas and time as they were, so a later check polls again.
 */
#include <ViewControllers/MapView/Data/TARNVolcanoManager.h>

#include <ViewControllers/MapView/Data/TARNFreshRequest.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapShapes.h>

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcVolcano, "skyvane.mapscreen.volcano")

namespace {

void postOverlayChange()
{
    sv::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kVolcanoOverlayChangeNotification));
}

// An area's ring in map points. A ring that crosses the 180th meridian keeps running east past
// the world's edge instead of jumping back across the whole map.
std::vector<sv::MapPoint> ringOf(const QVariantList& points)
{
    std::vector<sv::MapPoint> ring;
    ring.reserve(size_t(points.size()));
    for (const QVariant& element : points) {
        const QVariantMap point = element.toMap();
        sv::MapPoint mapPoint = sv::mapPointForCoordinate({ sv::doubleValue(point.value(QStringLiteral("lat"))),
            sv::doubleValue(point.value(QStringLiteral("lon"))) });
        if (!ring.empty()) {
            const double previous = ring.back().x;
            // For a world W wide, a point at 0.99 W followed by one at 0.01 W differs by -0.98 W;
            // the second loop adds W and gives 1.01 W, right beside its neighbour.
            while (mapPoint.x - previous > sv::kMapWorldWidth / 2)
                mapPoint.x -= sv::kMapWorldWidth;
            while (previous - mapPoint.x > sv::kMapWorldWidth / 2)
                mapPoint.x += sv::kMapWorldWidth;
        }
        ring.push_back(mapPoint);
    }
    return ring;
}

} // namespace

TARNVolcanoManager& TARNVolcanoManager::sharedInstance()
{
    static TARNVolcanoManager manager;
    return manager;
}

TARNVolcanoManager::TARNVolcanoManager()
    : m_clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
}

TARNVolcanoManager::~TARNVolcanoManager() = default;

void TARNVolcanoManager::checkforOverlay()
{
    if (m_polyArray.isEmpty()) {
        pollForOverlay();
        return;
    }
    postOverlayChange();
    // Held areas are announced before any poll, so they draw without waiting. A reply exactly 600
    // seconds old still counts as fresh.
    if (m_clock() - m_lastUpdate > kRefreshInterval)
        pollForOverlay();
}

void TARNVolcanoManager::pollForOverlay()
{
    if (!m_network)
        m_network = std::make_unique<sv::HTTPRequestOperationManager>();
    QString base = sv::ServiceConfiguration::shared().appAPIBaseURL();
    if (!base.endsWith(u'/'))
        base += u'/';
    ++m_pollsSent;
    (void)getFresh(
        *m_network, QUrl(base + QStringLiteral("APPAPIv2/vaa.php"), QUrl::StrictMode),
        [this](const auto&, const QVariant& reply) {
            parseJSON(reply);
            ++m_pollsAnswered;
        },
        [this](const auto&, const sv::Error& error) {
            qCWarning(lcVolcano) << error.localizedDescription;
            ++m_pollsAnswered;
        });
}

void TARNVolcanoManager::parseJSON(const QVariant& reply)
{
    // Cleared before the reply is looked at: one that is not a map, or holds no areas, leaves the
    // list empty, and checkforOverlay() then polls at every call whatever m_lastUpdate says.
    m_polyArray.clear();
    const QVariantMap areas = reply.toMap();
    for (auto it = areas.constBegin(); it != areas.constEnd(); ++it) {
        if (it.key() == QLatin1String("position") || it.value().typeId() != QMetaType::QVariantList)
            continue;
        m_polyArray.append(std::make_shared<sv::MapPolygon>(ringOf(it.value().toList())));
    }
    m_lastUpdate = m_clock();
    postOverlayChange();
}
