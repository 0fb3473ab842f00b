#include <LiveTraffic/TARNPlaneDataManager.h>

#include <LiveTraffic/LiveTrafficLogging.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNLiveTrafficSettings.h>
#include <LiveTraffic/TARNMapScreenServices.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <DataManagers/AirportManager.h>
#include <DataManagers/MetadataManager.h>

#include <Platform/Foundation/MediaTime.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::atomic<TARNMapScreenServices*> g_mapScreenServices { nullptr };

QString errorDescription(const sv::Error& error)
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(error.domain)
        .arg(error.code)
        .arg(error.localizedDescription);
}

// Whether a failed request met the service at all: a reply it judged, or a status the
// client refused, against no connection or no answer.
bool serviceWasReached(const sv::Error& error)
{
    if (error.domain != QLatin1String(sv::kURLErrorDomain))
        return true;
    return error.code == qint64(sv::URLErrorCode::BadServerResponse)
        || error.code == qint64(sv::URLErrorCode::CannotDecodeContentData);
}

sv::Error managerError(qint64 code, const QString& description)
{
    sv::Error error;
    error.domain = QString::fromLatin1(TARNPlaneDataManager::kErrorDomain);
    error.code = code;
    error.localizedDescription = description;
    return error;
}

// A text that is wholly one finite number, spaces around it allowed.
std::optional<double> strictNumber(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return std::nullopt;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The integer value of a visibility-flag key ("12" -> 12; a leading number, as the platform
// reads numeric texts).
int64_t flagValue(std::string_view flag)
{
    size_t i = 0;
    while (i < flag.size() && flag[i] == ' ')
        ++i;
    int64_t value = 0;
    std::from_chars(flag.data() + i, flag.data() + flag.size(), value);
    return value;
}

// Rows are taken up in reply order, each a few cache misses: its hex slot, then its marker.
// Both are fetched some rows ahead (the slot further, since finding the marker reads it), and
// the marker found for a row ahead is kept for that row's turn rather than looked up again
// (the hex index does not change while a reply's rows are taken up).
class RowLookAhead {
public:
    RowLookAhead(const TARNQuadTreeManager& quadTree, const std::vector<TARNPlaneSnapshot::Entry>& entries)
        : m_quadTree(quadTree)
        , m_entries(entries)
    {
        for (size_t i = 0; i < kMarkerDistance && i < entries.size(); ++i)
            look(i);
    }

    // The marker of row i (null when the aircraft is new), rows being taken in order.
    TARNAnnotation* markerFor(size_t i)
    {
        if (i + kSlotDistance < m_entries.size())
            m_quadTree.prefetchAircraftWithHex(m_entries[i + kSlotDistance].hex);
        if (i + kMarkerDistance < m_entries.size()) {
            if (const TARNAnnotation* marker = look(i + kMarkerDistance))
                prefetchMarker(marker, sizeof(TARNPlane));
        }
        const Found& found = m_found[i % kKept];
        return found.row == i ? found.marker : m_quadTree.aircraftWithHex(m_entries[i].hex);
    }

private:
    static constexpr size_t kSlotDistance = 16;
    static constexpr size_t kMarkerDistance = 6;
    static constexpr size_t kKept = 8; // more than kMarkerDistance
    struct Found {
        size_t row = ~size_t(0);
        TARNAnnotation* marker = nullptr;
    };

    TARNAnnotation* look(size_t i)
    {
        TARNAnnotation* marker = m_quadTree.aircraftWithHex(m_entries[i].hex);
        m_found[i % kKept] = { i, marker };
        return marker;
    }

    const TARNQuadTreeManager& m_quadTree;
    const std::vector<TARNPlaneSnapshot::Entry>& m_entries;
    Found m_found[kKept];
};

// An aircraft's place in the index as its row left it.
struct RowPlace {
    QuadTreeBox box;
    TARNAnnotation* marker;
    bool passes;
};

void postLiveDataUpdated(bool delta, uint64_t epoch)
{
    sv::DispatchQueue::main().async([delta, epoch] {
        qCDebug(lcLiveTrafficPolls, "%s poll applied: %u aircraft", delta ? "delta" : "full",
            TARNQuadTreeManager::sharedInstance().totalPlanes());
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr,
            TARNPlaneDataManager::LiveDataUpdatedPayload { delta, epoch }.toUserInfo());
    });
}

} // namespace

void TARNMapScreenServices::install(TARNMapScreenServices* services)
{
    g_mapScreenServices.store(services, std::memory_order_release);
}

