#pragma once

#include <chrono>

namespace sv {

// Seconds on a monotonic clock that never jumps with the wall clock; only differences matter.
[[nodiscard]] inline double currentMediaTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds since 1970 on the wall clock.
[[nodiscard]] inline double currentUnixTime()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace sv
