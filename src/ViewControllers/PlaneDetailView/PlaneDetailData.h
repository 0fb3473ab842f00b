#pragma once

#include <Application/TARNSettingCodes.h>
#include <Application/TweenValue.h>
#include <DataManagers/FlightStatusManager.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>

#include <QImage>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class NetworkResponse;
class TARNAirport;
class TARNLiveTrafficContext;

namespace sv {
class OperationQueue;
}

// Everything the aircraft detail knows about the aircraft it shows beyond the live position:
// the "aircraftMetadata" reply (a full fetch when the aircraft is shown, a delta poll every
// minute after), the airports, time zones and statuses derived from it, the three pictures,
// and the speed and heading glides.
//
// Threads: every field lives on the main thread. Replies are parsed (and pictures decoded) on
// the network's callback queue, then taken up in one step on the main queue, so the sections
// never see half of a reply. Each request carries the number of the aircraft it was sent for;
// a reply for an earlier aircraft (or an earlier showing of this one) is dropped.
class PlaneDetailData : public std::enable_shared_from_this<PlaneDetailData> {
public:
    enum class Picture { Thumbnail, AircraftImage, AirlineLogo };

    // Told on the main thread after a change has been taken up.
    struct Listener {
        std::function<void()> fullReplyTaken; // also after a full reply that carried nothing usable
        std::function<void()> deltaReplyTaken; // only after a usable delta reply
        std::function<void(Picture)> pictureTaken;
        std::function<void()> loadingChanged;
    };

    // Made only as a shared object: replies find it through a weak reference.
    [[nodiscard]] static std::shared_ptr<PlaneDetailData> create(const PlaneDetailAircraft& aircraft, double mediaTime);
    PlaneDetailData(const PlaneDetailData&) = delete;
    PlaneDetailData& operator=(const PlaneDetailData&) = delete;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    // A new aircraft (or the same one shown again): forgets everything of the previous one,
    // its reply included, and drops the replies still on their way.
    void reset(const PlaneDetailAircraft& aircraft, double mediaTime);
    [[nodiscard]] const PlaneDetailAircraft& aircraft() const { return m_aircraft; }
    // A fresh copy of the aircraft's live fields (each refresh takes one).
    void setAircraft(const PlaneDetailAircraft& aircraft) { m_aircraft = aircraft; }

    // --- Requests (main thread) ---
    // The operation queue that carries the requests, asked for each one (the pane's queue,
    // which the pane cancels when it shows another marker); null or unset is the network
    // manager's default queue.
    void setRequestQueue(std::function<sv::OperationQueue*()> queue) { m_requestQueue = std::move(queue); }
    [[nodiscard]] static QVariantMap fullFetchParameters(const PlaneDetailAircraft& aircraft, bool playbackActive);
    [[nodiscard]] static QVariantMap deltaPollParameters(const PlaneDetailAircraft& aircraft, bool playbackActive);
    void performFullFetch(bool playbackActive);
    void performDeltaPoll(bool playbackActive);
    // What the minute's tick does: a delta poll, or the full fetch again while it has failed.
    void performPollTick(bool playbackActive);

    // --- Taking up replies (main thread); public so that tests can feed parsed replies. ---
    [[nodiscard]] quint64 requestNumber() const { return m_requestNumber; }
    void takeFullReply(quint64 requestNumber, std::optional<PlaneDetailFullReply> reply);
    void takeDeltaReply(quint64 requestNumber, std::optional<QVariantMap> delta);
    void takePicture(quint64 requestNumber, Picture picture, std::optional<QImage> image);

    // Airport zones (kept once known), the formatters' zones by the "kAirportTimezone" setting
    // (any choice but the airport's own shows the user's) and the two statuses from "statusData".
    void updateAirportTimezones(AirportTimeZone airportTimezoneSetting);

    // Speed and heading glide from the values on screen to the aircraft's current ones.
    void retargetGlides(double mediaTime);
    [[nodiscard]] double speedOnScreen(double mediaTime) { return m_planeSpeed.currentValueAt(mediaTime); }
    [[nodiscard]] double headingOnScreen(double mediaTime);
    // The altitude at the instant `shown` shows: carried on from the report by its clock, or in
    // a replay between the aircraft's snapshots as the map moves it.
    [[nodiscard]] double estimatedAltitude(const TARNLiveTrafficContext& shown) const;
    struct Motion {
        double altitude = 0; // feet
        double speed = 0; // knots
        double heading = 0; // degrees, [0, 360)
    };
    // What the pane shows of the aircraft's motion at the instant `shown` shows. Live: the
    // estimated altitude, and the speed and heading where their glides (by `mediaTime`) have got
    // to. In a replay, all of the replayed moment: altitude and speed between the aircraft's
    // snapshots as the map moves it, and the heading the map draws it at.
    [[nodiscard]] Motion motionOnScreen(const TARNLiveTrafficContext& shown, double mediaTime);

