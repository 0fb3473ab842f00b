#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>

#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <Networking/NetworkManager.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailLiveValues.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailPictures.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Image.h>

#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcPlaneDetail, "skyvane.planedetail")

constexpr const char* kPlaceholderAircraftImage = "planeNoImage";

bool isServedStatus(const NetworkResponse& response)
{
    if (!response.httpResponse)
        return false;
    const int status = response.httpResponse->statusCode();
    return status >= 200 && status <= 202;
}

std::optional<FlightStatus> statusKnownAt(const std::optional<FlightStatus>& status, double shown)
{
    const auto seconds = [](const QDateTime& time) { return double(time.toMSecsSinceEpoch()) / 1000.0; };
    if (!status || !status->actualTime || seconds(*status->actualTime) <= shown)
        return status;
    return FlightStatusManager::flightStatus(seconds(status->scheduledTime),
        status->estimatedTime ? std::optional<double>(seconds(*status->estimatedTime)) : std::nullopt, std::nullopt,
        status->cancelled);
}

QVariantMap baseParameters(const PlaneDetailAircraft& aircraft, bool playbackActive)
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("r"), QStringLiteral("aircraftMetadata"));
    parameters.insert(QStringLiteral("adshex"), aircraft.adshex);
    // A null text leaves the parameter out of the query.
    parameters.insert(QStringLiteral("flightno"), aircraft.fltno.isNull() ? QVariant() : QVariant(aircraft.fltno));
    parameters.insert(
        QStringLiteral("callsign"), aircraft.callsign.isNull() ? QVariant() : QVariant(aircraft.callsign));
    parameters.insert(QStringLiteral("type"), aircraft.visFlag);
    if (playbackActive && aircraft.flightId)
        parameters.insert(QStringLiteral("flightID"), qint64(*aircraft.flightId));
    return parameters;
}

} // namespace

std::shared_ptr<PlaneDetailData> PlaneDetailData::create(const PlaneDetailAircraft& aircraft, double mediaTime)
{
    return std::shared_ptr<PlaneDetailData>(new PlaneDetailData(aircraft, mediaTime));
}

PlaneDetailData::PlaneDetailData(const PlaneDetailAircraft& aircraft, double mediaTime)
    : m_aircraft(aircraft)
    , m_userTimezone(QTimeZone::systemTimeZone())
    , m_depFormatterTimeZone(m_userTimezone)
    , m_arrFormatterTimeZone(m_userTimezone)
    , m_planeSpeed(PlaneDetailLiveValues::restingTween(aircraft.speed, mediaTime))
    , m_planeHeading(PlaneDetailLiveValues::restingTween(aircraft.rotation, mediaTime))
{
}

void PlaneDetailData::reset(const PlaneDetailAircraft& aircraft, double mediaTime)
{
    // Replies still on their way belong to what was shown before.
    ++m_requestNumber;
    m_aircraft = aircraft;
    m_planeSpeed = PlaneDetailLiveValues::restingTween(aircraft.speed, mediaTime);
    m_planeHeading = PlaneDetailLiveValues::restingTween(aircraft.rotation, mediaTime);
    // The previous aircraft's reply must not be shown as this one's while the new reply is
    // on its way.
    m_info.reset();
    m_photos.reset();
    m_hasStatusInformation = false;
    m_aircraftImage = QImage();
    m_airlineImage = QImage();
    m_thumbnailImage = QImage();
    m_thumbnailUnavailable = false;
    m_thumbnailPending = false;
    m_thumbnailPhoto.reset();
    m_thumbnailAsked = 0;
    m_arrivalAirport.reset();
    m_departureAirport.reset();
    m_depAirportTimezone.reset();
    m_arrAirportTimezone.reset();
    m_depFormatterTimeZone = m_userTimezone;
    m_arrFormatterTimeZone = m_userTimezone;
    m_arrivalStatus.reset();
    m_departureStatus.reset();
    m_hasFetchedData = false;
    // Nothing is known of the new aircraft until its reply arrives.
    setLoading(true, false);
}

QVariantMap PlaneDetailData::fullFetchParameters(const PlaneDetailAircraft& aircraft, bool playbackActive)
{
    QVariantMap parameters = baseParameters(aircraft, playbackActive);
    parameters.insert(QStringLiteral("isPlayback"), playbackActive);
    return parameters;
}

QVariantMap PlaneDetailData::deltaPollParameters(const PlaneDetailAircraft& aircraft, bool playbackActive)
{
    QVariantMap parameters = baseParameters(aircraft, playbackActive);
    parameters.insert(QStringLiteral("isPoll"), true);
    return parameters;
}

QString PlaneDetailData::flightStatusHost() const
{
    return m_flightStatusHost.isEmpty() ? sv::ServiceConfiguration::shared().flightStatusURL() : m_flightStatusHost;
}

