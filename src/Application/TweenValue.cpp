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
    // A zero duration is over at once: interpolating would divide by zero.
    if (elapsed <= duration && duration > 0)
        return startValue + elapsed * (*targetValue - startValue) / duration;
    if (elapsed < 0)
        return startValue;
    startValue = *targetValue;
    return *targetValue;
}
