#include "TARNPlane.h"

#include "TARNLiveTrafficSettings.h"
#include "TARNPlaneDataManager.h"
#include "TARNRendererServices.h"

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/SphericalGeometry.h>

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace {

constexpr double kMetresPerSecondPerKnot = 0.514444444;
constexpr double kDegreesToRadians = 0.01745327;
constexpr double kRadiansToDegrees = 57.2957795;

// Whether a stored text equals a row's UTF-8 text; plain ASCII (nearly every field) is compared
// directly, anything else through Qt's UTF-8 comparison.
bool sameText(const QString& stored, std::string_view incoming)
{
    if (stored.isNull())
        return false;
    if (size_t(stored.size()) != incoming.size()) {
        for (const char c : incoming) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return QAnyStringView::equal(stored, QUtf8StringView(incoming.data(), qsizetype(incoming.size())));
        }
        return false;
    }
    const QChar* chars = stored.constData();
    for (size_t i = 0; i < incoming.size(); ++i) {
        const auto byte = static_cast<unsigned char>(incoming[i]);
        if (byte >= 0x80)
            return QAnyStringView::equal(stored, QUtf8StringView(incoming.data(), qsizetype(incoming.size())));
        if (chars[i].unicode() != byte)
            return false;
    }
    return true;
}

// Stores a row's text, skipping the allocation when the text has not changed (most fields
// of most rows of a poll repeat what the marker already holds).
void assignText(QString& target, std::string_view source)
{
    if (!source.data()) {
        if (!target.isNull())
            target = QString();
        return;
    }
    if (sameText(target, source))
        return;
    const QUtf8StringView incoming(source.data(), qsizetype(source.size()));
    target = incoming.isEmpty() ? QStringLiteral("") : incoming.toString();
}

QString textOf(std::string_view source)
{
    QString result;
    assignText(result, source);
    return result;
}

// Type codes repeat across thousands of aircraft: each distinct code is kept once and shared.
QString sharedTypeText(std::string_view type)
{
    static std::mutex mutex;
    static QSet<QString> codes;
    const QString text = textOf(type);
    std::lock_guard lock(mutex);
    auto it = codes.constFind(text);
    if (it != codes.cend())
        return *it;
    codes.insert(text);
    return text;
}

// The flag keys the service uses are shared texts: no allocation per aircraft.
QString flagText(std::string_view flag)
{
    static const QString known[]
        = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("99") };
    for (const QString& text : known) {
        if (QAnyStringView::equal(text, QUtf8StringView(flag.data(), qsizetype(flag.size()))))
            return text;
    }
    return QString::fromUtf8(flag.data(), qsizetype(flag.size()));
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
            QString::fromLatin1(TARNPlaneDataManager::kFlightPathUpdatedNotification));
    });
}

} // namespace

TARNPlane::TARNPlane(const QString& adshex, std::string_view visFlag, const TARNPlaneRow& row)
    : m_adshex(adshex)
{
    setIsPlane(true);
    updateWithData(row, visFlag);
}

TARNPlane::TARNPlane(PlaybackRepresentation, const QString& adshex, std::string_view visFlag, const TARNPlaneRow& row)
    : m_adshex(adshex)
    , m_isPlaybackRepresentation(true)
{
    setIsPlane(true);
    updateWithData(row, visFlag);
}

TARNPlane::~TARNPlane() = default;

