#include <ViewControllers/PlaneDetailView/PlaneDetailLiveValues.h>

#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>

#include <Platform/Map/SphericalGeometry.h>

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace PlaneDetailLiveValues {

std::optional<double> parseDecimalNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar character : text) {
        if (character.unicode() > 0x7e || character.unicode() <= 0x20)
            return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    // from_chars takes a minus sign but not a plus.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TweenValue restingTween(double value, double mediaTime)
{
    TweenValue tween;
    tween.duration = kGlideDuration;
    tween.startValue = value;
    tween.startTime = mediaTime;
    return tween;
}

void glideTo(TweenValue& tween, double target, double mediaTime)
{
    tween.startValue = tween.currentValueAt(mediaTime);
    tween.targetValue = target;
    tween.startTime = mediaTime;
}

double wrappedHeading(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0 ? wrapped + 360.0 : wrapped;
}

void glideHeadingTo(TweenValue& tween, double target, double mediaTime)
{
    const double from = wrappedHeading(tween.currentValueAt(mediaTime));
    double turn = wrappedHeading(target) - from;
    if (turn > 180.0)
        turn -= 360.0;
    else if (turn <= -180.0)
        turn += 360.0;
    tween.startValue = from;
    tween.targetValue = from + turn;
    tween.startTime = mediaTime;
}

double headingOnScreen(TweenValue& tween, double mediaTime)
{
    return wrappedHeading(tween.currentValueAt(mediaTime));
}

double estimatedAltitude(const AltitudeInputs& inputs, const PlaneDetailInfo* info)
{
    const double altitude = inputs.altitude;
    if (!info)
        return altitude;
    const auto rateText = info->stringValue(QStringLiteral("dynamic"), QStringLiteral("vertRate"));
    const std::optional<double> rate = rateText ? parseDecimalNumber(*rateText) : std::nullopt;
    if (!rate)
        return altitude;
    const double elapsed = inputs.secondsSinceReport;
    if (elapsed >= kAltitudeEstimateWindow)
        return altitude;
    double estimate = (*rate / 60.0) * elapsed + altitude;

    const auto selectedText = info->stringValue(QStringLiteral("dynamic"), QStringLiteral("selectedAltitude"));
    const std::optional<double> selected = selectedText ? parseDecimalNumber(*selectedText) : std::nullopt;
    if (selected && altitude > kSelectedAltitudeFloor) {
        if (*rate < 0 && estimate < *selected)
            estimate = *selected;
        else if (*rate > 0 && *selected < estimate)
            estimate = *selected;
    }
    if (estimate < 0 && altitude >= 0)
        estimate = 0;
    return estimate;
}

namespace {

// A value of the snapshot the replay starts from, `progress` of the way to the next snapshot's.
double eased(double from, double to, double progress)
{
    return from + (to - from) * std::clamp(progress, 0.0, 1.0);
}

} // namespace

double replayedAltitude(const PlaneDetailAircraft& aircraft, double progress)
{
    if (!aircraft.replayTarget)
        return aircraft.altitude;
    return eased(aircraft.altitude, aircraft.replayTarget->altitude, progress);
}

double replayedSpeed(const PlaneDetailAircraft& aircraft, double progress)
{
    if (!aircraft.replayTarget)
        return aircraft.speed;
    return eased(aircraft.speed, aircraft.replayTarget->speed, progress);
}

std::optional<double> replayedVerticalRate(const PlaneDetailAircraft& aircraft)
{
    if (!aircraft.replayTarget || aircraft.replayTarget->mtime <= aircraft.mtime)
        return std::nullopt;
    const double minutes = double(aircraft.replayTarget->mtime - aircraft.mtime) / 60.0;
    const double rate = (aircraft.replayTarget->altitude - aircraft.altitude) / minutes;
    return std::isfinite(rate) ? std::optional<double>(rate) : std::nullopt;
}

std::optional<double> replayedTrack(const PlaneDetailAircraft& aircraft)
{
    if (!aircraft.replayTarget || sv::geometryDistance(aircraft.coordinate, aircraft.replayTarget->position) <= 0)
        return std::nullopt;
    return wrappedHeading(sv::geometryHeading(aircraft.coordinate, aircraft.replayTarget->position));
}

} // namespace PlaneDetailLiveValues
