#pragma once

// Makes the camera view reachable from the map screen's camera button and the menu, and lets
// its labels open the aircraft's detail.
void registerCameraViewScreens();
