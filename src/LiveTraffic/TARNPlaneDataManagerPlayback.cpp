// The playback feed: historic traffic in 300-second chunks, a playback clock on every frame,
// and a batch per pair of snapshots in which every aircraft knows where it is now and where
// it will be at the next snapshot.

#include <LiveTraffic/LiveTrafficLogging.h>
#include <LiveTraffic/TARNMapScreenServices.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <DataManagers/AirportManager.h>

#include <Platform/Foundation/MediaTime.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <charconv>
#include <cmath>

namespace {

constexpr double kChunkSeconds = 300.0;

bool isPresent(const TARNPlaneSnapshotPtr& snapshot)
{
    return snapshot && snapshot->hasPlanes();
}

} // namespace

void TARNPlaneDataManager::startPlaybackWithTimestamp(double timestamp)
{
    // The mode flips while no region query runs.
    TARNQuadTreeManager::sharedInstance().treeQueue().barrierSync([this] {
        // From live traffic or from another replay's moment alike, a new epoch.
        setPlaybackActive(true);
        m_playbackPaused.store(false);
        {
            std::lock_guard lock(m_playbackDataMutex);
            m_playbackData.reset();
        }
        m_networkQueue->cancelAllOperations();
        m_networkMetadataQueue->cancelAllOperations();
    });
    // A new start begins from a clean clock: no target left over from an earlier playback.
    const double start = std::trunc(timestamp);
    m_context.setPlaybackCurrentTS(start);
    m_context.setPlaybackStartTS(start);
    m_context.setPlaybackTargetTS(start);
    m_lastTimerUpdateTS = sv::currentUnixTime();
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    performPlaybackPollWithTimestamp(start);
}

void TARNPlaneDataManager::stopPlayback()
{
    if (!playbackActive())
        return;
    TARNQuadTreeManager::sharedInstance().treeQueue().barrierSync([this] {
        setPlaybackActive(false);
        m_playbackPaused.store(false);
        {
            std::lock_guard lock(m_playbackDataMutex);
            m_playbackData.reset();
        }
        clearPendingSelection();
        m_networkQueue->cancelAllOperations();
        m_networkMetadataQueue->cancelAllOperations();
    });
    if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
        services->hidePlaybackControls();
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
    AirportManager::sharedManager().updateMetadata();
    performFullPollInBackground(false);
}

void TARNPlaneDataManager::stopPlaybackButAttemptToReselectPlane()
{
    // The aircraft replayed is asked for again by its own address: its flight number may be
    // another aircraft's by now, or at the same time. What the flight is called names it when it
    // is not there.
    std::optional<TARNAircraftToSelect> replayed;
    TARNRendererServices* services = TARNRendererServices::shared();
    if (TARNAnnotationPtr selected = services ? services->selectedAnnotation() : nullptr) {
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            if (!selected->isPlane())
                return;
            const auto& plane = static_cast<const TARNPlane&>(*selected);
            replayed.emplace();
            replayed->adshex = plane.adshex();
            replayed->designator = !plane.fltno().isEmpty() ? plane.fltno() : plane.callsign();
        });
    }
    stopPlayback();
    if (replayed)
        setAircraftToSelect(replayed, false);
}

void TARNPlaneDataManager::setPreferredPlaybackSpeed(int speed)
{
    m_preferredPlaybackSpeed.store(speed);
    m_playbackSpeed.store(speed);
}

std::vector<int64_t> TARNPlaneDataManager::playbackDataKeys() const
{
    std::lock_guard lock(m_playbackDataMutex);
    std::vector<int64_t> keys;
    if (m_playbackData) {
        for (const auto& entry : *m_playbackData)
            keys.push_back(entry.first);
    }
    return keys;
}

bool TARNPlaneDataManager::hasPlaybackData() const
{
    std::lock_guard lock(m_playbackDataMutex);
    return m_playbackData.has_value();
}

TARNPlaneSnapshotPtr TARNPlaneDataManager::playbackSnapshotAt(int64_t time) const
{
    std::lock_guard lock(m_playbackDataMutex);
    if (!m_playbackData)
        return nullptr;
    auto it = m_playbackData->find(time);
    return it == m_playbackData->end() ? nullptr : it->second;
}

void TARNPlaneDataManager::setShowLoadingIndicator(bool show)
{
    if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
        services->setShowLoadingActivityIndicator(show);
}

