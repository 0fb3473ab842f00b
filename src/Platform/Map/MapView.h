#pragma once

#include <Platform/Foundation/DisplayLink.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapCamera.h>
#include <Platform/Map/MapGeometry.h>
#include <Platform/Map/MapTypes.h>

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QOpenGLShaderProgram;
class QSurfaceFormat;
class QTouchEvent;

namespace sv {

class MapAnnotationView;
class MapCalloutView;
class MapGLLayer;
class MapPolygon;
class MapPolyline;
class MapShape;
class TileOverlay;
struct MapFrameContext;

// The map on screen: one GL surface that draws, in each frame, the base map's tiles, the tile
// overlays, polygons and polylines, the user-location dot and then the GL layers attached to
// it, into one opaque picture. Ordinary widgets (attribution, buttons, annotation views) are
// its children, above it.
//
// Frames are paced by its display link and drawn only when something changed: the camera,
// a tile that arrived, a shape, or a layer that asked. The camera is north up with a
// fractional zoom; the map answers drags with inertia, the wheel and pinches about the
// pointer, double clicks and two-finger taps, and, while it has the focus, + and − (zoom
// steps) and the arrow keys (pans). A tap goes to the GL layers first, top down;
// only an unclaimed tap reaches `mapTapped`.
//
// Never create one under the "offscreen" or "minimal" platforms: they have no GL and Qt
// crashes there. `canCreate()` tells.
class UserLocationTracker;

class MapView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    static constexpr double kAnimationDuration = 0.35; // seconds
    static constexpr double kWheelZoomStep = 0.5; // zoom levels per wheel notch
    static constexpr double kMaximumPitch = 85; // degrees
    static constexpr double kTiltFieldOfView = 40; // degrees up and down a tilted view

    explicit MapView(QWidget* parent = nullptr);
    ~MapView() override;

    // False where a GL widget cannot exist (the offscreen and minimal platforms).
    [[nodiscard]] static bool canCreate();
    // The surface format the application sets as default before QApplication exists:
    // OpenGL ES 2.0 with a stencil buffer for polygon fills.
    [[nodiscard]] static QSurfaceFormat defaultSurfaceFormat();

    // Camera.
    [[nodiscard]] const MapCamera& camera() const { return m_camera; }
    [[nodiscard]] Coordinate2D centerCoordinate() const { return m_camera.centerCoordinate(); }
    [[nodiscard]] double zoomLevel() const { return m_camera.zoom(); }
    // The way the top of the view faces, degrees clockwise from north. Gestures and the
    // point conversions below stay north up; drawing follows the heading.
    [[nodiscard]] double heading() const { return m_heading; }
    void setHeading(double degrees);
    // How far the view leans from straight down towards the horizon, degrees in [0, 85]: the
    // ground recedes in perspective about the view's centre.
    [[nodiscard]] double pitch() const { return m_pitch; }
    void setPitch(double degrees);
    // What shows beyond the ground's end while the view is tilted; the sea's colour if unset.
    void setSkyColor(const QColor& color) { m_skyColor = color; }
    void setCenterCoordinate(const Coordinate2D& center, bool animated = false);
    void setCenterCoordinateAndZoom(const Coordinate2D& center, double zoom, bool animated = false);
    void setZoomLevel(double zoom, bool animated = false);
    void setCameraPosition(const MapCamera::Position& position, bool animated = false);
    // Shows the region as closely as the view's shape allows.
    void setRegion(const CoordinateRegion& region, bool animated = false);
    // Shows the rect inside the part of the view the insets leave free.
    void setVisibleMapRect(const MapRect& rect, const EdgeInsets& insets = {}, bool animated = false);
    // Shows every coordinate inside the part of the view the insets leave free.
    void fitCoordinates(const QList<Coordinate2D>& coordinates, const EdgeInsets& insets = {}, bool animated = false);
    [[nodiscard]] MapCamera::Position positionFitting(const MapRect& rect, const EdgeInsets& insets = {}) const;
    [[nodiscard]] MapRect visibleMapRect() const { return m_camera.visibleMapRect(); }
    [[nodiscard]] CoordinateRegion region() const { return m_camera.visibleRegion(); }
    [[nodiscard]] QPointF pointForCoordinate(const Coordinate2D& coordinate) const;
    [[nodiscard]] Coordinate2D coordinateForPoint(const QPointF& point) const;
    [[nodiscard]] QPointF pointForMapPoint(const MapPoint& point) const { return m_camera.pointForMapPoint(point); }
    [[nodiscard]] MapPoint mapPointForPoint(const QPointF& point) const { return m_camera.mapPointForPoint(point); }
    // Whether the camera is moving: a gesture, its inertia or an animation.
    [[nodiscard]] bool isMoving() const { return m_moving; }
    // Grows with every change of the camera that someone asked for: a gesture, a key, or code
    // setting a position, a region or an animation. A resize, which only keeps the world filling
    // the view, leaves it: compared with an earlier count it tells whether the map was moved.
    [[nodiscard]] quint64 deliberateMoveCount() const { return m_deliberateMoves; }

