#pragma once

// One aircraft on the map. Made from one positional row of a live or playback reply and
// refreshed in place by later rows of the same hex address; picks its image from the type
// code, moves between reports by dead reckoning, eases between playback snapshots, and owns
// the prepared flight path while it is selected.

#include <LiveTraffic/FlightPath.h>
#include <LiveTraffic/TARNAnnotation.h>
#include <LiveTraffic/TARNCompactTexts.h>
#include <LiveTraffic/TARNTextTable.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// One validated row of a live or playback reply. Texts are UTF-8 views into the parsed
// reply; a view whose data() is null stands for JSON null (stored as a null QString).
struct TARNPlaneRow {
    std::string_view type;
    std::string_view route;
    std::string_view reg;
    std::string_view callsign;
    std::string_view squawk;
    std::string_view fltno;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double heading = 0;
    double speed = 0;
    int64_t mtime = 0;
    // Element 12 of a playback row.
    std::optional<int64_t> flightId;
};

// One position of a flight-path reply: [latitude, longitude, altitude, speed, time].
struct TARNPathElement {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double speed = 0;
    int64_t time = 0;
};
using TARNPathElements = std::vector<TARNPathElement>;

// The marker types of the type codes met while one reply is taken up: the renderer's table is
// asked once per code and reply rather than once per row. Every row of a reply thus gets the
// answer the table gave at one moment of it, as when each row asked.
class TARNMarkerTypeLookup {
public:
    // The marker type for a type code (a number of TARNTextTable): null when the table has none.
    [[nodiscard]] TARNTextTable::Id markerTypeFor(TARNTextTable::Id type);

private:
    std::vector<TARNTextTable::Id> m_answers; // by type number; kUnasked until asked
};

// The marker keeps no reference to the live picture it belongs to (25,000 of them would each
// carry it): the calls that read the picture's clocks, its playback or its flight paths are
// handed its context.
class TARNPlane : public TARNAnnotation {
public:
    TARNPlane(TARNLiveTrafficContext& context, const QString& adshex, std::string_view visFlag, const TARNPlaneRow& row,
        TARNMarkerTypeLookup* lookup = nullptr);
    ~TARNPlane() override;

    // A playback marker: isPlaybackRepresentation is set before the first row is applied.
    struct PlaybackRepresentation { };
    TARNPlane(PlaybackRepresentation, TARNLiveTrafficContext& context, const QString& adshex, std::string_view visFlag,
        const TARNPlaneRow& row, TARNMarkerTypeLookup* lookup = nullptr);

    [[nodiscard]] TARNMarkerKind markerKind() const override { return TARNMarkerKind::plane; }

    // Applies a row unless it is older than the position the marker holds. A lookup shared by
    // the rows of one reply saves asking the renderer's table for each row.
    void updateWithData(const TARNPlaneRow& row, std::string_view visFlag, TARNLiveTrafficContext& context,
        TARNMarkerTypeLookup* lookup = nullptr);
    // The aircraft's row in the next playback snapshot, or none. The marker keeps the playback's
    // context with its target, to ease towards it on every frame.
    void updateWithFuturePlaybackData(const TARNPlaneRow* next, const TARNLiveTrafficContext& playback);
    // Reckons the position on from the report to the context's server time (not in playback).
    void updatePosition(const TARNLiveTrafficContext& context);
    // Where the aircraft is at the instant the context shows: live, reckoned on from the report
    // (with `clamp`, not below 1,000 ft or 130 kt); in a replay, where the map draws it.
    [[nodiscard]] sv::Coordinate2D estimatedCoordinateWithClamping(
        bool clamp, const TARNLiveTrafficContext& context) const;
    // In playback, eased from the marker's own point towards its target by the playback clock.
    [[nodiscard]] sv::MapPoint mapPoint() const override;
    [[nodiscard]] double nextPlaybackTimestampAfterTimestamp(double timestamp) const;

    [[nodiscard]] QString annotationName() const override;
    [[nodiscard]] GLTexCoords glTexCoords() override;
    [[nodiscard]] double animatedRotationWithProgress(double progress) const override;
    [[nodiscard]] QString uniqueID() const override { return m_texts.toQString(kAdshex); }

    void didSelectAnnotation(TARNLiveTrafficContext& context) override;
    void didDeselectAnnotation(TARNLiveTrafficContext& context) override;
    // Asks for the flight path as of the last report (only a marker the collection shares).
    void updateFlightPath(TARNLiveTrafficContext& context);

    // Label and airline code.
    [[nodiscard]] TARNLabelContent labelContent() override;
    [[nodiscard]] QString labelTextContent();
    [[nodiscard]] QImage labelImageContent();
    [[nodiscard]] QString airlineICAO();
    void setAirlineICAO(const QString& code) { extras().airlineICAO = code; }

    // Read and replaced only inside the context's flightPathQueue().
    [[nodiscard]] const FlightPath* flightPath() const { return m_flightPath.get(); }
    // Replaces (and frees) the record on the context's flight-path queue, then announces the
    // change.
    void setFlightPath(std::unique_ptr<FlightPath> path, TARNLiveTrafficContext& context);