QStringList PlaneDetailData::pictureHosts() const
{
    return m_pictureHosts ? *m_pictureHosts : PlaneDetailPictures::configuredHosts();
}

void PlaneDetailData::setLoading(bool loading, bool failed)
{
    if (m_loading == loading && m_loadFailed == failed)
        return;
    m_loading = loading;
    m_loadFailed = failed;
    if (m_listener.loadingChanged)
        m_listener.loadingChanged();
}

void PlaneDetailData::sendRequest(const QVariantMap& parameters, bool full)
{
    const quint64 number = m_requestNumber;
    const std::weak_ptr<PlaneDetailData> weakSelf = weak_from_this();
    // The reply is read on the network's queue; only the parsed result travels to the main
    // queue, where the detail takes it up if it still shows what was asked for.
    NetworkManager::sharedManager().performFetch(sv::ServiceConfiguration::shared().webAPIURL(), parameters, nullptr,
        requestQueue(), [weakSelf, number, full](const std::shared_ptr<NetworkResponse>& response) {
            const std::optional<QVariantMap> payload
                = response ? PlaneDetailReply::payloadObject(*response) : std::nullopt;
            if (full) {
                std::optional<PlaneDetailFullReply> reply;
                if (payload)
                    reply = PlaneDetailReply::parseFullPayload(*payload);
                sv::DispatchQueue::main().async([weakSelf, number, reply = std::move(reply)]() mutable {
                    if (auto self = weakSelf.lock())
                        self->takeFullReply(number, std::move(reply));
                });
            } else {
                sv::DispatchQueue::main().async([weakSelf, number, payload]() {
                    if (auto self = weakSelf.lock())
                        self->takeDeltaReply(number, payload);
                });
            }
        });
}

void PlaneDetailData::performFullFetch(bool playbackActive)
{
    setLoading(true, false);
    sendRequest(fullFetchParameters(m_aircraft, playbackActive), true);
}

void PlaneDetailData::performDeltaPoll(bool playbackActive)
{
    sendRequest(deltaPollParameters(m_aircraft, playbackActive), false);
}

void PlaneDetailData::performPollTick(bool playbackActive)
{
    if (m_loadFailed)
        performFullFetch(playbackActive);
    else
        performDeltaPoll(playbackActive);
}

void PlaneDetailData::takeFullReply(quint64 requestNumber, std::optional<PlaneDetailFullReply> reply)
{
    if (requestNumber != m_requestNumber) {
        qCDebug(lcPlaneDetail) << "Dropping a detail reply for an aircraft no longer shown";
        return;
    }
    if (!reply) {
        // Nothing usable came back: say so instead of spinning for ever; the next poll tick
        // asks again.
        setLoading(!m_info, !m_info);
        if (m_listener.fullReplyTaken)
            m_listener.fullReplyTaken();
        return;
    }
    m_info = std::move(reply->info);
    takePhotos(std::move(reply->photos));
    m_hasStatusInformation = reply->hasStatusInformation;
    if (reply->changesAirports) {
        m_departureAirport = std::move(reply->departureAirport);
        m_arrivalAirport = std::move(reply->arrivalAirport);
    }
    m_hasFetchedData = true;
    fetchImages();
    m_loading = false;
    m_loadFailed = false;
    if (m_listener.fullReplyTaken)
        m_listener.fullReplyTaken();
    if (m_listener.loadingChanged)
        m_listener.loadingChanged();
}

void PlaneDetailData::takeDeltaReply(quint64 requestNumber, std::optional<QVariantMap> delta)
{
    if (requestNumber != m_requestNumber || !delta)
        return;
    // A poll that overtakes the first full reply has nothing to merge into.
    if (m_info)
        m_info->merge(*delta);
    if (m_listener.deltaReplyTaken)
        m_listener.deltaReplyTaken();
}

void PlaneDetailData::takePhotos(std::optional<PlaneDetailPhotos> photos)
{
    if (photos == m_photos)
        return;
    m_photos = std::move(photos);
    // The photo shown stays while the aircraft still lists it, wherever it stands now.
    if (!m_thumbnailImage.isNull() && m_thumbnailPhoto && m_photos && m_photos->contains(*m_thumbnailPhoto))
        return;
    // Otherwise the header shows the first photo of the new list whose thumbnail comes; what
    // is still on its way was asked for by the old list's order.
    m_thumbnailImage = QImage();
    m_thumbnailPhoto.reset();
    m_thumbnailPending = false;
    m_thumbnailUnavailable = false;
    ++m_thumbnailRound;
}

qsizetype PlaneDetailData::thumbnailRecord() const
{
    if (m_thumbnailImage.isNull() || !m_thumbnailPhoto || !m_photos)
        return 0;
    return std::max<qsizetype>(m_photos->indexOf(*m_thumbnailPhoto), 0);
}

