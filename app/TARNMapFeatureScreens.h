#pragma once

// Registers the map screen's own screens (playback controls, bookmarks, flight history, chart
// list) with the map container, which opens them from its bar buttons and from the renderer.
void registerMapFeatureScreens();