TARNMapScreenServices* TARNMapScreenServices::shared()
{
    return g_mapScreenServices.load(std::memory_order_acquire);
}

TARNPlaneDataManager& TARNPlaneDataManager::sharedInstance()
{
    static auto* manager = new TARNPlaneDataManager(TARNLiveTrafficContext::shared());
    return *manager;
}

TARNPlaneDataManager::TARNPlaneDataManager(TARNLiveTrafficContext& context)
    : m_context(context)
    , m_networkDispatchQueue("com.tarnwick.networking.queue")
    , m_networkQueue(std::make_shared<sv::OperationQueue>("com.tarnwick.skyvane.networkQueue", 1))
    , m_networkMetadataQueue(std::make_shared<sv::OperationQueue>("com.tarnwick.skyvane.networkMetadataQueue", 1))
{
    m_applicationAPIBaseURL = QUrl(sv::ServiceConfiguration::shared().appAPIBaseURL());

    // Making the airport table loads it and sends its airport markers into the collection.
    static std::once_flag bindingInstalled;
    std::call_once(bindingInstalled, [] {
        AirportManager::setMarkerBinding(makeAirportMarkerBinding<TARNAirport, TARNQuadTreeManager, TARNMarkerBatch>());
    });
    (void)AirportManager::sharedManager();
    const double now = sv::currentUnixTime();
    m_context.setCachedCurrentServerTS(now);
    m_context.setCurrentDeviceTime(now);
    m_lastTimerUpdateTS = now;
    // A selected aircraft's path is asked for, and delivered to it, here.
    m_context.setFlightPathFetcher([this](const std::shared_ptr<TARNPlane>& plane, double timestamp) {
        performFlightPathFetch(plane, timestamp);
    });
}

TARNPlaneDataManager::~TARNPlaneDataManager()
{
    m_networkQueue->cancelAllOperations();
    m_networkMetadataQueue->cancelAllOperations();
    m_networkQueue->waitUntilAllOperationsAreFinished();
    m_networkMetadataQueue->waitUntilAllOperationsAreFinished();
    m_networkDispatchQueue.sync([] {});
}

// ---------------------------------------------------------------------------------------
// The tick and the polls

void TARNPlaneDataManager::updateTimer()
{
    const double now = sv::currentUnixTime();
    const double interval = now - m_lastTimerUpdateTS;
    TARNLiveTrafficSettings::refreshFromSettingsManager();
    // Every marker of one frame is moved to the same instant.
    m_context.setCachedCurrentServerTS(currentServerTS());

    if (!playbackActive()) {
        m_deltaPollTS += interval;
        m_fullPollTS += interval;
        if (m_fullPollTS > kFullPollInterval) {
            performFullPollInBackground(false);
            m_deltaPollTS = 0;
            m_fullPollTS = 0;
        } else if (m_deltaPollTS > kDeltaPollInterval) {
            performDeltaPollInBackground(false);
            m_deltaPollTS = 0;
        }
    } else {
        playbackTick(interval);
    }
    m_lastTimerUpdateTS = now;
    m_context.setCurrentDeviceTime(now);
}

double TARNPlaneDataManager::currentServerTS() const
{
    return sv::currentUnixTime() - m_serverTimeDiff.load();
}

QDateTime TARNPlaneDataManager::currentServerTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(currentServerTS() * 1000.0), Qt::UTC);
}

QDateTime TARNPlaneDataManager::cachedCurrentServerTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(cachedCurrentServerTS() * 1000.0), Qt::UTC);
}

QUrl TARNPlaneDataManager::applicationAPIBaseURL() const
{
    std::lock_guard lock(m_baseURLMutex);
    return m_applicationAPIBaseURL;
}

void TARNPlaneDataManager::setApplicationAPIBaseURL(const QUrl& url)
{
    std::lock_guard lock(m_baseURLMutex);
    m_applicationAPIBaseURL = url;
}

QUrl TARNPlaneDataManager::applicationAPIURL(const QString& pathAndQuery) const
{
    QString base = applicationAPIBaseURL().toString();
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + pathAndQuery, QUrl::StrictMode);
}

