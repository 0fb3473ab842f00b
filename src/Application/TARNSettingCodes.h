#pragma once

#include <QtGlobal>

#include <type_traits>

// What the settings that the user's settings file keeps as numbers mean. The numbers are the
// file's own and never change. A number outside a list (a file edited by hand, a choice a later
// version adds) is carried as it stands: each reader decides what it shows for one, so these
// enumerations are never range-checked on the way in.

// Which map draws under the aircraft.
enum class MapProvider : qint64 { platform = 0, vectorKit = 1 };

// The style of the base map; terrain is offered by the vector map kit only.
enum class MapStyle : qint64 { standard = 0, satellite = 1, hybrid = 2, terrain = 3 };

enum class SpeedUnit : qint64 { knots = 0, milesPerHour = 1, kilometresPerHour = 2 };
enum class AltitudeUnit : qint64 { feet = 0, metres = 1 };
enum class DistanceUnit : qint64 { miles = 0, kilometres = 1 };

// How airports are named in codes.
enum class AirportCodeStyle : qint64 { icao = 0, iata = 1 };

// In which zone airport times are shown: the airport's own or the user's.
enum class AirportTimeZone : qint64 { airport = 0, user = 1 };

// What an aircraft's label on the map says.
enum class PlaneLabelContent : qint64 { registration = 0, flightNumber = 1, callsign = 2, airlineLogo = 3 };

// The number a code is stored and shown as (a segment's index on the settings screen).
template <typename Code>
requires std::is_enum_v<Code>
[[nodiscard]] constexpr qint64 settingNumber(Code code)
{
    return static_cast<qint64>(code);
}

// The code a stored number stands for, whatever the number.
template <typename Code>
requires std::is_enum_v<Code>
[[nodiscard]] constexpr Code settingCode(qint64 number)
{
    return static_cast<Code>(number);
}
