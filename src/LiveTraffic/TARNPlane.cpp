#include <LiveTraffic/TARNPlane.h>

#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <LiveTraffic/TARNLiveTrafficSettings.h>
#include <LiveTraffic/TARNRendererServices.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/SphericalGeometry.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <unordered_set>

#if defined(__GLIBCXX__) && __SIZEOF_POINTER__ == 8
// make_shared puts 16 bytes of counts before the marker; glibc serves 280 bytes from a
// 288-byte chunk. A field more moves every aircraft into the next one.
static_assert(sizeof(TARNPlane) + 16 <= 280, "the aircraft marker outgrew its 288-byte heap chunk");
#endif

namespace {

constexpr double kMetresPerSecondPerKnot = 0.514444444;
constexpr double kDegreesToRadians = 0.01745327;
constexpr double kRadiansToDegrees = 57.2957795;

// Marker types whose image keeps its rotation clamped (not turned with the heading).
bool clampsRotation(TARNTextTable::Id markerType)
{
    static const TARNTextTable::Id triangle = TARNTextTable::intern(std::string_view("TRIANGLE"));
    static const TARNTextTable::Id balloon = TARNTextTable::intern(std::string_view("BALLOON"));
    return markerType == triangle || markerType == balloon;
}

// The renderer's marker type for a type code: by the whole code, else by its first three
// characters; null when neither is known or there is no renderer.
TARNTextTable::Id lookUpMarkerType(TARNTextTable::Id typeId)
{
    const QString& type = TARNTextTable::text(typeId);
    if (type.size() < 3)
        return TARNTextTable::kNull;
    TARNRendererServices* services = TARNRendererServices::shared();
    if (!services)
        return TARNTextTable::kNull;
    QString match = services->markerLookupFull(type);
    if (match.isNull())
        match = services->markerLookupShort(type.left(3));
    return TARNTextTable::intern(match);
}

// In tests of the airline code, a missing text counts as containing what is looked for.
bool containsOrMissing(const QString& text, QLatin1StringView needle)
{
    return text.isNull() || text.contains(needle);
}

void postFlightPathUpdated()
{
    sv::DispatchQueue::main().async([] {
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(TARNLiveTrafficContext::kFlightPathUpdatedNotification));
    });
}

} // namespace

TARNTextTable::Id TARNMarkerTypeLookup::markerTypeFor(TARNTextTable::Id type)
{
    constexpr TARNTextTable::Id kUnasked = ~TARNTextTable::Id(0);
    // Type numbers are small and dense; a table grown past them all is not worth keeping.
    if (type >= (1u << 16))
        return lookUpMarkerType(type);
    if (type >= m_answers.size())
        m_answers.resize(size_t(type) + 1, kUnasked);
    if (m_answers[type] == kUnasked)
        m_answers[type] = lookUpMarkerType(type);
    return m_answers[type];
}

TARNPlane::TARNPlane(TARNLiveTrafficContext& context, const QString& adshex, std::string_view visFlag,
    const TARNPlaneRow& row, TARNMarkerTypeLookup* lookup)
{
    m_texts.assign(kAdshex, adshex);
    setIsPlane(true);
    updateWithData(row, visFlag, context, lookup);
}

TARNPlane::TARNPlane(PlaybackRepresentation, TARNLiveTrafficContext& context, const QString& adshex,
    std::string_view visFlag, const TARNPlaneRow& row, TARNMarkerTypeLookup* lookup)
    : m_isPlaybackRepresentation(true)
{
    m_texts.assign(kAdshex, adshex);
    setIsPlane(true);
    updateWithData(row, visFlag, context, lookup);
}

TARNPlane::~TARNPlane() = default;

TARNPlane::Extras& TARNPlane::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

void TARNPlane::setFlightId(std::optional<int64_t> value)
{
    if (value || m_extras)
        extras().flightId = value;
}

void TARNPlane::setPlaybackFlightPathJSON(std::shared_ptr<const TARNPathElements> path)
{
    if (path || m_extras)
        extras().playbackFlightPathJSON = std::move(path);
}