void TARNPlaneDataManager::performFullPollInBackground(bool background)
{
    TARNLiveTrafficSettings::refreshFromSettingsManager();
    // "ts" goes out whole, as a 64-bit number: no truncation to 32 bits.
    const auto ts = qint64(std::trunc(lastFetchTS()));
    const QUrl url = applicationAPIURL(
        QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=%1&background=%2").arg(ts).arg(background ? 1 : 0));
    sendLivePoll(url, false, background);
}

void TARNPlaneDataManager::performDeltaPollInBackground(bool background)
{
    TARNLiveTrafficSettings::refreshFromSettingsManager();
    // Without a data source there is no visible area to ask for.
    if (!m_dataSource) {
        qCWarning(lcLiveTraffic) << "Unable to fetch map bounds for delta data poll";
        return;
    }
    const sv::MapRect rect = m_dataSource->visibleMapRectWithMetersPadding(kDeltaPollPaddingMeters);
    const sv::MapRect null = sv::mapRectNull();
    if ((rect.origin.x == null.origin.x && rect.origin.y == null.origin.y) || !std::isfinite(rect.origin.x)
        || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
        qCWarning(lcLiveTraffic) << "Unable to fetch map bounds for delta data poll";
        return;
    }
    m_lastDeltaPollMapRect = rect;

    // A padded view wider than the world (the farthest zoom of a wide window) asks for every
    // longitude once: its own corners would run past a whole turn, which the service refuses.
    sv::MapRect asked = rect;
    if (asked.size.width >= sv::kMapWorldWidth) {
        asked.origin.x = 0;
        asked.size.width = sv::kMapWorldWidth;
    }
    const sv::Coordinate2D northWest = sv::coordinateForMapPoint(asked.origin);
    const sv::Coordinate2D southEast = sv::coordinateForMapPoint({ asked.maxX(), asked.maxY() });
    const QString bounds = QString::asprintf(
        "%f,%f,%f,%f", northWest.latitude, southEast.latitude, southEast.longitude, northWest.longitude);
    const auto ts = qint64(std::trunc(lastFetchTS()));
    // One arg() call: an encoded "%2C" must not be taken for a place holder.
    const QUrl url
        = applicationAPIURL(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=%1&bounds=%2&background=%3")
                                .arg(QString::number(ts), QString::fromLatin1(QUrl::toPercentEncoding(bounds)),
                                    QString::number(background ? 1 : 0)));
    sendLivePoll(url, true, background);
}

void TARNPlaneDataManager::performDeltaPollFollowingMapBoundsChangeIfNecessary()
{
    if (!m_dataSource)
        return;
    const sv::MapRect visible = m_dataSource->visibleMapRect();
    const sv::MapRect null = sv::mapRectNull();
    if (visible.origin.x == null.origin.x && visible.origin.y == null.origin.y)
        return;
    const sv::MapRect& last = m_lastDeltaPollMapRect;
    if (last.origin.x == null.origin.x && last.origin.y == null.origin.y)
        return;
    // Edges may coincide: the visible rect only has to stay within the padded one.
    const bool inside = visible.minX() >= last.minX() && visible.minY() >= last.minY() && visible.maxX() <= last.maxX()
        && visible.maxY() <= last.maxY();
    if (!inside)
        performDeltaPollInBackground(false);
}

void TARNPlaneDataManager::sendLivePoll(const QUrl& url, bool delta, bool background)
{
    performFetchWithURL<TARNPlaneSnapshotPtr>(
        url, Channel::Live,
        [this, delta](const QByteArray& body, QString* error) -> std::optional<TARNPlaneSnapshotPtr> {
            TARNPlaneSnapshotPtr reply = m_parser.parseLiveReply(body, error);
            if (!reply)
                return std::nullopt;
            // Only a full poll removes aircraft, and it may only do so from a real list: a
            // full reply without one is a failed poll, not an empty sky.
            if (!delta && !reply->hasPlanes()) {
                *error = QStringLiteral("The full live reply holds no \"planes\"");
                return std::nullopt;
            }
            // Nor from a list whose every row was unreadable: that is a damaged reply.
            if (!delta && reply->rowCount() == 0 && m_parser.skippedRows() > 0) {
                *error = QStringLiteral("The full live reply holds no readable row");
                return std::nullopt;
            }
            return reply;
        },
        [this, delta, background](TARNPlaneSnapshotPtr reply) {
            handleLivePlaneUpdateWithData(reply, delta, background);
            setLiveDataState(LiveDataState::Receiving);
        },
        [this](const sv::Error& error) {
            qCWarning(lcLiveTraffic).noquote() << QStringLiteral("Error: %1").arg(errorDescription(error));
            notePollFailure(error);
        });
}

void TARNPlaneDataManager::notePollFailure(const sv::Error& error)
{
    // A poll cancelled for another (the fast start's, playback's) says nothing of the service.
    if (!error.isCancellation())
        setLiveDataState(serviceWasReached(error) ? LiveDataState::Failing : LiveDataState::Unreachable);
}

void TARNPlaneDataManager::setLiveDataState(LiveDataState state)
{
    if (m_liveDataState.exchange(state) != state)
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(kLiveDataStateChangedNotification));
}

