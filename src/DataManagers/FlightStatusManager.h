#pragma once

#include <QColor>
#include <QDateTime>

#include <optional>

// A flight's punctuality, as the airport board and the aircraft detail show it.
enum class FlightStatusDesignation { early = 0, onTime = 1, late = 2, cancelled = 3 };

struct FlightStatus {
    FlightStatusDesignation status = FlightStatusDesignation::onTime;
    QDateTime bestTime;
    QDateTime scheduledTime;
    std::optional<QDateTime> estimatedTime;
    std::optional<QDateTime> actualTime;
    bool cancelled = false;
};

class FlightStatusManager {
public:
    // More than 900 s after the schedule is late, more than 900 s before it early.
    static constexpr double kPunctualityMargin = 900.0;

    // Times in seconds since 1970. The actual time, else the estimated one, decides.
    [[nodiscard]] static FlightStatus flightStatus(
        double scheduled, std::optional<double> estimated, std::optional<double> actual, bool cancelled);
    [[nodiscard]] static QColor colorForDesignation(FlightStatusDesignation designation);
};