    [[nodiscard]] QString adshex() const { return m_texts.toQString(kAdshex); }
    [[nodiscard]] QString fltno() const { return m_texts.toQString(kFltno); }
    void setFltno(const QString& value) { m_texts.assign(kFltno, value); }
    [[nodiscard]] std::optional<int64_t> flightId() const
    {
        return m_extras ? m_extras->flightId : std::optional<int64_t>();
    }
    void setFlightId(std::optional<int64_t> value);
    [[nodiscard]] QString reg() const { return m_texts.toQString(kReg); }
    void setReg(const QString& value) { m_texts.assign(kReg, value); }
    [[nodiscard]] QString callsign() const { return m_texts.toQString(kCallsign); }
    // A different callsign forgets the airline code worked out from the old one.
    void setCallsign(const QString& value);
    [[nodiscard]] double speed() const { return m_speed; }
    void setSpeed(double value) { m_speed = value; }
    [[nodiscard]] double altitude() const { return m_altitude; }
    void setAltitude(double value) { m_altitude = value; }
    [[nodiscard]] int32_t mtime() const { return m_mtime; }
    void setMtime(int32_t value) { m_mtime = value; }
    [[nodiscard]] int32_t visFlag() const { return TARNTextTable::number(m_visFlagStr); }
    [[nodiscard]] QString visFlagStr() const { return TARNTextTable::text(m_visFlagStr); }
    // Whether the marker holds this flag key (UTF-8, as a reply spells it).
    [[nodiscard]] bool hasVisFlag(std::string_view flag) const;
    [[nodiscard]] QString type() const { return TARNTextTable::text(m_type); }
    void setType(const QString& value) { m_type = TARNTextTable::intern(value); }
    [[nodiscard]] QString markerType() const { return TARNTextTable::text(m_markerType); }
    void setMarkerType(const QString& value) { m_markerType = TARNTextTable::intern(value); }
    [[nodiscard]] QString squawk() const { return m_texts.toQString(kSquawk); }
    [[nodiscard]] QString route() const { return m_texts.toQString(kRoute); }
    [[nodiscard]] sv::Coordinate2D accuratePosition() const { return m_accuratePosition; }
    void setAccuratePosition(const sv::Coordinate2D& value) { m_accuratePosition = value; }
    [[nodiscard]] sv::Coordinate2D playbackTargetPosition() const
    {
        return m_extras ? m_extras->playbackTargetPosition : sv::Coordinate2D();
    }
    [[nodiscard]] sv::MapPoint playbackTargetMapPoint() const
    {
        return m_extras ? m_extras->playbackTargetMapPoint : sv::MapPoint();
    }
    [[nodiscard]] bool hasPlaybackTarget() const { return m_hasPlaybackTarget; }
    // The altitude, speed and position time of the aircraft's row in the next playback snapshot,
    // while it has a playback target.
    [[nodiscard]] double playbackTargetAltitude() const { return m_extras ? m_extras->playbackTargetAltitude : 0; }
    [[nodiscard]] double playbackTargetSpeed() const { return m_extras ? m_extras->playbackTargetSpeed : 0; }
    [[nodiscard]] int64_t playbackTargetMtime() const { return m_extras ? m_extras->playbackTargetMtime : 0; }
    [[nodiscard]] std::shared_ptr<const TARNPathElements> playbackFlightPathJSON() const
    {
        return m_extras ? m_extras->playbackFlightPathJSON : nullptr;
    }
    void setPlaybackFlightPathJSON(std::shared_ptr<const TARNPathElements> path);
    [[nodiscard]] bool isFAA() const { return m_isFAA; }
    void setIsFAA(bool value);
    [[nodiscard]] bool isPlaybackRepresentation() const { return m_isPlaybackRepresentation; }
    void setIsPlaybackRepresentation(bool value) { m_isPlaybackRepresentation = value; }
    // The number of the last full poll that listed the aircraft under its own flag key;
    // written while a live reply is taken up.
    [[nodiscard]] uint32_t listedInPoll() const { return m_listedInPoll; }
    void setListedInPoll(uint32_t poll) { m_listedInPoll = poll; }
    // Where the poll mark lies within the marker: a pass that reads only the mark fetches that
    // line alone.
    [[nodiscard]] size_t listedInPollOffset() const
    {
        return size_t(reinterpret_cast<const char*>(&m_listedInPoll) - reinterpret_cast<const char*>(this));
    }

    // The texts a test over every aircraft reads (the user's filters) without an allocation or
    // a reference count touched: the type in place, the compact texts widened into the caller's
    // buffer (a long or non-ASCII one into its spill text). Where the fields may be read (the
    // collection queue); a view lasts while its buffer does and its field is unchanged.
    struct TextBuffer {
        QChar chars[32];
        QString spill;
    };
    [[nodiscard]] QStringView fltnoView(TextBuffer& buffer) const { return widened(kFltno, buffer); }
    [[nodiscard]] QStringView callsignView(TextBuffer& buffer) const { return widened(kCallsign, buffer); }
    [[nodiscard]] QStringView typeView() const { return TARNTextTable::text(m_type); }
    [[nodiscard]] QStringView routeView(TextBuffer& buffer) const { return widened(kRoute, buffer); }
    [[nodiscard]] QStringView squawkView(TextBuffer& buffer) const { return widened(kSquawk, buffer); }

protected:
    [[nodiscard]] QString atlasNameForMarkerType() const;