void TARNPlaneDataManager::sendRequest(const QUrl& url, Channel channel,
    std::function<void(const std::optional<sv::HTTPURLResponse>&, const QByteArray&, const std::optional<sv::Error>&)>
        completion)
{
    // Both blocks run on the networking queue, where replies are judged and taken up in the
    // order they arrive. A transport failure, or a reply the client itself rejects, bypasses
    // the reply handling.
    // The request managers (and their session thread) are made with the first request.
    std::call_once(m_httpManagersMade, [this] {
        m_httpManager = std::make_unique<sv::HTTPRequestOperationManager>();
        m_httpMetadataManager = std::make_unique<sv::HTTPRequestOperationManager>();
        for (sv::HTTPRequestOperationManager* manager : { m_httpManager.get(), m_httpMetadataManager.get() }) {
            // Bodies are parsed by this manager with simdjson, on the networking queue.
            manager->setResponseSerializer(sv::ResponseSerializer::raw());
            manager->setCompletionQueue(&m_networkDispatchQueue);
        }
        m_httpManager->setOperationQueue(m_networkQueue);
        m_httpMetadataManager->setOperationQueue(m_networkMetadataQueue);
    });
    sv::HTTPRequestOperationManager& manager = channel == Channel::Live ? *m_httpManager : *m_httpMetadataManager;
    manager.GET(
        url.toString(QUrl::FullyEncoded), {},
        [completion](const std::shared_ptr<sv::HTTPRequestOperation>& operation, const QVariant& responseObject) {
            completion(operation->response(), responseObject.toByteArray(), std::nullopt);
        },
        [completion](const std::shared_ptr<sv::HTTPRequestOperation>& operation, const sv::Error& error) {
            completion(operation ? operation->response() : std::nullopt, {}, error);
        });
}

void TARNPlaneDataManager::handleResponse(const std::optional<sv::HTTPURLResponse>& response, const QByteArray& body,
    const std::optional<sv::Error>& error, const std::function<bool(QString*)>& parse,
    const std::function<void()>& success, const FailureBlock& failure)
{
    const int status = response ? response->statusCode() : 0;
    std::optional<sv::Error> failed = error;
    if (body.isEmpty() && !failed)
        failed = managerError(0, QStringLiteral("Empty response returned from webservice"));

    if (!failed && (status == 200 || status == 201)) {
        QString parseError;
        if (!parse(&parseError)) {
            failed = managerError(0, parseError.isEmpty() ? QStringLiteral("The reply is not JSON") : parseError);
        } else {
            if (response) {
                takeServerTimeHeader(*response);
                // Newer metadata files announced in the headers are fetched from the main thread.
                const QVariantMap headers = response->allHeaderFields();
                sv::DispatchQueue::main().async([headers] { MetadataManager::updateBasedOnHeaders(headers); });
            }
            if (success)
                success();
            return;
        }
    }
    // Every reply that is not taken up reaches the failure block, so that the caller always
    // hears of the end of its request.
    if (!failed)
        failed = managerError(status, QStringLiteral("Unexpected HTTP status %1").arg(status));
    if (failure)
        failure(*failed);
}

void TARNPlaneDataManager::takeServerTimeHeader(const sv::HTTPURLResponse& response)
{
    const QString header = response.valueForHTTPHeaderField(QStringLiteral("X-SV-S-TIME"));
    if (header.isNull())
        return;
    // A value that is not a plain finite number leaves the offset as it was.
    const std::optional<double> serverTime = strictNumber(header);
    if (!serverTime) {
        qCWarning(lcLiveTraffic) << "Ignoring an unusable X-SV-S-TIME header" << header;
        return;
    }
    const double diff = std::trunc(sv::currentUnixTime() - *serverTime);
    const double previous = m_serverTimeDiff.exchange(diff);
    // A new relation between the clocks (the first reply's, or either clock set anew): the
    // aircraft of this reply are moved on from their reports by it, so the instant the tick took
    // by the old one (or by this machine's clock, before any reply) is taken again now. The
    // usual second of rounding waits for the tick, which moves all markers of a frame to one
    // instant.
    if (std::abs(diff - previous) > kServerClockJump)
        m_context.setCachedCurrentServerTS(currentServerTS());
}

