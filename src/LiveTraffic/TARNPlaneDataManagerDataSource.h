#pragma once

#include <Platform/Map/MapGeometry.h>

// Tells the live-traffic manager which part of the map is on screen. The current map view
// controller conforms; it clears itself from the manager before it goes away.
class TARNPlaneDataManagerDataSource {
public:
    virtual ~TARNPlaneDataManagerDataSource() = default;
    // The map rect shown on screen; the null rect when the map cannot tell.
    [[nodiscard]] virtual sv::MapRect visibleMapRect() const = 0;
    // The visible rect grown on every side by the distance, converted at the centre's latitude.
    [[nodiscard]] virtual sv::MapRect visibleMapRectWithMetersPadding(double meters) const = 0;
};
