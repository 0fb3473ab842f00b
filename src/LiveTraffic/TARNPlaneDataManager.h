#pragma once

// Keeps the live picture of the sky up to date: the per-frame tick that decides when to
// poll (a full poll of the world every 120 s, a delta poll of the padded visible map area
// every 15 s or after a pan out of the last polled area), the requests and the judging of
// their replies, the server-time offset, the taking up of live replies into the marker
// collection, flight paths, the playback feed and the pending selection.
//
// Threads: the tick, the start of every poll, playback start and stop and the pending
// selection run on the main thread; replies are taken up one at a time on
// "com.tarnwick.networking.queue"; flight-path records change hands only inside
// "com.tarnwick.flightpath.queue". Values read across threads are atomic.
//
// The clocks, the playback's instants and the flight-path hooks the markers read live in the
// context the manager is made with (TARNLiveTrafficContext), which it keeps up to date and
// hands to the markers and the marker index.

#include <LiveTraffic/TARNAircraftToSelect.h>
#include <LiveTraffic/TARNLiveReplyParser.h>
#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManagerDataSource.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>
#include <Platform/Map/MapGeometry.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace sv {
class HTTPRequestOperationManager;
}

class TARNPlaneDataManager {
public:
    static constexpr const char* kLiveDataUpdatedNotification = "com.tarnwick.skyvane.livedata.updated";
    // What that notification carries.
    struct LiveDataUpdatedPayload {
        bool delta = false; // whether a delta reply was applied (else a full one, or playback)
        // The traffic epoch of the applied data (see trafficEpoch()); 0 from a poster that
        // applied none and tells of the traffic shown now (a change of filters).
        uint64_t epoch = 0;

        [[nodiscard]] QVariantMap toUserInfo() const
        {
            return { { QStringLiteral("delta"), delta }, { QStringLiteral("epoch"), quint64(epoch) } };
        }
        [[nodiscard]] static LiveDataUpdatedPayload fromUserInfo(const QVariantMap& userInfo)
        {
            return { userInfo.value(QStringLiteral("delta")).toBool(),
                uint64_t(userInfo.value(QStringLiteral("epoch")).toULongLong()) };
        }
    };
    static constexpr const char* kFlightPathUpdatedNotification
        = TARNLiveTrafficContext::kFlightPathUpdatedNotification;
    // Posted (no object) when the traffic polls start or stop failing; see liveDataState().
    static constexpr const char* kLiveDataStateChangedNotification = "com.tarnwick.skyvane.livedata.stateChanged";
    static constexpr const char* kErrorDomain = "com.tarnwick.error";
    static constexpr double kFullPollInterval = 120.0;
    static constexpr double kDeltaPollInterval = 15.0;
    // Seconds by which the clocks' offset must move for a reply to retake the frame's instant.
    static constexpr double kServerClockJump = 2.0;
    static constexpr double kDeltaPollPaddingMeters = 32186.88;

    // What the last poll of the traffic (live, or playback while it runs) met.
    enum class LiveDataState {
        Receiving, // its reply was taken up (also before the first poll)
        Unreachable, // the service could not be reached: no connection, no answer in time
        Failing, // the service answered, but not with live data
    };

    // Which request queue carries a request.
    enum class Channel {
        Live, // live and playback polls, one at a time
        Metadata, // flight paths, one at a time
    };
    using FailureBlock = std::function<void(const sv::Error&)>;

    // The manager of TARNLiveTrafficContext::shared().
    static TARNPlaneDataManager& sharedInstance();
    explicit TARNPlaneDataManager(TARNLiveTrafficContext& context);
    ~TARNPlaneDataManager();
    TARNPlaneDataManager(const TARNPlaneDataManager&) = delete;
    TARNPlaneDataManager& operator=(const TARNPlaneDataManager&) = delete;

    // --- Polling and server time (main thread) ---
    void updateTimer();
    void performFullPollInBackground(bool background);
    void performDeltaPollInBackground(bool background);
    void performDeltaPollFollowingMapBoundsChangeIfNecessary();
    // Device time corrected by the server-time offset, in seconds since 1970.
    [[nodiscard]] double currentServerTS() const;
    [[nodiscard]] QDateTime currentServerTime() const;