void TARNPlane::updateWithData(
    const TARNPlaneRow& row, std::string_view visFlag, TARNLiveTrafficContext& context, TARNMarkerTypeLookup* lookup)
{
    const auto rowTime = int32_t(row.mtime);
    if (m_mtime > rowTime)
        return;

    setLastUpdatedTS(context.currentDeviceTime());
    // A stored null text never counts as the same (a null field is stored again as null).
    if (m_type == TARNTextTable::kNull || !TARNTextTable::equals(m_type, row.type))
        m_type = TARNTextTable::intern(row.type);
    if (m_visFlagStr == TARNTextTable::kNull || !TARNTextTable::equals(m_visFlagStr, visFlag))
        m_visFlagStr = TARNTextTable::intern(visFlag);
    setIsFAA(isVisFlag(this->visFlag(), TARNVisFlag::faa));

    updateMarkerType(lookup);
    setClampRotation(clampsRotation(m_markerType));

    // Most fields of most rows repeat what the marker holds: compared in place, written only
    // when one differs. A different callsign forgets the airline code worked out from the old
    // one; a null one never counts as the same.
    const bool newCallsign
        = !row.callsign.data() || m_texts.isNull(kCallsign) || !m_texts.equals(kCallsign, row.callsign);
    if (newCallsign && m_extras)
        m_extras->airlineICAO = QString();
    if (newCallsign || !m_texts.equals(kFltno, row.fltno) || !m_texts.equals(kReg, row.reg)
        || !m_texts.equals(kRoute, row.route) || !m_texts.equals(kSquawk, row.squawk)) {
        const std::string_view texts[kTextCount]
            = { m_texts.view(kAdshex), row.fltno, row.reg, row.callsign, row.squawk, row.route };
        m_texts.assign(texts);
    }

    m_altitude = row.altitude;
    m_speed = row.speed;
    m_mtime = rowTime;

    const double previous = hasHadInitialDataUpdate() ? rotation() : row.heading;
    setPreviousRotation(previous);
    setRotation(row.heading);
    setRotationChangeFrom(previous, rotation());

    m_accuratePosition = { row.latitude, row.longitude };
    updatePosition(context);

    double z = std::trunc(m_altitude);
    if (!(z > 0))
        z = 0;
    setZIndex(int(std::min(z, double(std::numeric_limits<int>::max()))));

    if (m_isPlaybackRepresentation && row.flightId)
        setFlightId(row.flightId);

    setShouldUpdateLabelVertices(true);
    setShouldUpdateLabelContent(true);
    if (selected())
        updateFlightPath(context);
    setHasHadInitialDataUpdate(true);
}

bool TARNPlane::hasVisFlag(std::string_view flag) const
{
    return m_visFlagStr != TARNTextTable::kNull && TARNTextTable::equals(m_visFlagStr, flag);
}

void TARNPlane::setRotationChangeFrom(double previous, double current)
{
    double d = current * kDegreesToRadians - previous * kDegreesToRadians;
    if (d > M_PI)
        d -= 2 * M_PI;
    else if (d <= -M_PI)
        d += 2 * M_PI;
    setRotationChange(d * kRadiansToDegrees);
}

void TARNPlane::updateMarkerType(TARNMarkerTypeLookup* lookup)
{
    const TARNTextTable::Id match = lookup ? lookup->markerTypeFor(m_type) : lookUpMarkerType(m_type);
    if (match != TARNTextTable::kNull)
        m_markerType = match;
}

void TARNPlane::updateWithFuturePlaybackData(const TARNPlaneRow* next, const TARNLiveTrafficContext& playback)
{
    if (!next) {
        m_hasPlaybackTarget = false;
        return;
    }
    Extras& more = extras();
    more.playbackTargetPosition = { next->latitude, next->longitude };
    more.playbackTargetMapPoint = sv::mapPointForCoordinate(more.playbackTargetPosition);
    more.playbackTargetAltitude = next->altitude;
    more.playbackTargetSpeed = next->speed;
    more.playbackTargetMtime = next->mtime;
    more.playback = &playback;
    m_hasPlaybackTarget = true;

    const double heading = sv::geometryHeading(m_accuratePosition, more.playbackTargetPosition);
    if (!hasHadInitialDataUpdate())
        setPreviousRotation(heading);
    setRotation(heading);
    setRotationChangeFrom(previousRotation(), rotation());
    setShouldUpdateMatrix(true);
}