    // Base map.
    [[nodiscard]] MapType mapType() const { return m_mapType; }
    void setMapType(MapType type);
    // Replaces the configured base map for this view (tests, previews); null restores it.
    void setBaseOverlay(std::shared_ptr<TileOverlay> overlay);
    // The credit line of the base map, a child label in the bottom-right corner. A configured
    // tile server's credit is set here by whoever configured it.
    [[nodiscard]] QLabel* attributionLabel() const { return m_attribution; }
    void setAttributionText(const QString& text);
    // A map too small for a credit line (a radar) leaves it out.
    void setShowsAttribution(bool shows);

    // Gestures.
    [[nodiscard]] bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    [[nodiscard]] bool isZoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool enabled) { m_zoomEnabled = enabled; }
    [[nodiscard]] bool isDoubleTapZoomEnabled() const { return m_doubleTapZoomEnabled; }
    void setDoubleTapZoomEnabled(bool enabled) { m_doubleTapZoomEnabled = enabled; }
    [[nodiscard]] bool isTwoFingerTapZoomEnabled() const { return m_twoFingerTapZoomEnabled; }
    void setTwoFingerTapZoomEnabled(bool enabled) { m_twoFingerTapZoomEnabled = enabled; }
    // How long a single tap waits to be sure it is no double tap, in milliseconds.
    void setTapDelay(int milliseconds) { m_tapTimer.setInterval(milliseconds); }
    // Whether a single tap is waiting out that delay: it is handed to the layers once it ends.
    [[nodiscard]] bool hasPendingTap() const { return m_tapTimer.isActive(); }
    // Whether a double tap is also offered as one tap at its place (before the map zooms),
    // for hosts whose layers treat a double tap as a tap. Off by default.
    [[nodiscard]] bool offersDoubleTapsAsTaps() const { return m_offersDoubleTapsAsTaps; }
    void setOffersDoubleTapsAsTaps(bool offers) { m_offersDoubleTapsAsTaps = offers; }

    // User location. While the dot is shown and the view is on screen, the view follows the
    // device's position itself, once the user has allowed the application to use it (from then
    // on, however the answer came); a withdrawn permission takes the dot off the map.
    [[nodiscard]] bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    [[nodiscard]] bool isFollowingDeviceLocation() const;
    [[nodiscard]] std::optional<Coordinate2D> userLocation() const { return m_userLocation; }
    void setUserLocation(std::optional<Coordinate2D> location);

    // Tile overlays, drawn above the base map by z-index.
    void addTileOverlay(const std::shared_ptr<TileOverlay>& overlay);
    void removeTileOverlay(const std::shared_ptr<TileOverlay>& overlay);
    [[nodiscard]] QList<std::shared_ptr<TileOverlay>> tileOverlays() const;

    // Polygons and polylines, drawn in the order they were added.
    void addShape(const std::shared_ptr<MapShape>& shape);
    void removeShape(const std::shared_ptr<MapShape>& shape);
    [[nodiscard]] QList<std::shared_ptr<MapShape>> shapes() const;

    // Child widgets pinned to a coordinate: the widget's centre, moved by `offset`, sits on it.
    void addAnnotationView(QWidget* view, const Coordinate2D& coordinate, const QPointF& offset = {});
    void setAnnotationCoordinate(QWidget* view, const Coordinate2D& coordinate);
    void removeAnnotationView(QWidget* view);
    // The room the pinned views need at the view's edges when their coordinates are fitted:
    // each view whole, and half its size again between it and the edge, as a map shows its
    // annotations. Add it to the insets given to fitCoordinates.
    [[nodiscard]] EdgeInsets annotationViewMargins() const;
    // The selected annotation view: a click on an annotation view selects it, a click on the map
    // beside it clears the selection. A selected view that can show a callout shows its bubble
    // above it.
    [[nodiscard]] MapAnnotationView* selectedAnnotationView() const;
    void selectAnnotationView(MapAnnotationView* view);
    void deselectAnnotationView();
    // The bubble of the selected view; null while none shows.
    [[nodiscard]] MapCalloutView* calloutView() const;

    // GL layers, drawn after everything else in the order they were added (the last on top).
    // Not owned; remove a layer before destroying it.
    void addGLLayer(MapGLLayer* layer);
    void removeGLLayer(MapGLLayer* layer);

    // Frames.
    // Draws the next tick's frame even if nothing moved.
    void setNeedsDisplay();
    [[nodiscard]] DisplayLink& displayLink() { return m_displayLink; }
    [[nodiscard]] quint64 drawnFrameCount() const { return m_drawnFrames; }
    // True when every tile of the last frame was on screen and nothing is still loading.
    [[nodiscard]] bool isFullyLoaded() const;
    // GL textures held in the tile memory cache.
    [[nodiscard]] int cachedTileTextureCount() const;
    // Tiles whose last load failed and that are to be asked for again, over all layers.
    [[nodiscard]] int failedTileCount() const;
    // Tile quads drawn in the last frame, over all layers.
    [[nodiscard]] int tilesDrawnLastFrame() const { return m_tilesDrawnLastFrame; }