void TARNPlaneDataManager::playbackTick(double interval)
{
    if (m_playbackPaused.load()) {
        setShowLoadingIndicator(false);
        return;
    }
    const double serverTS = cachedCurrentServerTS();
    const double clock = interval * m_playbackSpeed.load() + playbackCurrentTS();
    const double limit = kChunkSeconds * double(int64_t(serverTS) / int64_t(kChunkSeconds));

    bool indicator = false;
    if (clock >= serverTS || double(int64_t(clock)) >= limit) {
        stopPlaybackButAttemptToReselectPlane();
    } else if (!hasPlaybackData()) {
        indicator = true;
    } else {
        m_context.setPlaybackCurrentTS(clock);
        const double target = playbackTargetTS();
        if (clock >= target) {
            std::optional<int64_t> next;
            {
                std::lock_guard lock(m_playbackDataMutex);
                if (m_playbackData) {
                    auto it = m_playbackData->upper_bound(int64_t(target));
                    if (it != m_playbackData->end())
                        next = it->first;
                }
            }
            // The clock does not run past a snapshot.
            m_context.setPlaybackCurrentTS(target);
            if (next) {
                m_context.setPlaybackStartTS(target);
                m_context.setPlaybackTargetTS(double(*next));
                processPlaybackUpdateWithCurrentData(playbackSnapshotAt(int64_t(target)), playbackSnapshotAt(*next));
                performPlaybackPollWithTimestamp(double(*next) + kChunkSeconds);
            } else {
                if (m_networkQueue->operationCount() == 0)
                    performPlaybackPollWithTimestamp(target + kChunkSeconds);
                indicator = true;
            }
        }
    }
    setShowLoadingIndicator(indicator);
}