void PlaneDetailData::fetchImages()
{
    // One round of thumbnails at a time: a later full reply with the same photos does not start
    // a second round while the first is on its way. A new round may yet find a thumbnail where
    // the last found none, and until it ends the header waits for it.
    if (m_photos && !m_photos->isEmpty() && m_thumbnailImage.isNull() && !m_thumbnailPending) {
        ++m_thumbnailRound;
        m_thumbnailUnavailable = false;
        requestThumbnailFrom(0);
    }

    const auto airlineCode = m_info->stringValue(QStringLiteral("aircraftData"), QStringLiteral("airlineICAO"));
    const bool canHaveTypePicture = airlineCode && !m_aircraft.type.isNull();
    if (canHaveTypePicture && m_aircraftImage.isNull())
        requestPicture(Picture::AircraftImage,
            PlaneDetailPictures::aircraftTypeImageURL(flightStatusHost(), *airlineCode, m_aircraft.type));

    if (m_airlineImage.isNull() && airlineCode)
        requestPicture(Picture::AirlineLogo,
            PlaneDetailPictures::airlineLogoURL(flightStatusHost(), *airlineCode, m_aircraft.adshex));

    if (!canHaveTypePicture)
        m_aircraftImage = sv::imageNamed(QString::fromLatin1(kPlaceholderAircraftImage));
}

void PlaneDetailData::requestThumbnailFrom(qsizetype first)
{
    // The first photo whose thumbnail can be had is the one shown: a record pointing elsewhere
    // (or one whose thumbnail did not come) hands over to the next.
    for (qsizetype index = first; m_photos && index < m_photos->size(); ++index) {
        const auto path = m_photos->at(index).constFind(QStringLiteral("thumbnailPath"));
        if (path == m_photos->at(index).cend())
            continue;
        if (const auto url = PlaneDetailPictures::acceptedPictureURL(*path, pictureHosts())) {
            m_thumbnailPending = true;
            m_thumbnailPhoto = m_photos->at(index);
            m_thumbnailAsked = index;
            requestPicture(Picture::Thumbnail, url->toString(QUrl::FullyEncoded));
            return;
        }
        qCWarning(lcPlaneDetail) << "Ignoring a photo thumbnail outside the service's hosts";
    }
    m_thumbnailPending = false;
    m_thumbnailPhoto.reset();
    m_thumbnailUnavailable = true;
}

std::optional<QImage> PlaneDetailData::pictureFromResponse(Picture picture, const NetworkResponse& response)
{
    switch (picture) {
    case Picture::Thumbnail:
    case Picture::AirlineLogo:
        if (!response.data || !isServedStatus(response))
            return std::nullopt;
        return QImage::fromData(*response.data);
    case Picture::AircraftImage:
        // The type picture is judged by its body alone: no body at all stands for "no picture"
        // (the placeholder), a body that is no picture leaves the row empty.
        if (!response.data)
            return std::nullopt;
        return QImage::fromData(*response.data);
    }
    return std::nullopt;
}

void PlaneDetailData::requestPicture(Picture picture, const QString& url)
{
    const quint64 number = m_requestNumber;
    const quint64 round = m_thumbnailRound;
    const std::weak_ptr<PlaneDetailData> weakSelf = weak_from_this();
    NetworkManager::sharedManager().performFetch(url, std::nullopt, nullptr, requestQueue(),
        [weakSelf, number, round, picture](const std::shared_ptr<NetworkResponse>& response) {
            std::optional<QImage> image;
            if (response)
                image = pictureFromResponse(picture, *response);
            sv::DispatchQueue::main().async([weakSelf, number, round, picture, image] {
                if (auto self = weakSelf.lock())
                    self->takePictureOfRound(number, round, picture, image);
            });
        });
}

void PlaneDetailData::takePicture(quint64 requestNumber, Picture picture, std::optional<QImage> image)
{
    takePictureOfRound(requestNumber, m_thumbnailRound, picture, std::move(image));
}

void PlaneDetailData::takePictureOfRound(
    quint64 requestNumber, quint64 round, Picture picture, std::optional<QImage> image)
{
    if (requestNumber != m_requestNumber)
        return;
    switch (picture) {
    case Picture::Thumbnail:
        if (round != m_thumbnailRound || !m_thumbnailPending) {
            qCDebug(lcPlaneDetail) << "Dropping a thumbnail no longer asked for";
            return;
        }
        if (!image || image->isNull()) {
            requestThumbnailFrom(m_thumbnailAsked + 1);
            // The header learns only of the round's last failure: until then it waits for the next.
            if (m_thumbnailUnavailable && m_listener.pictureTaken)
                m_listener.pictureTaken(picture);
            return;
        }
        m_thumbnailPending = false;
        m_thumbnailUnavailable = false;
        m_thumbnailImage = *image;
        break;
    case Picture::AircraftImage:
        m_aircraftImage = image ? *image : sv::imageNamed(QString::fromLatin1(kPlaceholderAircraftImage));
        break;
    case Picture::AirlineLogo:
        if (!image)
            return;
        m_airlineImage = *image;
        break;
    }
    if (m_listener.pictureTaken)
        m_listener.pictureTaken(picture);
}