    // Sends a GET on the channel's queue. The reply is judged on the networking queue: the
    // parse function turns the body into T (or fails with an error text), then the reply
    // headers are read and the success block receives T there.
    template <typename T>
    void performFetchWithURL(const QUrl& url, Channel channel,
        std::function<std::optional<T>(const QByteArray&, QString*)> parse, std::function<void(T)> success,
        FailureBlock failure);

    // Judges one reply (on the networking queue). Returns the error, if any, after running the
    // right block: status 200 or 201 with a body that parses reaches success; everything else
    // reaches failure, a status outside 200/201 with a status error.
    void handleResponse(const std::optional<sv::HTTPURLResponse>& response, const QByteArray& body,
        const std::optional<sv::Error>& error, const std::function<bool(QString*)>& parse,
        const std::function<void()>& success, const FailureBlock& failure);

    // Takes up one live reply on the networking queue.
    void handleLivePlaneUpdateWithData(const TARNPlaneSnapshotPtr& reply, bool delta, bool background);

    // --- Flight paths ---
    void performFlightPathFetch(const std::shared_ptr<TARNPlane>& plane, double timestamp);
    void parseFlightPathJSON(const TARNPathElements& path, const std::shared_ptr<TARNPlane>& plane);
    // n + 1 coordinates on the great circle from start to end, both ends included.
    [[nodiscard]] static std::vector<sv::Coordinate2D> generateGeodesicFrom(
        const sv::Coordinate2D& from, const sv::Coordinate2D& to, uint32_t n);
    [[nodiscard]] std::unique_ptr<FlightPath> prepareFlightPath(const TARNPathElements& path) const;

    // --- Playback ---
    void startPlaybackWithTimestamp(double timestamp);
    void stopPlayback();
    void stopPlaybackButAttemptToReselectPlane();
    void pausePlayback() { m_playbackPaused.store(true); }
    void setPreferredPlaybackSpeed(int speed);
    void performPlaybackPollWithTimestamp(double timestamp);
    void handlePlaybackUpdateWithData(const TARNPlaybackChunk& chunk);
    void processPlaybackUpdateWithCurrentData(const TARNPlaneSnapshotPtr& current, const TARNPlaneSnapshotPtr& target);
    // The coverage-gap alert's answer: 0 is "Cancel", any other index "Skip".
    void alertViewClickedButtonAtIndex(const QString& adshex, double timestamp, int buttonIndex);

    // --- Pending selection (main thread) ---
    // What is pending: a marker by its unique identifier or an aircraft by its flight number (two
    // texts of one request; when both are written the identifier answers), or a past flight's
    // aircraft.
    struct TextsToSelect {
        QString identifier;
        QString flightNumber;
    };
    using SelectionRequest = std::variant<TextsToSelect, TARNAircraftToSelect>;
    // One request is pending at a time: a request, by a marker's identifier, by flight number or
    // by a past flight's aircraft, replaces whatever was pending, so that the selection that
    // follows is the one last asked for. Null (none) cancels the request of its own kind alone.
    void setAnnotationIdentifierToSelect(const QString& identifier, bool makeVisible);
    void setPlaneFltNoToSelect(const QString& fltno, bool makeVisible);
    void setAircraftToSelect(const std::optional<TARNAircraftToSelect>& aircraft, bool makeVisible);
    // The request the renderer takes up; none when nothing is pending.
    [[nodiscard]] const std::optional<SelectionRequest>& pendingSelection() const { return m_pendingSelection; }
    // Drops the pending request; the pan goes off.
    void clearPendingSelection();
    [[nodiscard]] QString annotationIdentifierToSelect() const { return pendingText(&TextsToSelect::identifier); }
    [[nodiscard]] QString planeFltNoToSelect() const { return pendingText(&TextsToSelect::flightNumber); }
    [[nodiscard]] std::optional<TARNAircraftToSelect> aircraftToSelect() const;
    // Plain writes of one text, which leave the other text of the request as it is: a caller that
    // means both texts as one request writes them so. A request of another kind gives way.
    void setAnnotationIdentifierToSelect(const QString& identifier)
    {
        writeTextToSelect(&TextsToSelect::identifier, identifier, false);
    }
    void setPlaneFltNoToSelect(const QString& fltno) { writeTextToSelect(&TextsToSelect::flightNumber, fltno, false); }
    [[nodiscard]] bool shouldPanToAnnotationOfInterest() const { return m_shouldPanToAnnotationOfInterest; }
    void setShouldPanToAnnotationOfInterest(bool pan) { m_shouldPanToAnnotationOfInterest = pan; }

