#pragma once

namespace sv {

// Installs the desktop's first-use question for the camera and the location: an alert over
// the key window's top screen, with the application's reason for asking and the buttons
// "Don't Allow" and "Allow". Without a window on screen nothing is asked.
void installPermissionPrompt();

} // namespace sv
