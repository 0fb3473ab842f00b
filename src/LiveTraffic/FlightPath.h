#pragma once

// The prepared flight path of the selected aircraft, ready for drawing: points newest first,
// each coloured by altitude and marked where the segment to the next point crosses a gap.
// A record is replaced, freed and read only inside "com.tarnwick.flightpath.queue".

#include <Platform/Map/MapGeometry.h>

#include <cstdint>
#include <vector>

struct FlightPathColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

struct FlightPathPoint {
    sv::Coordinate2D coordinate;
    sv::MapPoint mapPoint;
    double timestamp = 0;
    double altitude = 0;
    double speed = 0;
    FlightPathColor color;
    // 0: the segment to the next point is measured; 1: it crosses a gap in the data.
    float type = 0;
};

struct FlightPath {
    static constexpr int32_t kGrowth = 1000;

    std::vector<FlightPathPoint> points;

    [[nodiscard]] int32_t count() const { return int32_t(points.size()); }
    [[nodiscard]] int32_t capacity() const { return int32_t(points.capacity()); }
    // Grows in steps of 1000 points; false (and nothing added) when memory cannot be had.
    bool append(const FlightPathPoint& point);
};