signals:
    // The camera starts moving: a gesture, an animation or a direct change.
    void cameraWillMove(bool byGesture);
    // The camera moved (every step of a movement).
    void cameraDidChange();
    // The camera has come to rest after a movement, inertia and animations included.
    void cameraDidComeToRest();
    // A tap no GL layer claimed, in widget points.
    void mapTapped(const QPointF& point);
    // A tap on the user-location dot; it goes nowhere else.
    void userLocationTapped();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct OverlayState;
    struct TileGrid;
    struct Animation {
        MapCamera::Position from;
        MapCamera::Position to;
        double start = 0;
        double duration = 0;
    };
    struct AnnotationView {
        QPointer<QWidget> view;
        Coordinate2D coordinate;
        QPointF offset;
    };
    struct PanSample {
        double time;
        QPointF position;
    };

    void onTick(double timestamp);
    void updateDisplayLinkState();
    void stepAnimation(double now);
    void stepInertia(double now);
    void beginMovement(bool byGesture);
    void endMovement();
    enum class CameraChange { Deliberate, Resize };
    void cameraChanged(CameraChange change = CameraChange::Deliberate);
    void applyPosition(const MapCamera::Position& position, bool animated);
    void stopMotion();
    void deliverTap(const QPointF& point);
    void handleDoubleTap(const QPointF& point);
    void panTo(const QPointF& position);
    void endPan();
    void handleTouch(QTouchEvent* event);
    void layoutAnnotationViews();
    [[nodiscard]] MapAnnotationView* annotationViewAt(const QPointF& point) const;
    void placeCallout();
    void updateAttribution();

    OverlayState& stateFor(const std::shared_ptr<TileOverlay>& overlay);
    void connectOverlay(OverlayState& state);
    void sortOverlays();
    // Draws the layer's tiles; with a grid of composed tiles, on that grid and only where no
    // composed tile was drawn.
    void drawOverlay(OverlayState& state, const MapFrameContext& frame, const TileGrid* composed = nullptr);
    [[nodiscard]] TileGrid tileGrid(int z, const MapFrameContext& frame) const;
    [[nodiscard]] bool showsLayer(const OverlayState& state, const MapFrameContext& frame) const;
    // Draws, for every tile whose layers are all at hand, one texture holding them all, and
    // marks those tiles in the grid. Returns false when there is nothing to compose.
    bool drawComposedTiles(const MapFrameContext& frame, TileGrid& grid, int& budget);
    [[nodiscard]] GLuint composeTile(const TileGrid& grid, const TileID& cell, bool& opaque);
    void uploadArrivedTiles(OverlayState& state, int& budget);
    void evictTextures(OverlayState& state);
    void releaseTextures(OverlayState& state);
    void drawShapes(const MapFrameContext& frame);
    void drawPolygon(const MapPolygon& polygon, const MapFrameContext& frame);
    void drawPolyline(const std::vector<MapPoint>& points, bool closed, const QColor& color, double width,
        const MapFrameContext& frame);
    void drawUserLocation(const MapFrameContext& frame);
    void drawTriangles(
        GLenum mode, const std::vector<float>& vertices, const QColor& color, const QMatrix4x4& projection);
    [[nodiscard]] MapFrameContext frameContext() const;
    // Turns the frame's projection by the heading and tilts it by the pitch.
    void turnAndTilt(MapFrameContext& frame) const;

    MapCamera m_camera;
    DisplayLink m_displayLink;
    MapType m_mapType = MapType::Standard;
    double m_heading = 0;
    double m_pitch = 0;
    QColor m_skyColor;
    std::shared_ptr<TileOverlay> m_baseOverride;
    std::unique_ptr<OverlayState> m_base;
    std::vector<std::unique_ptr<OverlayState>> m_overlays;
    int m_nextOverlayOrder = 0;
    // The tile layers flattened into one texture per tile, so that a frame over charts draws
    // one quad per tile instead of one per layer. Dropped whenever a layer is added, removed,
    // changed or reloaded (the stack's version moves on).
    std::unique_ptr<OverlayState> m_composites;
    std::vector<OverlayState*> m_stack; // the layers of this frame, bottom first
    quint64 m_stackVersion = 0;
    quint64 m_composedVersion = 0;
    GLuint m_composeFramebuffer = 0;
    std::vector<std::shared_ptr<MapShape>> m_shapes;
    std::vector<AnnotationView> m_annotationViews;
    QPointer<MapAnnotationView> m_selectedAnnotationView;
    QPointer<MapCalloutView> m_callout;
    QList<MapGLLayer*> m_layers;
    QList<MapGLLayer*> m_initializedLayers;

    bool m_showsUserLocation = false;
    std::optional<Coordinate2D> m_userLocation;
    void updateUserLocationTracking();
    void locationAuthorizationChanged();
    std::unique_ptr<UserLocationTracker> m_locationTracker;
    NotificationObserver m_locationAuthorizationNotifier;

    // Frame state.
    bool m_glReady = false;
    bool m_needsDisplay = true;
    quint64 m_frameNumber = 0;
    quint64 m_drawnFrames = 0;
    int m_missingTilesLastFrame = 0;
    int m_tilesDrawnLastFrame = 0;
    double m_lastTick = 0;

    // Movement.
    bool m_moving = false;
    quint64 m_deliberateMoves = 0;
    std::optional<Animation> m_animation;
    QPointF m_velocity; // widget points per second, while coasting after a drag
    QTimer m_restTimer; // ends a wheel movement once the wheel is quiet

    // Gestures.
    bool m_scrollEnabled = true;
    bool m_zoomEnabled = true;
    bool m_doubleTapZoomEnabled = true;
    bool m_twoFingerTapZoomEnabled = true;
    bool m_offersDoubleTapsAsTaps = false;
    bool m_pressed = false;
    bool m_panning = false;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    std::vector<PanSample> m_panSamples;
    QTimer m_tapTimer;
    QPointF m_pendingTap;
    // Two-finger touches.
    bool m_pinching = false;
    double m_pinchStartDistance = 0;
    double m_pinchStartZoom = 0;
    QPointF m_pinchLastCentre;
    QElapsedTimer m_twoFingerClock;
    bool m_twoFingerMoved = false;

    // GL objects.
    std::unique_ptr<QOpenGLShaderProgram> m_tileProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_colorProgram;
    GLuint m_quadBuffer = 0;
    GLuint m_shapeBuffer = 0;
    std::vector<float> m_shapeVertices;
    QMetaObject::Connection m_contextConnection;
    QLabel* m_attribution = nullptr;
    QString m_attributionOverride;
    bool m_showsAttribution = true;
};

} // namespace sv
