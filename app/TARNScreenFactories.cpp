#include "TARNScreenFactories.h"

#include <ViewControllers/MapView/TARNMapContainerViewController.h>

// The one place where the screens opened from the map are made known to it. A screen that is
// not registered here cannot be reached in the shipped application, and the map screen shows
// no button for it (the menu and camera-view buttons appear only once their screen is here).
//
// To add a screen: include its header and register a factory that makes it, e.g.
//
//     using Screen = TARNMapContainerViewController::Screen;
//     TARNMapContainerViewController::setScreenFactory(Screen::Menu, [](const QVariant&) {
//         return new TARNMenuViewController;
//     });
//
// The argument carries what the screen needs (see the Screen enumeration): a flight number,
// a hex address, a URL or a date. Link the screen's library to skyvane_app in app/CMakeLists.txt.
void registerScreenFactories() { }