void PlaneDetailData::updateAirportTimezones(AirportTimeZone airportTimezoneSetting)
{
    const auto zoneOf = [this](const char* key) -> std::optional<QTimeZone> {
        if (!m_info)
            return std::nullopt;
        const auto offset = m_info->intValue(QStringLiteral("statusData"), QString::fromLatin1(key));
        if (!offset || *offset < -86400 || *offset > 86400)
            return std::nullopt;
        const QTimeZone zone { int(*offset) };
        return zone.isValid() ? std::optional<QTimeZone>(zone) : std::nullopt;
    };
    // A zone once known is kept for the aircraft: later offsets are ignored.
    if (!m_depAirportTimezone)
        m_depAirportTimezone = zoneOf("depOffset");
    if (!m_arrAirportTimezone)
        m_arrAirportTimezone = zoneOf("arrOffset");
    const bool airportZones = airportTimezoneSetting == AirportTimeZone::airport;
    m_arrFormatterTimeZone = airportZones && m_arrAirportTimezone ? *m_arrAirportTimezone : m_userTimezone;
    m_depFormatterTimeZone = airportZones && m_depAirportTimezone ? *m_depAirportTimezone : m_userTimezone;

    const auto statusOf = [this](const char* scheduledKey, const char* estimatedKey,
                              const char* actualKey) -> std::optional<FlightStatus> {
        if (!m_info)
            return std::nullopt;
        const QString section = QStringLiteral("statusData");
        const auto scheduled = m_info->doubleValue(section, QString::fromLatin1(scheduledKey));
        if (!scheduled)
            return std::nullopt;
        return FlightStatusManager::flightStatus(*scheduled,
            m_info->doubleValue(section, QString::fromLatin1(estimatedKey)),
            m_info->doubleValue(section, QString::fromLatin1(actualKey)), false);
    };
    m_arrivalStatus = statusOf("arrSchdUTC", "arrEstUTC", "arrActUTC");
    m_departureStatus = statusOf("depSchdUTC", "depEstUTC", "depActUTC");
}

void PlaneDetailData::retargetGlides(double mediaTime)
{
    PlaneDetailLiveValues::glideTo(m_planeSpeed, m_aircraft.speed, mediaTime);
    PlaneDetailLiveValues::glideHeadingTo(m_planeHeading, m_aircraft.rotation, mediaTime);
}

double PlaneDetailData::headingOnScreen(double mediaTime)
{
    return PlaneDetailLiveValues::headingOnScreen(m_planeHeading, mediaTime);
}

double PlaneDetailData::replayProgress(const TARNLiveTrafficContext& shown)
{
    return shown.playbackActive() ? shown.playbackProgress() : 0.0;
}

double PlaneDetailData::estimatedAltitude(const TARNLiveTrafficContext& shown) const
{
    // The reply's vertical rate and selected altitude are of the service's moment, not the
    // replayed one.
    if (m_aircraft.replayed)
        return PlaneDetailLiveValues::replayedAltitude(m_aircraft, replayProgress(shown));
    return PlaneDetailLiveValues::estimatedAltitude(
        { m_aircraft.altitude, shown.secondsSinceRowTakenAt(m_aircraft.lastUpdatedTS) }, m_info ? &*m_info : nullptr);
}

PlaneDetailData::Motion PlaneDetailData::motionOnScreen(const TARNLiveTrafficContext& shown, double mediaTime)
{
    if (!m_aircraft.replayed)
        return { estimatedAltitude(shown), speedOnScreen(mediaTime), headingOnScreen(mediaTime) };
    // A glide to each snapshot's report would leave the speed of the snapshot the replay starts
    // from (a take-off roll's) beside an altitude already half way to the next. The map does not
    // turn a replayed aircraft either: it points it where the replay moves it.
    return { estimatedAltitude(shown), PlaneDetailLiveValues::replayedSpeed(m_aircraft, replayProgress(shown)),
        PlaneDetailLiveValues::wrappedHeading(m_aircraft.rotation) };
}

std::optional<FlightStatus> PlaneDetailData::departureStatusAt(double shown) const
{
    return m_aircraft.replayed ? statusKnownAt(m_departureStatus, shown) : m_departureStatus;
}

std::optional<FlightStatus> PlaneDetailData::arrivalStatusAt(double shown) const
{
    return m_aircraft.replayed ? statusKnownAt(m_arrivalStatus, shown) : m_arrivalStatus;
}