    // --- Properties ---
    [[nodiscard]] TARNPlaneDataManagerDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TARNPlaneDataManagerDataSource* dataSource) { m_dataSource = dataSource; }
    [[nodiscard]] sv::MapRect lastDeltaPollMapRect() const { return m_lastDeltaPollMapRect; }
    [[nodiscard]] double serverTimeDiff() const { return m_serverTimeDiff.load(); }
    void setServerTimeDiff(double diff) { m_serverTimeDiff.store(diff); }
    // The context the manager keeps and hands to its markers.
    [[nodiscard]] TARNLiveTrafficContext& context() const { return m_context; }
    [[nodiscard]] double currentDeviceTime() const { return m_context.currentDeviceTime(); }
    [[nodiscard]] double lastTimerUpdateTS() const { return m_lastTimerUpdateTS; }
    void setLastTimerUpdateTS(double ts) { m_lastTimerUpdateTS = ts; }
    [[nodiscard]] QDateTime cachedCurrentServerTime() const;
    [[nodiscard]] double cachedCurrentServerTS() const { return m_context.cachedCurrentServerTS(); }
    void setCachedCurrentServerTS(double ts) { m_context.setCachedCurrentServerTS(ts); }
    [[nodiscard]] LiveDataState liveDataState() const { return m_liveDataState.load(); }
    [[nodiscard]] bool hasReceivedFullPoll() const { return m_hasReceivedFullPoll.load(); }
    void setHasReceivedFullPoll(bool received) { m_hasReceivedFullPoll.store(received); }
    [[nodiscard]] double lastFetchTS() const { return m_lastFetchTS.load(); }
    void setLastFetchTS(double ts) { m_lastFetchTS.store(ts); }
    [[nodiscard]] double fullPollTS() const { return m_fullPollTS; }
    void setFullPollTS(double ts) { m_fullPollTS = ts; }
    [[nodiscard]] double deltaPollTS() const { return m_deltaPollTS; }
    void setDeltaPollTS(double ts) { m_deltaPollTS = ts; }

    [[nodiscard]] bool playbackActive() const { return m_context.playbackActive(); }
    // See TARNLiveTrafficContext: a switch of the traffic shown, each a new epoch.
    [[nodiscard]] uint64_t trafficEpoch() const { return m_context.trafficEpoch(); }
    void setPlaybackActive(bool active) { m_context.setPlaybackActive(active); }
    [[nodiscard]] bool playbackPaused() const { return m_playbackPaused.load(); }
    void setPlaybackPaused(bool paused) { m_playbackPaused.store(paused); }
    [[nodiscard]] int playbackSpeed() const { return m_playbackSpeed.load(); }
    void setPlaybackSpeed(int speed) { m_playbackSpeed.store(speed); }
    [[nodiscard]] int preferredPlaybackSpeed() const { return m_preferredPlaybackSpeed.load(); }
    [[nodiscard]] double playbackCurrentTS() const { return m_context.playbackCurrentTS(); }
    [[nodiscard]] double playbackStartTS() const { return m_context.playbackStartTS(); }
    [[nodiscard]] double playbackTargetTS() const { return m_context.playbackTargetTS(); }
    void setPlaybackCurrentTS(double ts) { m_context.setPlaybackCurrentTS(ts); }
    void setPlaybackStartTS(double ts) { m_context.setPlaybackStartTS(ts); }
    void setPlaybackTargetTS(double ts) { m_context.setPlaybackTargetTS(ts); }
    // The instant the aircraft are shown at (see TARNLiveTrafficContext::shownTS).
    [[nodiscard]] double shownTS() const { return m_context.shownTS(); }
    // Snapshot times held for playback, in order.
    [[nodiscard]] std::vector<int64_t> playbackDataKeys() const;
    [[nodiscard]] bool hasPlaybackData() const;

    // The application API's base URL (ends in "/").
    [[nodiscard]] QUrl applicationAPIBaseURL() const;
    void setApplicationAPIBaseURL(const QUrl& url);

    [[nodiscard]] sv::OperationQueue& networkQueue() { return *m_networkQueue; }
    [[nodiscard]] sv::OperationQueue& networkMetadataQueue() { return *m_networkMetadataQueue; }
    [[nodiscard]] sv::DispatchQueue& networkDispatchQueue() { return m_networkDispatchQueue; }
    [[nodiscard]] sv::DispatchQueue& flightPathQueue() { return m_context.flightPathQueue(); }