void TARNPlane::updatePosition(const TARNLiveTrafficContext& context)
{
    const bool reckon = TARNLiveTrafficSettings::movePlanes() && !context.playbackActive();
    const double distance = reckon ? reckonedDistance(true, context) : 0;
    if (distance == 0) {
        setPosition(m_accuratePosition);
        setMapPoint(sv::mapPointForCoordinate(m_accuratePosition));
        return;
    }
    // Every aircraft of a poll comes here: the reckoning hands its map point over with it.
    const sv::CoordinateOnMap reckoned = sv::geometryOffsetOnMap(m_accuratePosition, distance, rotation());
    setPosition(reckoned.coordinate);
    setMapPoint(reckoned.mapPoint);
}

double TARNPlane::reckonedDistance(bool clamp, const TARNLiveTrafficContext& context) const
{
    double velocity = m_speed * kMetresPerSecondPerKnot;
    if (clamp && (m_altitude < 1000.0 || m_speed < 130.0))
        velocity = 0;
    const double elapsed = context.shownTS() - double(m_mtime);
    const double distance = elapsed * velocity;
    return std::isfinite(distance) ? distance : 0;
}

sv::Coordinate2D TARNPlane::estimatedCoordinateWithClamping(bool clamp, const TARNLiveTrafficContext& context) const
{
    // A replayed aircraft moves between its snapshots as the map eases it, never by reckoning
    // on from a report of the past: it is where the map draws it.
    if (context.playbackActive())
        return sv::coordinateForMapPoint(easedMapPoint(context));
    const double distance = reckonedDistance(clamp, context);
    if (distance == 0)
        return m_accuratePosition;
    return sv::geometryOffset(m_accuratePosition, distance, rotation());
}

sv::MapPoint TARNPlane::mapPoint() const
{
    if (!m_hasPlaybackTarget)
        return TARNAnnotation::mapPoint();
    return easedMapPoint(*m_extras->playback);
}

sv::MapPoint TARNPlane::easedMapPoint(const TARNLiveTrafficContext& playback) const
{
    const sv::MapPoint own = TARNAnnotation::mapPoint();
    if (!m_hasPlaybackTarget || !playback.playbackActive())
        return own;
    const double f = playback.playbackProgress();
    const sv::MapPoint to = m_extras->playbackTargetMapPoint;
    return { to.x * f + own.x * (1 - f), to.y * f + own.y * (1 - f) };
}

double TARNPlane::nextPlaybackTimestampAfterTimestamp(double timestamp) const
{
    if (!m_extras || !m_extras->playbackFlightPathJSON)
        return 0;
    std::unordered_set<int32_t> seen;
    const TARNPathElements& path = *m_extras->playbackFlightPathJSON;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const auto ts = int32_t(it->time);
        if (!(ts > timestamp) || ts % 300 != 0)
            continue;
        seen.insert(ts);
        if (seen.count(ts - 300) && seen.count(ts - 600))
            return ts - 600;
    }
    return 0;
}

QString TARNPlane::atlasNameForMarkerType() const
{
    const QString& markerType = TARNTextTable::text(m_markerType);
    if (markerType.isNull()) {
        if (TARNLiveTrafficSettings::highlightMarkerMatch())
            return QStringLiteral("UNCLASSIFIED");
        return selected() ? QStringLiteral("B737_B") : QStringLiteral("B737");
    }
    return selected() ? markerType + QStringLiteral("_B") : markerType;
}

QString TARNPlane::annotationName() const
{
    return atlasNameForMarkerType();
}

GLTexCoords TARNPlane::glTexCoords()
{
    return texCoordsForAtlasEntry(annotationName(), true);
}

GLTexCoords TARNSantaPlane::glTexCoords()
{
    return texCoordsForAtlasEntry(annotationName(), false);
}

double TARNPlane::animatedRotationWithProgress(double progress) const
{
    if (previousRotation() == rotation())
        return rotation();
    return previousRotation() + rotationChange() * progress;
}

void TARNPlane::setIsFAA(bool value)
{
    if (value != m_isFAA)
        setShouldUpdateTexCoords(true);
    m_isFAA = value;
}

void TARNPlane::setCallsign(const QString& value)
{
    // A stored null callsign never counts as equal.
    if (!m_texts.isNull(kCallsign) && !value.isNull() && m_texts.toQString(kCallsign) == value)
        return;
    if (m_extras)
        m_extras->airlineICAO = QString();
    m_texts.assign(kCallsign, value);
}

void TARNPlane::didSelectAnnotation(TARNLiveTrafficContext& context)
{
    TARNAnnotation::didSelectAnnotation(context);
    updateFlightPath(context);
}

