#pragma once

class TARNAppDelegate;

// The screens of the menu, the settings, the other applications, the in-application web page
// and the one-shot alert, as the map screen opens them.
void installMenuAndAccountScreens();

// The desktop's push: the device's token handed to the alert server's registration, and the
// notifications the alert manager fetches handed to the application's opened-notification path.
void startDesktopPush(TARNAppDelegate& delegate);

// The intro over the map screen, the first time the application starts (and after the menu's
// reset); once the user leaves it, it is not shown again.
void showIntroOnFirstLaunch(TARNAppDelegate& delegate);