void TARNPlane::updateWithData(const TARNPlaneRow& row, std::string_view visFlag)
{
    const auto rowTime = int32_t(row.mtime);
    if (m_mtime > rowTime)
        return;

    setLastUpdatedTS(TARNPlaneDataManager::sharedInstance().currentDeviceTime());
    if (!sameText(m_type, row.type))
        m_type = sharedTypeText(row.type);
    if (!sameText(m_visFlagStr, visFlag)) {
        m_visFlagStr = flagText(visFlag);
        m_visFlag = int32_t(m_visFlagStr.toInt());
    }
    setIsFAA(m_visFlag == 12);

    updateMarkerType();
    setClampRotation(m_markerType == QLatin1StringView("TRIANGLE") || m_markerType == QLatin1StringView("BALLOON"));

    // Most fields of most rows repeat what the marker holds: compared in place, written only
    // when they differ.
    if (!m_fltno.equals(row.fltno))
        m_fltno.assign(row.fltno);
    if (!m_reg.equals(row.reg))
        m_reg.assign(row.reg);
    // A different callsign forgets the airline code worked out from the old one; a null one
    // never counts as the same.
    if (!row.callsign.data() || m_callsign.isNull() || !m_callsign.equals(row.callsign)) {
        m_airlineICAO = QString();
        m_callsign.assign(row.callsign);
    }
    if (!m_route.equals(row.route))
        m_route.assign(row.route);
    if (!m_squawk.equals(row.squawk))
        m_squawk.assign(row.squawk);

    m_altitude = row.altitude;
    m_speed = row.speed;
    m_mtime = rowTime;

    const double previous = hasHadInitialDataUpdate() ? rotation() : row.heading;
    setPreviousRotation(previous);
    setRotation(row.heading);
    setRotationChangeFrom(previous, rotation());

    m_accuratePosition = { row.latitude, row.longitude };
    updatePosition();

    double z = std::trunc(m_altitude);
    if (!(z > 0))
        z = 0;
    setZIndex(int(std::min(z, double(std::numeric_limits<int>::max()))));

    if (m_isPlaybackRepresentation && row.flightId)
        m_flightId = row.flightId;

    setShouldUpdateLabelVertices(true);
    setShouldUpdateLabelContent(true);
    if (selected())
        updateFlightPath();
    setHasHadInitialDataUpdate(true);
}