// ---------------------------------------------------------------------------------------
// Taking up a live reply

uint32_t TARNPlaneDataManager::reservePollMarks(uint32_t rows)
{
    // 0, the mark of an aircraft never listed, is never handed out: the count starts again at
    // 1 before it would wrap. Every full poll marks or removes every aircraft, so no mark older
    // than the last poll's survives to be mistaken for a new one.
    if (m_nextPollMark == 0 || uint64_t(m_nextPollMark) + rows + 1 > std::numeric_limits<uint32_t>::max())
        m_nextPollMark = 1;
    const uint32_t first = m_nextPollMark;
    m_nextPollMark += rows + 1;
    return first;
}

void TARNPlaneDataManager::handleLivePlaneUpdateWithData(
    const TARNPlaneSnapshotPtr& reply, bool delta, bool /*background*/)
{
    // The epoch first, then the mode: a replay that starts after this reads as an ended epoch,
    // whose batch the index drops, never as live rows stamped with the replay's epoch.
    const uint64_t epoch = trafficEpoch();
    if (playbackActive() || !reply)
        return;
    if (!delta)
        m_hasReceivedFullPoll.store(true);
    m_lastFetchTS.store(sv::currentUnixTime());

    TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
    // The rows, the batch they make and the index's update run in one block of the collection
    // queue: nothing else changes the collection meanwhile, so the aircraft updated in place
    // travel as plain pointers and no other thread takes the batch over.
    quadTree.performWithMarkers([&] {
        TARNMarkerBatch batch;
        batch.epoch = epoch;
        std::vector<TARNAnnotation*> updated;
        TARNMarkerTypeLookup markerTypes;
        // An aircraft stays after a full poll when the reply lists it under the flag key it
        // holds. Marked as its row is applied: the key it holds after a row is that row's
        // unless the row was older, and then it is the key it held before, so the mark is the
        // same as when tested after the last row, without a second visit to every marker.
        // The mark is the number of the row that listed it, counted from this poll's first mark,
        // so the mark also says which row's index place holds.
        const std::vector<TARNPlaneSnapshot::Entry>& entries = reply->entries();
        const auto rows = uint32_t(entries.size());
        const uint32_t firstMark = delta ? 0 : reservePollMarks(rows);
        size_t markOffset = 0; // of the poll mark within an aircraft marker, once one is met
        updated.reserve(entries.size());
        // A full reply rebuilds the index: each aircraft's place in it is worked out as its row
        // is applied, while the marker is in the cache, and the rebuild takes the places.
        TARNAircraftIndexPlaces places;
        std::unique_ptr<RowPlace[]> rowPlaces;
        const TARNFilterPredicate* predicate = nullptr;
        if (!delta) {
            places.predicate = quadTree.filterPredicate();
            predicate = places.predicate.get();
            rowPlaces.reset(new RowPlace[rows]);
        }
        RowLookAhead ahead(quadTree, entries);
        for (const TARNPlaneSnapshot::Group& group : reply->groups()) {
            const TARNMarkerKind kind = liveAircraftKind(flagValue(group.flag));
            for (size_t i = group.begin; i < group.end; ++i) {
                const TARNPlaneSnapshot::Entry& entry = entries[i];
                if (TARNAnnotation* marker = ahead.markerFor(i)) {
                    auto* plane = static_cast<TARNPlane*>(marker);
                    plane->updateWithData(entry.row, group.flag, m_context, &markerTypes);
                    // The index moves the aircraft after the last row: its item is fetched now.
                    if (delta)
                        plane->prefetchIndexItem();
                    if (!markOffset)
                        markOffset = plane->listedInPollOffset();
                    if (!delta) {
                        if (plane->hasVisFlag(group.flag))
                            plane->setListedInPoll(firstMark + uint32_t(i));
                        rowPlaces[i]
                            = { TARNQuadTreeManager::indexBoxFor(*plane), plane, !predicate || (*predicate)(*plane) };
                    }
                    updated.push_back(marker);
                    continue;
                }
                const QString hex = QString::fromUtf8(entry.hex.data(), qsizetype(entry.hex.size()));
                batch.add.push_back(makeAircraftMarker(kind, m_context, hex, group.flag, entry.row, &markerTypes));
            }
        }

        if (TARNLiveTrafficSettings::injectSanta()) {
            TARNPlaneRow row;
            row.type = "SLEIGH";
            row.route = "RVN-RVN";
            row.reg = "SA-NTA";
            row.callsign = "SANTA2016";
            row.latitude = 66.543300;
            row.longitude = 25.847400;
            row.altitude = 100;
            row.heading = 90;
            row.speed = 0;
            row.mtime = int64_t(sv::currentUnixTime());
            row.squawk = "HO HO HO";
            row.fltno = "SANTA2016";
            batch.add.push_back(
                std::make_shared<TARNSantaPlane>(m_context, QStringLiteral("S4NTA1"), kSeasonalVisFlagKey, row));
        }

        if (!delta) {
            // Only the poll mark of each aircraft is read (a line of its marker, the same place
            // in every aircraft class); the markers that leave are read whole afterwards.
            std::vector<TARNAnnotation*> unlisted;
            std::vector<uint8_t> listedBy(rows, 0);
            quadTree.forEachAircraft(
                [&](TARNAnnotation* marker) {
                    const uint32_t row = static_cast<const TARNPlane&>(*marker).listedInPoll() - firstMark;
                    if (row < rows)
                        listedBy[row] = 1;
                    else
                        unlisted.push_back(marker);
                },
                markOffset, markOffset ? sizeof(uint32_t) : 0);
            batch.remove.reserve(unlisted.size());
            for (TARNAnnotation* marker : unlisted)
                batch.remove.push_back(marker->shared_from_this());
            // The row that listed an aircraft last left it as it stays: later rows for it were
            // older and changed nothing. Its place holds.
            places.passing.reserve(updated.size());
            for (uint32_t row = 0; row < rows; ++row) {
                if (!listedBy[row])
                    continue;
                const RowPlace& place = rowPlaces[row];
                if (place.passes)
                    places.passing.push_back({ place.box, place.marker, nullptr });
                else
                    places.failing.push_back(place.marker);
            }
        }
        quadTree.applyBatchNow(
            batch, updated, [delta, epoch] { postLiveDataUpdated(delta, epoch); }, delta ? nullptr : &places);
    });
}