void TARNPlane::didDeselectAnnotation(TARNLiveTrafficContext& context)
{
    TARNAnnotation::didDeselectAnnotation(context);
    setFlightPath(nullptr, context);
    if (m_extras)
        m_extras->playbackFlightPathJSON.reset();
    postFlightPathUpdated();
}

void TARNPlane::updateFlightPath(TARNLiveTrafficContext& context)
{
    // Only a marker the collection shares can have its path delivered back to it.
    auto self = std::static_pointer_cast<TARNPlane>(weak_from_this().lock());
    if (self)
        context.fetchFlightPath(self, double(m_mtime));
}

void TARNPlane::setFlightPath(std::unique_ptr<FlightPath> path, TARNLiveTrafficContext& context)
{
    std::unique_ptr<FlightPath> old;
    context.flightPathQueue().sync([&] {
        old = std::move(m_flightPath);
        m_flightPath = std::move(path);
        // The old record dies here, on the queue that guards every reader of it.
        old.reset();
    });
    postFlightPathUpdated();
}

TARNLabelContent TARNPlane::labelContent()
{
    if (TARNLiveTrafficSettings::planeLabelContent() == 3) {
        QImage image = labelImageContent();
        if (image.isNull())
            return {};
        return image;
    }
    QString text = labelTextContent();
    if (text.isNull())
        return {};
    return text;
}

QString TARNPlane::labelTextContent()
{
    if (!shouldUpdateLabelContent())
        return m_extras ? m_extras->labelTextContent : QString();
    QString& content = extras().labelTextContent;
    switch (TARNLiveTrafficSettings::planeLabelContent()) {
    case 0:
        content = reg();
        break;
    case 1:
        content = !m_texts.view(kFltno).empty() ? fltno() : callsign();
        break;
    case 2:
        content = callsign();
        break;
    default:
        content = QStringLiteral("N/A");
        break;
    }
    setShouldUpdateLabelContent(false);
    return content;
}

QImage TARNPlane::labelImageContent()
{
    const QString code = airlineICAO();
    if (code.isNull())
        return {};
    TARNRendererServices* services = TARNRendererServices::shared();
    return services ? services->fetchAirlineLogoImage(code, adshex()) : QImage();
}

QString TARNPlane::airlineICAO()
{
    if (m_extras && !m_extras->airlineICAO.isNull())
        return m_extras->airlineICAO;

    const QString cs = callsign();
    const QString reg = this->reg();
    const QString fltno = this->fltno();
    const QString& type = TARNTextTable::text(m_type);
    auto startsWith
        = [](const QString& text, QLatin1StringView prefix) { return !text.isNull() && text.startsWith(prefix); };

    if (startsWith(cs, QLatin1StringView("z.NO")))
        return {};

    const bool noAirline = (!cs.isNull() && !reg.isNull() && cs == QString(reg).remove(u'-'))
        || type == QLatin1StringView("GLID") || type == QLatin1StringView("????") || type == QLatin1StringView("GRND")
        || type == QLatin1StringView("LEADER") || type == QLatin1StringView("----")
        || (startsWith(cs, QLatin1StringView("AM")) && (reg.isNull() || reg.contains(QLatin1StringView("VH"))))
        || (containsOrMissing(cs, QLatin1StringView("AIQ")) && containsOrMissing(reg, QLatin1StringView("VH")))
        || (containsOrMissing(cs, QLatin1StringView("PAO")) && containsOrMissing(reg, QLatin1StringView("PH")))
        || ((startsWith(cs, QLatin1StringView("TOK")) || startsWith(cs, QLatin1StringView("CG")))
            && startsWith(reg, QLatin1StringView("G-")))
        || (m_isFAA
            && (startsWith(cs, QLatin1StringView("BE")) || startsWith(cs, QLatin1StringView("LN"))
                || (!cs.isNull() && cs == fltno && cs == type)));

    if (noAirline) {
        extras().airlineICAO = QStringLiteral("");
        return m_extras->airlineICAO;
    }

    QString padded = cs.isNull() ? QString() : cs;
    if (padded.size() < 3)
        padded = QString(3 - padded.size(), u'0') + padded;
    static const QRegularExpression airlinePattern(
        QStringLiteral("[A-Z]{2,3}+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = airlinePattern.match(padded);
    extras().airlineICAO = match.hasMatch() ? match.captured(0) : padded.left(2);
    return m_extras->airlineICAO;
}
