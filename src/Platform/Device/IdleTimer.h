#pragma once

namespace sv {

// The application's idle timer: while disabled, the desktop is asked not to blank the screen
// or lock (org.freedesktop.ScreenSaver inhibition). Where the desktop offers no such service
// the request is a no-op; the state is still kept.
class IdleTimer {
public:
    static void setDisabled(bool disabled);
    [[nodiscard]] static bool isDisabled();
};

} // namespace sv