// ---------------------------------------------------------------------------------------
// Pending selection

void TARNPlaneDataManager::setAnnotationIdentifierToSelect(const QString& identifier, bool makeVisible)
{
    writeTextToSelect(&TextsToSelect::identifier, identifier, true);
    m_shouldPanToAnnotationOfInterest = makeVisible;
}

void TARNPlaneDataManager::setPlaneFltNoToSelect(const QString& fltno, bool makeVisible)
{
    writeTextToSelect(&TextsToSelect::flightNumber, fltno, true);
    m_shouldPanToAnnotationOfInterest = makeVisible;
}

void TARNPlaneDataManager::setAircraftToSelect(const std::optional<TARNAircraftToSelect>& aircraft, bool makeVisible)
{
    if (aircraft)
        m_pendingSelection = *aircraft;
    else if (m_pendingSelection && std::holds_alternative<TARNAircraftToSelect>(*m_pendingSelection))
        m_pendingSelection.reset();
    m_shouldPanToAnnotationOfInterest = makeVisible;
}

void TARNPlaneDataManager::clearPendingSelection()
{
    m_pendingSelection.reset();
    m_shouldPanToAnnotationOfInterest = false;
}

std::optional<TARNAircraftToSelect> TARNPlaneDataManager::aircraftToSelect() const
{
    if (const auto* aircraft = m_pendingSelection ? std::get_if<TARNAircraftToSelect>(&*m_pendingSelection) : nullptr)
        return *aircraft;
    return std::nullopt;
}

QString TARNPlaneDataManager::pendingText(QString TextsToSelect::*text) const
{
    const auto* texts = m_pendingSelection ? std::get_if<TextsToSelect>(&*m_pendingSelection) : nullptr;
    return texts ? texts->*text : QString();
}

void TARNPlaneDataManager::writeTextToSelect(QString TextsToSelect::*text, const QString& value, bool alone)
{
    auto* texts = m_pendingSelection ? std::get_if<TextsToSelect>(&*m_pendingSelection) : nullptr;
    if (value.isNull()) {
        if (!texts)
            return;
        texts->*text = QString();
        if (texts->identifier.isNull() && texts->flightNumber.isNull())
            m_pendingSelection.reset();
        return;
    }
    if (!texts || alone)
        texts = &m_pendingSelection.emplace().emplace<TextsToSelect>();
    texts->*text = value;
}
