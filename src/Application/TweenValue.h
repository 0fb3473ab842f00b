#pragma once

#include <optional>

// A value that moves linearly from startValue to targetValue over duration seconds of the clock
// it is read by (the monotonic media clock, or a replay's own); used to approach newly reported
// speeds and headings smoothly.
struct TweenValue {
    double duration = 0;
    double startValue = 0;
    std::optional<double> targetValue;
    double startTime = 0;

    // The value now. Once the move is over the start value becomes the target.
    double currentValue();
    double currentValueAt(double mediaTime);
};