private:
    void sendRequest(const QUrl& url, Channel channel,
        std::function<void(
            const std::optional<sv::HTTPURLResponse>&, const QByteArray&, const std::optional<sv::Error>&)>
            completion);
    void sendLivePoll(const QUrl& url, bool delta, bool background);
    void setLiveDataState(LiveDataState state);
    void notePollFailure(const sv::Error& error);
    void takeServerTimeHeader(const sv::HTTPURLResponse& response);
    [[nodiscard]] QUrl applicationAPIURL(const QString& pathAndQuery) const;
    void playbackTick(double interval);
    void setShowLoadingIndicator(bool show);
    TARNPlaneSnapshotPtr playbackSnapshotAt(int64_t time) const;
    // processPlaybackUpdateWithCurrentData for data of the traffic epoch given.
    void buildPlaybackBatch(const TARNPlaneSnapshotPtr& current, const TARNPlaneSnapshotPtr& target, uint64_t epoch);
    void buildLiveBatch(const TARNPlaneSnapshot& reply, bool delta, struct TARNMarkerBatch& batch);
    [[nodiscard]] QString pendingText(QString TextsToSelect::*text) const;
    // Writes one text of a pending request by texts; `alone` drops the other text.
    void writeTextToSelect(QString TextsToSelect::*text, const QString& value, bool alone);
    // The first of `rows` poll marks that no aircraft holds yet (networking queue).
    [[nodiscard]] uint32_t reservePollMarks(uint32_t rows);

    TARNLiveTrafficContext& m_context;
    TARNPlaneDataManagerDataSource* m_dataSource = nullptr;
    sv::MapRect m_lastDeltaPollMapRect = sv::mapRectNull();
    std::atomic<double> m_serverTimeDiff { 0 };
    double m_lastTimerUpdateTS = 0;
    std::atomic<bool> m_hasReceivedFullPoll { false };
    std::atomic<LiveDataState> m_liveDataState { LiveDataState::Receiving };
    std::atomic<double> m_lastFetchTS { 0 };
    double m_fullPollTS = 0;
    double m_deltaPollTS = 0;

    std::atomic<bool> m_playbackPaused { false };
    std::atomic<int> m_playbackSpeed { 1 };
    std::atomic<int> m_preferredPlaybackSpeed { 1 };
    // Snapshot time to snapshot; null until the first chunk of a playback. Shared between the
    // networking queue (adds, prunes) and the main thread's tick (looks up), hence the lock.
    mutable std::mutex m_playbackDataMutex;
    std::optional<std::map<int64_t, TARNPlaneSnapshotPtr>> m_playbackData;

    std::optional<SelectionRequest> m_pendingSelection;
    bool m_shouldPanToAnnotationOfInterest = false;
    bool m_showingLoadingIndicator = false;

    mutable std::mutex m_baseURLMutex;
    QUrl m_applicationAPIBaseURL;

    sv::DispatchQueue m_networkDispatchQueue;
    std::shared_ptr<sv::OperationQueue> m_networkQueue;
    std::shared_ptr<sv::OperationQueue> m_networkMetadataQueue;
    // Live and playback polls on networkQueue; flight paths on networkMetadataQueue.
    std::unique_ptr<sv::HTTPRequestOperationManager> m_httpManager;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_httpMetadataManager;
    std::once_flag m_httpManagersMade;
    // Used only on the networking queue.
    TARNLiveReplyParser m_parser;
    // The mark the next full poll's first row gives the aircraft it lists; the next rows count
    // on from there.
    uint32_t m_nextPollMark = 1;
};

template <typename T>
void TARNPlaneDataManager::performFetchWithURL(const QUrl& url, Channel channel,
    std::function<std::optional<T>(const QByteArray&, QString*)> parse, std::function<void(T)> success,
    FailureBlock failure)
{
    sendRequest(url, channel,
        [this, parse = std::move(parse), success = std::move(success), failure = std::move(failure)](
            const std::optional<sv::HTTPURLResponse>& response, const QByteArray& body,
            const std::optional<sv::Error>& error) {
            std::optional<T> parsed;
            handleResponse(
                response, body, error,
                [&](QString* parseError) {
                    parsed = parse(body, parseError);
                    return parsed.has_value();
                },
                [&] {
                    if (success)
                        success(std::move(*parsed));
                },
                failure);
        });
}
