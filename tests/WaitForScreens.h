#pragma once

#include "WaitFor.h"

#include <Platform/UI/Window.h>

namespace waitfor {

// No screen of the window is on its way in or out (a popover sliding, a sheet fading, a stack
// pushing): what is clicked or pictured then is where the user finds it.
[[nodiscard]] inline bool windowAtRest(const sv::Window* window, int timeout = kTimeout)
{
    return window && QTest::qWaitFor([window] { return !window->isInTransition(); }, timeout);
}

} // namespace waitfor