    // The marker's own texts, kept together in one block.
    enum Text : uint8_t { kAdshex, kFltno, kReg, kCallsign, kSquawk, kRoute, kTextCount };

    QStringView widened(Text text, TextBuffer& buffer) const
    {
        const std::string_view utf8 = m_texts.view(text);
        if (!utf8.data())
            return {};
        if (utf8.size() <= std::size(buffer.chars)) {
            bool ascii = true;
            for (size_t i = 0; i < utf8.size() && ascii; ++i) {
                const auto byte = static_cast<unsigned char>(utf8[i]);
                ascii = byte < 0x80;
                buffer.chars[i] = QChar(byte);
            }
            if (ascii)
                return QStringView(buffer.chars, qsizetype(utf8.size()));
        }
        buffer.spill = m_texts.toQString(text);
        return buffer.spill;
    }

private:
    // What only some aircraft need: the label text and airline code worked out for the screens
    // that show them, playback's easing target (with the playback that eases towards it) and
    // recorded path, the flight's number. Made on first write, where the marker's fields may be
    // written.
    struct Extras {
        QString labelTextContent;
        QString airlineICAO;
        sv::Coordinate2D playbackTargetPosition;
        sv::MapPoint playbackTargetMapPoint;
        double playbackTargetAltitude = 0;
        double playbackTargetSpeed = 0;
        int64_t playbackTargetMtime = 0;
        const TARNLiveTrafficContext* playback = nullptr; // set with the target
        std::shared_ptr<const TARNPathElements> playbackFlightPathJSON;
        std::optional<int64_t> flightId;
    };
    Extras& extras();
    // Metres flown since the report by the context's clock; 0 when standing (with `clamp`: also
    // on the ground or slow) or not a number.
    [[nodiscard]] double reckonedDistance(bool clamp, const TARNLiveTrafficContext& context) const;
    // The own map point eased towards the playback target by the playback's clock.
    [[nodiscard]] sv::MapPoint easedMapPoint(const TARNLiveTrafficContext& playback) const;

    void updateMarkerType(TARNMarkerTypeLookup* lookup);
    void setRotationChangeFrom(double previous, double current);

    std::unique_ptr<Extras> m_extras;
    // The hex address and the five texts of the row: 48 bytes in place for nearly every
    // aircraft, which keeps the marker (with its shared-pointer counts) in a 288-byte heap chunk.
    TARNCompactTexts<kTextCount, 48> m_texts;
    double m_speed = 0;
    double m_altitude = 0;
    sv::Coordinate2D m_accuratePosition;
    std::unique_ptr<FlightPath> m_flightPath;
    TARNTextTable::Id m_visFlagStr = TARNTextTable::kNull; // the flag key as the reply spells it
    TARNTextTable::Id m_type = TARNTextTable::kNull;
    TARNTextTable::Id m_markerType = TARNTextTable::kNull; // as the renderer's marker table names it
    int32_t m_mtime = 0;
    uint32_t m_listedInPoll = 0;
    bool m_hasPlaybackTarget = false;
    bool m_isFAA = false;
    bool m_isPlaybackRepresentation = false;
};

// An aircraft first seen under the FAA flag; the same as any aircraft apart from its class.
class TARNFAAPlane : public TARNPlane {
public:
    using TARNPlane::TARNPlane;
    [[nodiscard]] TARNMarkerKind markerKind() const override { return TARNMarkerKind::faaPlane; }
};

// The seasonal marker: an aircraft with its own image, selected or not.
class TARNSantaPlane : public TARNPlane {
public:
    using TARNPlane::TARNPlane;
    [[nodiscard]] TARNMarkerKind markerKind() const override { return TARNMarkerKind::santaPlane; }
    [[nodiscard]] QString annotationName() const override { return QStringLiteral("SANTA"); }
    [[nodiscard]] GLTexCoords glTexCoords() override;
};

using TARNPlanePtr = std::shared_ptr<TARNPlane>;

// A new aircraft marker of an aircraft kind (any other kind makes a plain aircraft), made with
// the arguments of the aircraft's constructors.
template <typename... Arguments>
[[nodiscard]] TARNPlanePtr makeAircraftMarker(TARNMarkerKind kind, Arguments&&... arguments)
{
    switch (kind) {
    case TARNMarkerKind::santaPlane:
        return std::make_shared<TARNSantaPlane>(std::forward<Arguments>(arguments)...);
    case TARNMarkerKind::faaPlane:
        return std::make_shared<TARNFAAPlane>(std::forward<Arguments>(arguments)...);
    default:
        return std::make_shared<TARNPlane>(std::forward<Arguments>(arguments)...);
    }
}
