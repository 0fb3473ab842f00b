#pragma once

// What kind of marker a marker is, and the visibility flags of the replies that decide it.
// The marker collection is keyed by the class names below and the replies spell the flags as
// numbers; both are the data's own and never change. The code compares kinds and named flags.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>

enum class TARNMarkerKind : uint8_t {
    annotation, // a marker of no class of its own
    plane,
    faaPlane, // an aircraft first seen under the FAA flag
    santaPlane, // the seasonal marker
    airport,
};

// The marker collection's key for markers of a kind.
[[nodiscard]] inline QString markerClassName(TARNMarkerKind kind)
{
    switch (kind) {
    case TARNMarkerKind::plane:
        return QStringLiteral("TARNPlane");
    case TARNMarkerKind::faaPlane:
        return QStringLiteral("TARNFAAPlane");
    case TARNMarkerKind::santaPlane:
        return QStringLiteral("TARNSantaPlane");
    case TARNMarkerKind::airport:
        return QStringLiteral("TARNAirport");
    case TARNMarkerKind::annotation:
        break;
    }
    return QStringLiteral("TARNAnnotation");
}

// The collection's keys of the aircraft kinds, in the order their markers are read out of it.
[[nodiscard]] inline const QStringList& aircraftClassNames()
{
    static const QStringList names { markerClassName(TARNMarkerKind::plane), markerClassName(TARNMarkerKind::faaPlane),
        markerClassName(TARNMarkerKind::santaPlane) };
    return names;
}

// Where an aircraft's position comes from: the number of the flag key a reply lists it under.
// Other numbers may come and are carried as they stand.
enum class TARNVisFlag : int32_t {
    adsb = 0,
    mlat = 1,
    flarm = 11,
    faa = 12,
    estimated = 80,
    seasonal = 99,
};

[[nodiscard]] constexpr int32_t visFlagNumber(TARNVisFlag flag)
{
    return static_cast<int32_t>(flag);
}

[[nodiscard]] constexpr bool isVisFlag(int64_t number, TARNVisFlag flag)
{
    return number == visFlagNumber(flag);
}

// The flag key the seasonal marker that a live reply may add is listed under.
inline constexpr std::string_view kSeasonalVisFlagKey = "99";

// The kind of a new aircraft marker, by the flag of the live row that first lists it.
[[nodiscard]] constexpr TARNMarkerKind liveAircraftKind(int64_t flag)
{
    if (isVisFlag(flag, TARNVisFlag::seasonal))
        return TARNMarkerKind::santaPlane;
    if (isVisFlag(flag, TARNVisFlag::faa))
        return TARNMarkerKind::faaPlane;
    return TARNMarkerKind::plane;
}

// The flag whose new aircraft a playback snapshot makes FAA markers of (a live reply: 12).
inline constexpr int64_t kPlaybackFAAVisFlag = 1;

// The same for a playback snapshot.
[[nodiscard]] constexpr TARNMarkerKind playbackAircraftKind(int64_t flag)
{
    if (isVisFlag(flag, TARNVisFlag::seasonal))
        return TARNMarkerKind::santaPlane;
    if (flag == kPlaybackFAAVisFlag)
        return TARNMarkerKind::faaPlane;
    return TARNMarkerKind::plane;
}
