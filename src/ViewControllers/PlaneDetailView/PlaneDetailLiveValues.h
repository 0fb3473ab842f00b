#pragma once

#include <Application/TweenValue.h>

#include <QString>

#include <optional>

class PlaneDetailInfo;
struct PlaneDetailAircraft;

// The values of the aircraft detail that move between updates: speed and heading glide to
// each newly reported value, and the altitude is carried forward by the vertical rate.
namespace PlaneDetailLiveValues {

inline constexpr double kGlideDuration = 5.0;
// How long after its last report an aircraft's altitude is carried by its vertical rate.
inline constexpr double kAltitudeEstimateWindow = 60.0;
// Below this the autopilot's selected altitude does not limit the estimate.
inline constexpr double kSelectedAltitudeFloor = 5000.0;

// A decimal number written out in full: optional sign, digits with an optional point and
// exponent, in ASCII and nothing else (no spaces, no grouping, no "inf" or "nan"), read the
// same whatever the locale.
[[nodiscard]] std::optional<double> parseDecimalNumber(const QString& text);

// A tween resting at `value`.
[[nodiscard]] TweenValue restingTween(double value, double mediaTime);
// A glide to `target` that starts from the value on screen, so that a new report in the middle
// of a glide carries on from where the value is rather than jumping back to the glide's start.
void glideTo(TweenValue& tween, double target, double mediaTime);
// As glideTo for a heading in degrees, the short way round: 350° to 10° passes through 0°,
// not 180°. The tween's numbers may leave [0, 360); read them through headingOnScreen.
void glideHeadingTo(TweenValue& tween, double target, double mediaTime);
[[nodiscard]] double wrappedHeading(double degrees);
[[nodiscard]] double headingOnScreen(TweenValue& tween, double mediaTime);

struct AltitudeInputs {
    double altitude = 0; // feet, as last reported
    double secondsSinceReport = 0; // by the clock of the picture shown (a replay's own in a replay)
};
// The altitude to show now: the reported one carried by the vertical rate of "dynamic" for up
// to a minute after the report, never past the autopilot's selected altitude in the direction
// of travel (above 5,000 ft), and not below the ground unless the report itself was.
[[nodiscard]] double estimatedAltitude(const AltitudeInputs& inputs, const PlaneDetailInfo* info);

// What a replayed aircraft's snapshots give of its state between the snapshot it was taken from
// and the next (see PlaneDetailAircraft::replayed).
// The altitude and the speed where the replay has got to, `progress` (0 to 1) of the way to the
// next snapshot: the aircraft climbs, descends, speeds up and slows down between its snapshots
// as the map moves it between them, so that both describe the same instant.
[[nodiscard]] double replayedAltitude(const PlaneDetailAircraft& aircraft, double progress);
[[nodiscard]] double replayedSpeed(const PlaneDetailAircraft& aircraft, double progress);
// Feet per minute between the two reports; none without a next one, or when the next snapshot
// repeats the same report.
[[nodiscard]] std::optional<double> replayedVerticalRate(const PlaneDetailAircraft& aircraft);
// The direction the replay moves the aircraft in over the ground, degrees [0, 360); none without
// a next snapshot or while it stands.
[[nodiscard]] std::optional<double> replayedTrack(const PlaneDetailAircraft& aircraft);

} // namespace PlaneDetailLiveValues