bool TARNPlane::hasVisFlag(std::string_view flag) const
{
    return sameText(m_visFlagStr, flag);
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

void TARNPlane::updateMarkerType()
{
    if (m_type.size() < 3)
        return;
    TARNRendererServices* services = TARNRendererServices::shared();
    if (!services)
        return;
    QString match = services->markerLookupFull(m_type);
    if (match.isNull())
        match = services->markerLookupShort(m_type.left(3));
    if (!match.isNull())
        m_markerType = match;
}

void TARNPlane::updateWithFuturePlaybackData(const TARNPlaneRow* next)
{
    if (!next) {
        m_hasPlaybackTarget = false;
        return;
    }
    m_playbackTargetPosition = { next->latitude, next->longitude };
    m_playbackTargetMapPoint = sv::mapPointForCoordinate(m_playbackTargetPosition);
    m_hasPlaybackTarget = true;

    const double heading = sv::geometryHeading(m_accuratePosition, m_playbackTargetPosition);
    if (!hasHadInitialDataUpdate())
        setPreviousRotation(heading);
    setRotation(heading);
    setRotationChangeFrom(previousRotation(), rotation());
    setShouldUpdateMatrix(true);
}

void TARNPlane::updatePosition()
{
    const bool reckon
        = TARNLiveTrafficSettings::movePlanes() && !TARNPlaneDataManager::sharedInstance().playbackActive();
    setPosition(reckon ? estimatedCoordinateWithClamping(true) : m_accuratePosition);
    setMapPoint(sv::mapPointForCoordinate(position()));
}

sv::Coordinate2D TARNPlane::estimatedCoordinateWithClamping(bool clamp) const
{
    double velocity = m_speed * kMetresPerSecondPerKnot;
    if (clamp && (m_altitude < 1000.0 || m_speed < 130.0))
        velocity = 0;
    const double elapsed = TARNPlaneDataManager::sharedInstance().cachedCurrentServerTS() - double(m_mtime);
    const double distance = elapsed * velocity;
    if (distance == 0 || !std::isfinite(distance))
        return m_accuratePosition;
    return sv::geometryOffset(m_accuratePosition, distance, rotation());
}

sv::MapPoint TARNPlane::mapPoint() const
{
    const sv::MapPoint own = TARNAnnotation::mapPoint();
    if (!m_hasPlaybackTarget)
        return own;
    const TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    if (!manager.playbackActive())
        return own;
    const double target = manager.playbackTargetTS();
    const double start = manager.playbackStartTS();
    // Two snapshots of the same instant leave nothing to ease: the aircraft is at its target.
    double f = 1.0;
    if (target != start)
        f = std::clamp(1.0 - (target - manager.playbackCurrentTS()) / (target - start), 0.0, 1.0);
    return { m_playbackTargetMapPoint.x * f + own.x * (1 - f), m_playbackTargetMapPoint.y * f + own.y * (1 - f) };
}

double TARNPlane::nextPlaybackTimestampAfterTimestamp(double timestamp) const
{
    if (!m_playbackFlightPathJSON)
        return 0;
    std::unordered_set<int32_t> seen;
    const TARNPathElements& path = *m_playbackFlightPathJSON;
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
    if (m_markerType.isNull()) {
        if (TARNLiveTrafficSettings::highlightMarkerMatch())
            return QStringLiteral("UNCLASSIFIED");
        return selected() ? QStringLiteral("B737_B") : QStringLiteral("B737");
    }
    return selected() ? m_markerType + QStringLiteral("_B") : m_markerType;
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
    if (!m_callsign.isNull() && !value.isNull() && m_callsign.toQString() == value)
        return;
    m_airlineICAO = QString();
    m_callsign.assign(value);
}

void TARNPlane::didSelectAnnotation()
{
    TARNAnnotation::didSelectAnnotation();
    updateFlightPath();
}

void TARNPlane::didDeselectAnnotation()
{
    TARNAnnotation::didDeselectAnnotation();
    setFlightPath(nullptr);
    m_playbackFlightPathJSON.reset();
    postFlightPathUpdated();
}

void TARNPlane::updateFlightPath()
{
    // Only a marker the collection shares can have its path delivered back to it.
    auto self = std::static_pointer_cast<TARNPlane>(weak_from_this().lock());
    if (self)
        TARNPlaneDataManager::sharedInstance().performFlightPathFetch(self, double(m_mtime));
}

void TARNPlane::setFlightPath(std::unique_ptr<FlightPath> path)
{
    std::unique_ptr<FlightPath> old;
    TARNPlaneDataManager::sharedInstance().flightPathQueue().sync([&] {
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
        return m_labelTextContent;
    switch (TARNLiveTrafficSettings::planeLabelContent()) {
    case 0:
        m_labelTextContent = reg();
        break;
    case 1:
        m_labelTextContent = !m_fltno.view().empty() ? fltno() : callsign();
        break;
    case 2:
        m_labelTextContent = callsign();
        break;
    default:
        m_labelTextContent = QStringLiteral("N/A");
        break;
    }
    setShouldUpdateLabelContent(false);
    return m_labelTextContent;
}

QImage TARNPlane::labelImageContent()
{
    const QString code = airlineICAO();
    if (code.isNull())
        return {};
    TARNRendererServices* services = TARNRendererServices::shared();
    return services ? services->fetchAirlineLogoImage(code, m_adshex) : QImage();
}

QString TARNPlane::airlineICAO()
{
    if (!m_airlineICAO.isNull())
        return m_airlineICAO;

    const QString cs = callsign();
    const QString reg = this->reg();
    const QString fltno = this->fltno();
    auto startsWith
        = [](const QString& text, QLatin1StringView prefix) { return !text.isNull() && text.startsWith(prefix); };

    if (startsWith(cs, QLatin1StringView("z.NO")))
        return {};

    const bool noAirline = (!cs.isNull() && !reg.isNull() && cs == QString(reg).remove(u'-'))
        || m_type == QLatin1StringView("GLID") || m_type == QLatin1StringView("????")
        || m_type == QLatin1StringView("GRND") || m_type == QLatin1StringView("LEADER")
        || m_type == QLatin1StringView("----")
        || (startsWith(cs, QLatin1StringView("AM")) && (reg.isNull() || reg.contains(QLatin1StringView("VH"))))
        || (containsOrMissing(cs, QLatin1StringView("AIQ")) && containsOrMissing(reg, QLatin1StringView("VH")))
        || (containsOrMissing(cs, QLatin1StringView("PAO")) && containsOrMissing(reg, QLatin1StringView("PH")))
        || ((startsWith(cs, QLatin1StringView("TOK")) || startsWith(cs, QLatin1StringView("CG")))
            && startsWith(reg, QLatin1StringView("G-")))
        || (m_isFAA
            && (startsWith(cs, QLatin1StringView("BE")) || startsWith(cs, QLatin1StringView("LN"))
                || (!cs.isNull() && cs == fltno && cs == m_type)));

    if (noAirline) {
        m_airlineICAO = QStringLiteral("");
        return m_airlineICAO;
    }

    QString padded = cs.isNull() ? QString() : cs;
    if (padded.size() < 3)
        padded = QString(3 - padded.size(), u'0') + padded;
    static const QRegularExpression airlinePattern(
        QStringLiteral("[A-Z]{2,3}+"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = airlinePattern.match(padded);
    m_airlineICAO = match.hasMatch() ? match.captured(0) : padded.left(2);
    return m_airlineICAO;
}