void TARNPlaneDataManager::performPlaybackPollWithTimestamp(double timestamp)
{
    const auto time = int64_t(timestamp);
    bool firstPoll = true;
    {
        std::lock_guard lock(m_playbackDataMutex);
        if (m_playbackData) {
            if (m_playbackData->count(time))
                return;
            firstPoll = m_playbackData->empty();
        }
    }
    const QUrl url = applicationAPIURL(
        QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=%1&firstPoll=%2").arg(time).arg(firstPoll ? 1 : 0));
    // A waiting live poll or an older chunk request is of no use any more.
    m_networkQueue->cancelAllOperations();
    performFetchWithURL<TARNPlaybackChunk>(
        url, Channel::Live,
        [this](const QByteArray& body, QString* error) { return m_parser.parsePlaybackReply(body, error); },
        [this](TARNPlaybackChunk chunk) {
            handlePlaybackUpdateWithData(chunk);
            setLiveDataState(LiveDataState::Receiving);
        },
        // The tick asks again while it waits at a snapshot with no next one.
        [this](const sv::Error& error) { notePollFailure(error); });
}

void TARNPlaneDataManager::handlePlaybackUpdateWithData(const TARNPlaybackChunk& chunk)
{
    // As for a live reply: the epoch before the mode, so that a stop after this leaves the
    // replay's first snapshot with the replay's epoch, which the index then drops.
    const uint64_t epoch = trafficEpoch();
    if (!playbackActive())
        return;
    bool startsPlayback = false;
    {
        std::lock_guard lock(m_playbackDataMutex);
        const bool wasEmpty = !m_playbackData.has_value();
        if (wasEmpty)
            m_playbackData.emplace();
        for (const auto& [time, snapshot] : chunk)
            (*m_playbackData)[time] = snapshot;
        if (wasEmpty && chunk.size() >= 2) {
            startsPlayback = true;
        } else {
            const auto current = int64_t(playbackCurrentTS());
            m_playbackData->erase(m_playbackData->begin(), m_playbackData->lower_bound(current));
        }
    }
    if (startsPlayback) {
        // The clock restarts at the first snapshot of the first chunk.
        m_context.setPlaybackCurrentTS(double(chunk[0].first));
        m_context.setPlaybackTargetTS(double(chunk[1].first));
        m_context.setPlaybackStartTS(double(chunk[0].first));
        buildPlaybackBatch(chunk[0].second, chunk[1].second, epoch);
    }
}

void TARNPlaneDataManager::processPlaybackUpdateWithCurrentData(
    const TARNPlaneSnapshotPtr& current, const TARNPlaneSnapshotPtr& target)
{
    // From the tick, on the main thread, where the replay starts and stops.
    buildPlaybackBatch(current, target, trafficEpoch());
}

void TARNPlaneDataManager::buildPlaybackBatch(
    const TARNPlaneSnapshotPtr& current, const TARNPlaneSnapshotPtr& target, uint64_t epoch)
{
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->epoch = epoch;
    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    quadTree.iterateAllObjects([&](const TARNMarkerCollection& collection) {
        std::vector<TARNAnnotationPtr> known;
        std::shared_ptr<TARNPlane> selected;
        QHash<QString, TARNAnnotationPtr> byHex;
        for (const QString& name : aircraftClassNames()) {
            auto it = collection.constFind(name);
            if (it == collection.cend())
                continue;
            for (auto marker = it->cbegin(); marker != it->cend(); ++marker)
                byHex.insert(marker.key(), marker.value());
        }
        for (const TARNAnnotationPtr& marker : std::as_const(byHex)) {
            if (marker->selected())
                selected = std::static_pointer_cast<TARNPlane>(marker);
        }

        // The selected aircraft is missing from the next snapshot: pause and offer to skip to
        // where the path says it is seen again.
        if (isPresent(target) && selected && !target->groups().empty()) {
            const QByteArray hex = selected->adshex().toUtf8();
            if (!target->listsHex(std::string_view(hex.constData(), size_t(hex.size())))) {
                const double resume = selected->nextPlaybackTimestampAfterTimestamp(playbackStartTS());
                if (resume > 0) {
                    m_playbackPaused.store(true);
                    const QString adshex = selected->adshex();
                    sv::DispatchQueue::main().async([adshex, resume] {
                        if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
                            services->showCoverageGapAlert(adshex, resume);
                    });
                }
            }
        }

        if (!isPresent(current)) {
            for (const TARNAnnotationPtr& marker : std::as_const(byHex))
                batch->remove.push_back(marker);
            return;
        }

        const bool hasNext = isPresent(target);
        TARNMarkerTypeLookup markerTypes;
        for (const TARNPlaneSnapshot::Group& group : current->groups()) {
            int64_t value = 0;
            std::from_chars(group.flag.data(), group.flag.data() + group.flag.size(), value);
            const TARNMarkerKind kind = playbackAircraftKind(value);
            for (size_t i = group.begin; i < group.end; ++i) {
                const TARNPlaneSnapshot::Entry& entry = current->entries()[i];
                const QString hex = QString::fromUtf8(entry.hex.data(), qsizetype(entry.hex.size()));
                std::shared_ptr<TARNPlane> plane;
                if (TARNAnnotationPtr marker = byHex.value(hex)) {
                    plane = std::static_pointer_cast<TARNPlane>(marker);
                    plane->updateWithData(entry.row, group.flag, m_context, &markerTypes);
                    batch->update.push_back(plane);
                } else {
                    plane = makeAircraftMarker(
                        kind, TARNPlane::PlaybackRepresentation(), m_context, hex, group.flag, entry.row, &markerTypes);
                    batch->add.push_back(plane);
                }
                // An aircraft that the next snapshot no longer lists stays where it is for this
                // interval: it leaves with the first snapshot that does not hold it.
                plane->updateWithFuturePlaybackData(hasNext ? target->row(group.flag, entry.hex) : nullptr, m_context);
                plane->setIsPlaybackRepresentation(true);
            }
        }
        for (const TARNAnnotationPtr& marker : std::as_const(byHex)) {
            const auto& plane = static_cast<const TARNPlane&>(*marker);
            const QByteArray flag = plane.visFlagStr().toUtf8();
            const QByteArray hex = plane.adshex().toUtf8();
            if (!current->row(std::string_view(flag.constData(), size_t(flag.size())),
                    std::string_view(hex.constData(), size_t(hex.size()))))
                batch->remove.push_back(marker);
        }
    });

    quadTree.updateObjects(batch, [epoch] {
        sv::DispatchQueue::main().async([epoch] {
            sv::NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr,
                TARNPlaneDataManager::LiveDataUpdatedPayload { false, epoch }.toUserInfo());
        });
    });
}

void TARNPlaneDataManager::alertViewClickedButtonAtIndex(const QString& adshex, double timestamp, int buttonIndex)
{
    if (buttonIndex == 0) {
        m_playbackPaused.store(false);
        return;
    }
    setAnnotationIdentifierToSelect(adshex, true);
    if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
        services->startPlaybackWithDate(QDateTime::fromSecsSinceEpoch(qint64(timestamp), Qt::UTC));
}