    // --- State ---
    [[nodiscard]] bool loading() const { return m_loading; }
    // The last full fetch brought nothing usable; the detail says so and tries again.
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] const std::optional<PlaneDetailInfo>& info() const { return m_info; }
    [[nodiscard]] const std::optional<PlaneDetailPhotos>& photos() const { return m_photos; }
    [[nodiscard]] bool hasFetchedData() const { return m_hasFetchedData; }
    [[nodiscard]] bool hasStatusInformation() const { return m_hasStatusInformation; }
    [[nodiscard]] const std::shared_ptr<TARNAirport>& departureAirport() const { return m_departureAirport; }
    [[nodiscard]] const std::shared_ptr<TARNAirport>& arrivalAirport() const { return m_arrivalAirport; }
    [[nodiscard]] const std::optional<QTimeZone>& depAirportTimezone() const { return m_depAirportTimezone; }
    [[nodiscard]] const std::optional<QTimeZone>& arrAirportTimezone() const { return m_arrAirportTimezone; }
    [[nodiscard]] const QTimeZone& depFormatterTimeZone() const { return m_depFormatterTimeZone; }
    [[nodiscard]] const QTimeZone& arrFormatterTimeZone() const { return m_arrFormatterTimeZone; }
    void setUserTimezone(const QTimeZone& zone) { m_userTimezone = zone; }
    [[nodiscard]] const std::optional<FlightStatus>& departureStatus() const { return m_departureStatus; }
    [[nodiscard]] const std::optional<FlightStatus>& arrivalStatus() const { return m_arrivalStatus; }
    // The statuses as the pane tells them at the instant `shown` (seconds since 1970). The reply
    // knows a replayed flight as of the service's clock: an actual time later than the replayed
    // moment had not come yet, and the flight was then as it was expected.
    [[nodiscard]] std::optional<FlightStatus> departureStatusAt(double shown) const;
    [[nodiscard]] std::optional<FlightStatus> arrivalStatusAt(double shown) const;
    // The thumbnail of the first photo record whose thumbnail could be had.
    [[nodiscard]] const QImage& thumbnailImage() const { return m_thumbnailImage; }
    // Where the photo the thumbnail shows stands in `photos()` now (the gallery opens there); 0
    // while there is none.
    [[nodiscard]] qsizetype thumbnailRecord() const;
    // No photo's thumbnail can be had (refused addresses, failed requests, no picture): the
    // header says there is no photo rather than spinning.
    [[nodiscard]] bool thumbnailUnavailable() const { return m_thumbnailUnavailable; }
    [[nodiscard]] const QImage& aircraftImage() const { return m_aircraftImage; }
    [[nodiscard]] const QImage& airlineImage() const { return m_airlineImage; }

    // The host whose type pictures and logos the detail shows, and the hosts a photo record may
    // point at (the service's configured hosts unless a test sets its own).
    void setFlightStatusHost(const QString& host) { m_flightStatusHost = host; }
    void setPictureHosts(const QStringList& hosts) { m_pictureHosts = hosts; }

private:
    explicit PlaneDetailData(const PlaneDetailAircraft& aircraft, double mediaTime);

    // How far the replay has taken the aircraft towards its next snapshot; 0 live.
    [[nodiscard]] static double replayProgress(const TARNLiveTrafficContext& shown);

    void setLoading(bool loading, bool failed);
    [[nodiscard]] sv::OperationQueue* requestQueue() const { return m_requestQueue ? m_requestQueue() : nullptr; }
    // A full reply's photo list. Another list than before starts the thumbnail over, unless it
    // still holds the photo shown.
    void takePhotos(std::optional<PlaneDetailPhotos> photos);
    void fetchImages();
    // Asks for the thumbnail of the first photo record from `first` on whose address may be
    // fetched; with none left, there is no photo to show.
    void requestThumbnailFrom(qsizetype first);
    void requestPicture(Picture picture, const QString& url);
    // A picture's answer; a thumbnail's only while its round of requests is the current one.
    void takePictureOfRound(quint64 requestNumber, quint64 round, Picture picture, std::optional<QImage> image);
    [[nodiscard]] static std::optional<QImage> pictureFromResponse(Picture picture, const NetworkResponse& response);
    [[nodiscard]] QString flightStatusHost() const;
    [[nodiscard]] QStringList pictureHosts() const;
    void sendRequest(const QVariantMap& parameters, bool full);

    Listener m_listener;
    std::function<sv::OperationQueue*()> m_requestQueue;
    PlaneDetailAircraft m_aircraft;
    quint64 m_requestNumber = 1;

    std::optional<PlaneDetailInfo> m_info;
    std::optional<PlaneDetailPhotos> m_photos;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_hasFetchedData = false;
    bool m_hasStatusInformation = false;
    std::shared_ptr<TARNAirport> m_departureAirport;
    std::shared_ptr<TARNAirport> m_arrivalAirport;
    std::optional<QTimeZone> m_depAirportTimezone;
    std::optional<QTimeZone> m_arrAirportTimezone;
    QTimeZone m_userTimezone;
    QTimeZone m_depFormatterTimeZone;
    QTimeZone m_arrFormatterTimeZone;
    std::optional<FlightStatus> m_departureStatus;
    std::optional<FlightStatus> m_arrivalStatus;
    QImage m_thumbnailImage;
    bool m_thumbnailUnavailable = false;
    bool m_thumbnailPending = false;
    // The photo record whose thumbnail is shown, or asked for while none is, known by the record
    // itself: each full reply brings its own list, in which it may stand elsewhere.
    std::optional<PlaneDetailPhoto> m_thumbnailPhoto;
    qsizetype m_thumbnailAsked = 0; // where the record asked for stands in the round's list
    // The thumbnail is asked for in rounds, from the list's first record on, one record at a
    // time; a new list starts a new round, and answers of an earlier round are dropped.
    quint64 m_thumbnailRound = 0;
    QImage m_aircraftImage;
    QImage m_airlineImage;
    TweenValue m_planeSpeed;
    TweenValue m_planeHeading;
    QString m_flightStatusHost;
    std::optional<QStringList> m_pictureHosts;
};
