#include <Application/TweenValue.h>

#include <Platform/Foundation/MediaTime.h>

double TweenValue::currentValue()
{
    return currentValueAt(sv::currentMediaTime());
}

double TweenValue::currentValueAt(double mediaTime)
{
    if (!targetValue)
        return startValue;
    const double elapsed = mediaTime - startTime;
    // A clock read before the move began (a replay's clock set back) has not moved it yet.
    if (elapsed < 0)
        return startValue;
    // A zero duration is over at once: interpolating would divide by zero.
    if (elapsed <= duration && duration > 0)
        return startValue + elapsed * (*targetValue - startValue) / duration;
    startValue = *targetValue;
    return *targetValue;
}
