#pragma once

// Applies a batch of markers to a marker collection (the shared one unless told) and returns once
// the collection and its index hold it. The batch's completion runs on the collection's queue: any
// other thread may wait for it, the GUI thread included.

#include <LiveTraffic/TARNQuadTreeManager.h>

#include <QSemaphore>

#include <memory>

inline void applyBatch(
    std::shared_ptr<const TARNMarkerBatch> batch, TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance())
{
    QSemaphore done;
    markers.updateObjects(std::move(batch), [&done] { done.release(); });
    done.acquire();
}
