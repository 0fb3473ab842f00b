#pragma once

// Installs the search subsystem's pieces in the map screen: the search field in its bar and
// the nearby-aircraft list behind its action, and the airport board in the detail pane. Call
// before the map screen is made.
void registerSearchScreens();
