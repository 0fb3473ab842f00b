#pragma once

class TARNAppDelegate;

// The desktop's push: the device's token handed to the alert server's registration, and the
// notifications the alert manager fetches handed to the application's opened-notification path.
void startDesktopPush(TARNAppDelegate& delegate);

// The intro over the map screen, the first time the application starts (and after the menu's
// reset); once the user leaves it, it is not shown again.
void showIntroOnFirstLaunch(TARNAppDelegate& delegate);
