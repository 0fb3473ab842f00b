#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cmath>

class QOpenGLContext;

namespace sv {

// What a GL layer needs to draw one frame of the map: the camera and the projection from
// map points to the viewport. Double precision stays on the CPU: map points are too large
// for a shader's floats, so layers place things with pointForMapPoint and hand the GPU
// viewport points through `viewportToClip`.
struct MapFrameContext {
    QSizeF viewportSize; // widget points
    QSize framebufferSize; // device pixels
    double devicePixelRatio = 1;
    MapPoint center;
    double zoom = 0;
    double mapPointsPerPoint = 1; // map points under one widget point
    MapRect visibleMapRect;
    double timestamp = 0; // media time of the display-link tick
    // Widget points (origin top-left, y down) to clip space. A turned or tilted map turns and
    // tilts the plane of widget points here, so whatever is placed with pointForMapPoint and
    // drawn through this matrix lies on the ground where it belongs.
    QMatrix4x4 viewportToClip;
    // The part of the plane of widget points that can show: the viewport itself for a north-up
    // map, more when it is turned (the corners) or tilted (towards the horizon).
    QRectF groundBounds;

    // Widget point of a map point, taking the world copy nearest the centre.
    [[nodiscard]] QPointF pointForMapPoint(const MapPoint& point) const
    {
        double dx = point.x - center.x;
        dx -= std::round(dx / kMapWorldWidth) * kMapWorldWidth;
        return { viewportSize.width() / 2 + dx / mapPointsPerPoint,
            viewportSize.height() / 2 + (point.y - center.y) / mapPointsPerPoint };
    }
};

// A layer drawn by the map view after its tiles and shapes, in the same GL frame.
// All calls come on the main thread; GL calls find the map view's context current.
class MapGLLayer {
public:
    virtual ~MapGLLayer() = default;

    // Once, when the map's GL context exists (or the layer is attached to a map that has one).
    virtual void initializeGL(QOpenGLContext* context) = 0;
    // Every display-link tick while the map is running, before deciding whether to draw.
    // Returns true when the layer wants this tick drawn.
    virtual bool frameTick(double timestamp)
    {
        Q_UNUSED(timestamp);
        return false;
    }
    // Draws into the map's frame. Blending is on (premultiplied: ONE, ONE_MINUS_SRC_ALPHA);
    // depth and stencil tests are off.
    virtual void paintGL(const MapFrameContext& frame) = 0;
    // A tap at a widget point, offered to the layers from the top down before the map sees
    // it. Returns true when the layer claims it.
    virtual bool handleTap(const QPointF& point)
    {
        Q_UNUSED(point);
        return false;
    }
    // The context is about to go away (the layer is detached or the map destroyed); the
    // context is current, free GL objects here.
    virtual void releaseGL() { }
};

} // namespace sv
