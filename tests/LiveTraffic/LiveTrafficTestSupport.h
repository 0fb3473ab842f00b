#pragma once

// Shared pieces of the live-traffic tests: a private application root, a data source that
// shows a fixed part of the map, a recorder of the three notifications, and helpers over
// the shared marker collection.

#include "ApplyBatch.h"
#include "WaitFor.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace livetest {

// The map a test "shows": a region, padded the way the map screen pads it.
class FixedDataSource : public TARNPlaneDataManagerDataSource {
public:
    explicit FixedDataSource(sv::CoordinateRegion region)
        : m_rect(sv::mapRectForCoordinateRegion(region))
    {
    }
    sv::MapRect visibleMapRect() const override { return m_rect; }
    sv::MapRect visibleMapRectWithMetersPadding(double meters) const override
    {
        const sv::Coordinate2D centre = sv::coordinateForMapPoint({ m_rect.midX(), m_rect.midY() });
        const double pad = meters * sv::mapPointsPerMeterAtLatitude(centre.latitude);
        return sv::mapRectMake(
            m_rect.origin.x - pad, m_rect.origin.y - pad, m_rect.size.width + 2 * pad, m_rect.size.height + 2 * pad);
    }
    void setRect(const sv::MapRect& rect) { m_rect = rect; }

private:
    sv::MapRect m_rect;
};

// Records the names of the live-traffic notifications in the order the main queue sees them.
class NotificationRecorder {
public:
    NotificationRecorder()
    {
        for (const char* name : { TARNQuadTreeManager::kDidUpdateNotification,
                 TARNPlaneDataManager::kLiveDataUpdatedNotification, TARNQuadTreeManager::kNeedsRedrawNotification }) {
            m_observers.push_back(sv::NotificationCenter::defaultCenter().addObserverForName(QString::fromLatin1(name),
                nullptr, &sv::DispatchQueue::main(), [this](const sv::Notification& notification) {
                    names << notification.name;
                    if (notification.name == QLatin1String(TARNPlaneDataManager::kLiveDataUpdatedNotification))
                        deltaFlags << notification.userInfo.value(QStringLiteral("delta")).toBool();
                }));
        }
    }
    [[nodiscard]] int liveDataCount() const
    {
        return int(names.count(QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification)));
    }
    void clear()
    {
        names.clear();
        deltaFlags.clear();
    }

    QStringList names;
    QList<bool> deltaFlags;

private:
    std::vector<sv::NotificationObserver> m_observers;
};

inline void useTemporaryRoot(QTemporaryDir& dir)
{
    sv::ApplicationPaths::setRootForTesting(dir.path());
}

// Runs what the main queue holds so far.
inline void flushMainQueue()
{
    if (!waitfor::mainQueueDrained())
        qWarning("the main queue did not come round");
}

// Waits until every batch queued so far has been applied.
inline void drainCollection()
{
    // Test servers answer on this thread: wait with its events running.
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    if (!QTest::qWaitFor(
            [&] {
                return manager.networkQueue().operationCount() == 0
                    && manager.networkMetadataQueue().operationCount() == 0;
            },
            30000))
        qWarning("requests still running");
    TARNPlaneDataManager::sharedInstance().networkDispatchQueue().sync([] {});
    TARNQuadTreeManager::sharedInstance().collectionQueue().sync([] {});
    flushMainQueue();
}

inline std::set<QString> aircraftIdentifiers()
{
    std::set<QString> identifiers;
    const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllObjects();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.key() == QLatin1String("TARNAirport"))
            continue;
        for (auto marker = it->cbegin(); marker != it->cend(); ++marker)
            identifiers.insert(marker.key());
    }
    return identifiers;
}

inline TARNPlaneRow rowAt(double latitude, double longitude, int64_t mtime = 1000)
{
    TARNPlaneRow row;
    row.type = "B738";
    row.callsign = "TST1";
    row.latitude = latitude;
    row.longitude = longitude;
    row.altitude = 30000;
    row.speed = 400;
    row.heading = 90;
    row.mtime = mtime;
    return row;
}

// Puts markers into the shared collection directly and waits for the batch.
inline void addMarkers(std::vector<TARNAnnotationPtr> markers)
{
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add = std::move(markers);
    applyBatch(std::move(batch));
}

} // namespace livetest
