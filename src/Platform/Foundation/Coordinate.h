#pragma once

namespace sv {

// A place on the globe and an extent around it, in degrees: the values that positions,
// place names and map regions share, so that the layers below the map can speak them too.
struct Coordinate2D {
    double latitude = 0; // degrees, north positive
    double longitude = 0; // degrees, east positive

    friend bool operator==(const Coordinate2D&, const Coordinate2D&) = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0; // degrees, north–south extent
    double longitudeDelta = 0; // degrees, east–west extent

    friend bool operator==(const CoordinateSpan&, const CoordinateSpan&) = default;
};

struct CoordinateRegion {
    Coordinate2D center;
    CoordinateSpan span;

    friend bool operator==(const CoordinateRegion&, const CoordinateRegion&) = default;
};

} // namespace sv
