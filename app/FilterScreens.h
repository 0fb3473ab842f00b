#pragma once

// Installs the filters in the application: the engine (so the stored active filters apply
// from the start), the filter list behind the map screen's filter button and the menu's
// Filters row, and the button's badge. Call once the store exists, before the map screen.
void registerFilterScreens();
