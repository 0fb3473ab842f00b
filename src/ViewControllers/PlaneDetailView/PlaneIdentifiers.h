#pragma once

#include <QString>

#include <optional>

// The live data marks a missing registration with "z.NO-REG" or "zNO-REG" and a missing
// callsign with a text beginning "z.NO-": everything that shows or matches these identifiers
// treats the placeholders as absent.
namespace PlaneIdentifiers {

[[nodiscard]] inline bool isPlaceholderRegistration(const QString& reg)
{
    return reg == QLatin1String("z.NO-REG") || reg == QLatin1String("zNO-REG");
}

[[nodiscard]] inline bool isPlaceholderCallsign(const QString& callsign)
{
    return callsign.startsWith(QLatin1String("z.NO-"));
}

// The registration, or none when absent or a placeholder.
[[nodiscard]] inline std::optional<QString> registration(const QString& reg)
{
    if (reg.isNull() || isPlaceholderRegistration(reg))
        return std::nullopt;
    return reg;
}

// The callsign, or none when absent or a placeholder.
[[nodiscard]] inline std::optional<QString> callsign(const QString& callsign)
{
    if (callsign.isNull() || isPlaceholderCallsign(callsign))
        return std::nullopt;
    return callsign;
}

// The flight number, or none when absent or empty.
[[nodiscard]] inline std::optional<QString> flightNumber(const QString& fltno)
{
    if (fltno.isEmpty())
        return std::nullopt;
    return fltno;
}

} // namespace PlaneIdentifiers
