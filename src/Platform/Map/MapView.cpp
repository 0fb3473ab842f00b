#include <Platform/Map/MapView.h>

#include <Platform/Map/MapAnnotationView.h>

#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/Map/MapGLLayer.h>
#include <Platform/Map/MapLogging.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/OfflineBaseMap.h>
#include <Platform/Map/TileFailureRecord.h>
#include <Platform/Map/TileFetcher.h>
#include <Platform/Map/TileOverlay.h>

#include <Platform/Foundation/MediaTime.h>

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/DeviceLocationManager.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLShaderProgram>
#include <QStyleHints>
#include <QSurfaceFormat>
#include <QTouchEvent>
#include <QVector3D>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

// The device's position for the user-location dot, while the view shows it.
class UserLocationTracker : public DeviceLocationManagerDelegate {
public:
    explicit UserLocationTracker(MapView& view)
        : m_view(view)
    {
        m_manager.setDelegate(this);
        m_manager.startUpdatingLocation();
    }

    void locationManagerDidUpdateLocations(DeviceLocationManager&, const QList<QGeoPositionInfo>& locations) override
    {
        if (locations.isEmpty())
            return;
        const QGeoCoordinate coordinate = locations.constLast().coordinate();
        m_view.setUserLocation(Coordinate2D { coordinate.latitude(), coordinate.longitude() });
    }

private:
    MapView& m_view;
    DeviceLocationManager m_manager;
};

namespace {

constexpr int kMaximumUploadsPerFrame = 8;
constexpr int kMaximumComposesPerFrame = 16;
constexpr int kComposedTileSize = 256; // pixels, as the tiles themselves
constexpr int kBaseTextureCapacity = 192;
constexpr int kOverlayTextureCapacity = 128;
constexpr int kAncestorSearchDepth = 6;
constexpr double kDragThreshold = 4; // widget points before a press becomes a drag
constexpr double kInertiaMinimumSpeed = 40; // points per second to coast at all
constexpr double kInertiaStopSpeed = 12; // points per second below which coasting ends
constexpr double kInertiaDecayPerSecond = 4.5; // exponential slow-down of the coast
constexpr double kVelocityWindow = 0.08; // seconds of drag used to measure the fling
constexpr double kFlingPause = 0.06; // seconds of rest before letting go that cancel it
constexpr int kWheelRestMilliseconds = 220;
constexpr int kTwoFingerTapMilliseconds = 300;
constexpr double kUserLocationRadius = 10; // widget points, the dot's white rim

// Shaders are GLSL ES 1.00; desktop contexts get the precision words undefined first.
// Tile corners are worked out in highp: a base tile magnified far beyond its last zoom level (the
// tilted satellite map of a low aircraft) spans tens of thousands of points, past the 2^14 that
// mediump need hold, and the driver then draws nothing of it.
const char* const kTileVertexShader = R"(#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;
attribute vec2 a_unit;
uniform mat4 u_projection;
uniform vec4 u_destination;
uniform vec4 u_source;
varying vec2 v_texCoord;
void main() {
    v_texCoord = u_source.xy + a_unit * u_source.zw;
    gl_Position = u_projection * vec4(u_destination.xy + a_unit * u_destination.zw, 0.0, 1.0);
}
)";

const char* const kTileFragmentShader = R"(#version 100
#undef lowp
#undef mediump
#undef highp
precision mediump float;
uniform sampler2D u_texture;
uniform float u_opacity;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * u_opacity;
}
)";

const char* const kColorVertexShader = R"(#version 100
#undef lowp
#undef mediump
#undef highp
precision mediump float;
attribute vec2 a_position;
uniform mat4 u_projection;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

const char* const kColorFragmentShader = R"(#version 100
#undef lowp
#undef mediump
#undef highp
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

std::unique_ptr<QOpenGLShaderProgram> buildProgram(const char* vertex, const char* fragment, const char* attribute)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex);
    program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
    program->bindAttributeLocation(attribute, 0);
    if (!program->link()) {
        qCWarning(lcMap) << "Map shader failed to link:" << program->log();
        return nullptr;
    }
    return program;
}

QVector4D premultiplied(const QColor& color, double opacity = 1)
{
    const float a = float(color.alphaF() * opacity);
    return { float(color.redF()) * a, float(color.greenF()) * a, float(color.blueF()) * a, a };
}

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

// The tiles of one zoom level that a frame shows, and which of them a composed tile covered.
struct MapView::TileGrid {
    int z = 0;
    int tilesAcross = 1;
    int firstX = 0;
    int lastX = -1;
    int firstY = 0;
    int lastY = -1;
    double span = 0; // map points a tile spans
    double tilePoints = 0; // widget points a tile spans
    std::vector<char> covered; // row by row from (firstX, firstY); empty when nothing is composed

    [[nodiscard]] int columns() const { return lastX - firstX + 1; }
    [[nodiscard]] bool isCovered(int tx, int ty) const
    {
        return !covered.empty() && covered[size_t((ty - firstY) * columns() + (tx - firstX))];
    }
    [[nodiscard]] TileID cell(int tx, int ty) const
    {
        return { z, ((tx % tilesAcross) + tilesAcross) % tilesAcross, ty };
    }
};

// One tile layer as this map draws it: its loader, its textures and the pictures waiting
// for upload.
struct MapView::OverlayState {
    struct Texture {
        GLuint id = 0; // 0: the tile has nothing to draw
        quint64 lastUsed = 0;
        bool opaque = false; // composed tiles: whether it hides what lies under it
    };

    std::shared_ptr<TileOverlay> overlay;
    std::unique_ptr<TileFetcher> fetcher;
    QHash<TileID, Texture> textures;
    std::vector<std::pair<TileID, QImage>> arrived;
    // Tiles whose last load failed: until it may be asked for again such a tile is missing (an
    // ancestor stands in); the timer draws the frame that asks for it again.
    TileFailureRecord failures;
    QTimer retryTimer;
    int capacity = kOverlayTextureCapacity;
    int order = 0;
    // The overlay may outlive this state (base maps are shared): its signals must stop here.
    std::vector<QMetaObject::Connection> connections;

    OverlayState() { retryTimer.setSingleShot(true); }

    // Draws a frame once the tile that failed may be asked for again, unless one comes sooner.
    void scheduleRetry(double retryAt)
    {
        const int wait = int(std::ceil(std::max(0.0, retryAt - currentMediaTime()) * 1000));
        if (!retryTimer.isActive() || retryTimer.remainingTime() > wait)
            retryTimer.start(wait);
    }

    ~OverlayState()
    {
        for (const auto& connection : connections)
            QObject::disconnect(connection);
    }
};

MapView::MapView(QWidget* parent)
    : QOpenGLWidget(parent)
    , m_composites(std::make_unique<OverlayState>())
{
    m_composites->capacity = kBaseTextureCapacity;
    setFormat(defaultSurfaceFormat());
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(1, 1);

    m_camera.setViewportSize(size());
    m_camera.setZoom(2);

    connect(&m_displayLink, &DisplayLink::tick, this, &MapView::onTick);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MapView::updateDisplayLinkState);

    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(kWheelRestMilliseconds);
    connect(&m_restTimer, &QTimer::timeout, this, [this] {
        if (!m_animation && m_velocity.isNull() && !m_pressed && !m_pinching)
            endMovement();
    });

    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { deliverTap(m_pendingTap); });

    m_panSamples.reserve(64);
    m_shapeVertices.reserve(1024);

    m_attribution = new QLabel(this);
    m_attribution->setObjectName(QStringLiteral("attribution"));
    m_attribution->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_attribution->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255, 255, 255, 160); color: #333; padding: 1px 4px; font-size: 10px; }"));
    setMapType(MapType::Standard);

    QPointer<MapView> weakSelf(this);
    m_locationAuthorizationNotifier = NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(DeviceAuthorization::kDidChangeNotification), nullptr, nullptr,
        [weakSelf](const Notification& note) {
            if (weakSelf
                && DeviceAuthorization::DidChangePayload::fromUserInfo(note.userInfo).resource
                    == DeviceAuthorization::resourceKey(ProtectedResource::Location))
                weakSelf->locationAuthorizationChanged();
        });
}

MapView::~MapView()
{
    disconnect(m_contextConnection);
    if (m_glReady) {
        makeCurrent();
        for (MapGLLayer* layer : std::as_const(m_initializedLayers))
            layer->releaseGL();
        if (m_base)
            releaseTextures(*m_base);
        for (auto& state : m_overlays)
            releaseTextures(*state);
        releaseTextures(*m_composites);
        glDeleteFramebuffers(1, &m_composeFramebuffer);
        glDeleteBuffers(1, &m_quadBuffer);
        glDeleteBuffers(1, &m_shapeBuffer);
        m_tileProgram.reset();
        m_colorProgram.reset();
        doneCurrent();
    }
}

bool MapView::canCreate()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QSurfaceFormat MapView::defaultSurfaceFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(2, 0);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapInterval(0);
    return format;
}

// Camera -------------------------------------------------------------------------------

void MapView::setCenterCoordinate(const Coordinate2D& center, bool animated)
{
    applyPosition({ mapPointForCoordinate(center), m_camera.zoom() }, animated);
}

void MapView::setCenterCoordinateAndZoom(const Coordinate2D& center, double zoom, bool animated)
{
    applyPosition({ mapPointForCoordinate(center), zoom }, animated);
}

void MapView::setZoomLevel(double zoom, bool animated)
{
    applyPosition({ m_camera.center(), zoom }, animated);
}

void MapView::setCameraPosition(const MapCamera::Position& position, bool animated)
{
    applyPosition(position, animated);
}

void MapView::setRegion(const CoordinateRegion& region, bool animated)
{
    setVisibleMapRect(mapRectForCoordinateRegion(region), {}, animated);
}

void MapView::setVisibleMapRect(const MapRect& rect, const EdgeInsets& insets, bool animated)
{
    if (mapRectIsNull(rect))
        return;
    applyPosition(m_camera.positionFitting(rect, insets), animated);
}

void MapView::fitCoordinates(const QList<Coordinate2D>& coordinates, const EdgeInsets& insets, bool animated)
{
    if (coordinates.isEmpty())
        return;
    // Points join the rect through their nearest world copy, so a set across the 180th
    // meridian is fitted the short way round.
    MapPoint first = mapPointForCoordinate(coordinates.first());
    MapRect rect = mapRectMake(first.x, first.y, 0, 0);
    for (const Coordinate2D& coordinate : coordinates) {
        MapPoint p = mapPointForCoordinate(coordinate);
        p.x -= std::round((p.x - rect.midX()) / kMapWorldWidth) * kMapWorldWidth;
        rect = mapRectUnion(rect, mapRectMake(p.x, p.y, 0, 0));
    }
    setVisibleMapRect(rect, insets, animated);
}

MapCamera::Position MapView::positionFitting(const MapRect& rect, const EdgeInsets& insets) const
{
    return m_camera.positionFitting(rect, insets);
}

QPointF MapView::pointForCoordinate(const Coordinate2D& coordinate) const
{
    return m_camera.pointForCoordinate(coordinate);
}

Coordinate2D MapView::coordinateForPoint(const QPointF& point) const
{
    return m_camera.coordinateForPoint(point);
}

void MapView::applyPosition(const MapCamera::Position& position, bool animated)
{
    stopMotion();
    beginMovement(false);
    if (animated && m_displayLink.isRunning()) {
        Animation animation;
        animation.from = m_camera.position();
        animation.to = position;
        // Travel the short way round the world.
        animation.to.center.x
            -= std::round((animation.to.center.x - animation.from.center.x) / kMapWorldWidth) * kMapWorldWidth;
        animation.start = currentMediaTime();
        animation.duration = kAnimationDuration;
        m_animation = animation;
        return;
    }
    m_camera.setPosition(position);
    cameraChanged();
    endMovement();
}

void MapView::stopMotion()
{
    m_animation.reset();
    m_velocity = {};
}

void MapView::beginMovement(bool byGesture)
{
    if (m_moving)
        return;
    m_moving = true;
    emit cameraWillMove(byGesture);
}

void MapView::endMovement()
{
    if (!m_moving)
        return;
    m_moving = false;
    emit cameraDidComeToRest();
}

void MapView::cameraChanged(CameraChange change)
{
    if (change == CameraChange::Deliberate)
        ++m_deliberateMoves;
    m_needsDisplay = true;
    layoutAnnotationViews();
    emit cameraDidChange();
}

void MapView::stepAnimation(double now)
{
    if (!m_animation)
        return;
    const double t = (now - m_animation->start) / m_animation->duration;
    const double e = smoothstep(t);
    const MapCamera::Position& from = m_animation->from;
    const MapCamera::Position& to = m_animation->to;
    m_camera.setPosition(
        { { from.center.x + (to.center.x - from.center.x) * e, from.center.y + (to.center.y - from.center.y) * e },
            from.zoom + (to.zoom - from.zoom) * e });
    cameraChanged();
    if (t >= 1) {
        m_animation.reset();
        endMovement();
    }
}

void MapView::stepInertia(double now)
{
    if (m_velocity.isNull())
        return;
    const double dt = std::clamp(now - m_lastTick, 0.0, 0.1);
    m_camera.panBy(m_velocity * dt);
    m_velocity *= std::exp(-kInertiaDecayPerSecond * dt);
    cameraChanged();
    if (std::hypot(m_velocity.x(), m_velocity.y()) < kInertiaStopSpeed) {
        m_velocity = {};
        endMovement();
    }
}

// Display link -------------------------------------------------------------------------

void MapView::updateDisplayLinkState()
{
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    const bool shouldRun = isVisible() && state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
    if (shouldRun && !m_displayLink.isRunning()) {
        m_lastTick = currentMediaTime();
        m_displayLink.start();
    } else if (!shouldRun && m_displayLink.isRunning()) {
        m_displayLink.stop();
    }
}

void MapView::onTick(double timestamp)
{
    stepAnimation(timestamp);
    stepInertia(timestamp);
    m_lastTick = timestamp;
    for (MapGLLayer* layer : std::as_const(m_layers))
        if (layer->frameTick(timestamp))
            m_needsDisplay = true;
    if (m_needsDisplay)
        update();
}

void MapView::setNeedsDisplay()
{
    m_needsDisplay = true;
}

bool MapView::isFullyLoaded() const
{
    if (m_needsDisplay || m_missingTilesLastFrame > 0)
        return false;
    if (m_base && (m_base->fetcher->pendingCount() > 0 || !m_base->arrived.empty()))
        return false;
    return std::none_of(m_overlays.begin(), m_overlays.end(),
        [](const auto& state) { return state->fetcher->pendingCount() > 0 || !state->arrived.empty(); });
}

int MapView::failedTileCount() const
{
    int count = m_base ? m_base->failures.size() : 0;
    for (const auto& state : m_overlays)
        count += state->failures.size();
    return count;
}

int MapView::cachedTileTextureCount() const
{
    int count = m_base ? int(m_base->textures.size()) : 0;
    for (const auto& state : m_overlays)
        count += int(state->textures.size());
    return count;
}

void MapView::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    updateDisplayLinkState();
    updateUserLocationTracking();
    m_needsDisplay = true;
}

void MapView::hideEvent(QHideEvent* event)
{
    QOpenGLWidget::hideEvent(event);
    updateDisplayLinkState();
    updateUserLocationTracking();
}

void MapView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    // A new size shows another rect: whoever waits for the camera to come to rest (to fetch
    // what is now in view) hears of it at once, unless a gesture is still moving the map.
    const bool alreadyMoving = m_moving;
    beginMovement(false);
    m_camera.setViewportSize(size());
    updateAttribution();
    cameraChanged(CameraChange::Resize);
    if (!alreadyMoving)
        endMovement();
}

// Base map and overlays ----------------------------------------------------------------

void MapView::setMapType(MapType type)
{
    m_mapType = type;
    auto overlay = m_baseOverride ? m_baseOverride : BaseMapConfiguration::shared().baseOverlay(type);
    m_needsDisplay = true;
    if (m_base && m_base->overlay == overlay)
        return;
    if (m_base && m_glReady) {
        makeCurrent();
        releaseTextures(*m_base);
        doneCurrent();
    }
    m_base = std::make_unique<OverlayState>();
    m_base->overlay = overlay;
    m_base->capacity = kBaseTextureCapacity;
    m_base->fetcher = std::make_unique<TileFetcher>(overlay);
    connectOverlay(*m_base);
    ++m_stackVersion;
    updateAttribution();
    m_needsDisplay = true;
}

void MapView::setAttributionText(const QString& text)
{
    m_attributionOverride = text;
    updateAttribution();
}

void MapView::setShowsAttribution(bool shows)
{
    m_showsAttribution = shows;
    updateAttribution();
}

void MapView::updateAttribution()
{
    QString text = m_attributionOverride;
    const bool offline = m_base && m_base->overlay->source() == TileOverlay::Source::ImageLoader && !m_baseOverride;
    if (text.isEmpty() && offline) {
        switch (m_mapType) {
        case MapType::Standard:
        case MapType::Terrain:
            text = QStringLiteral("Natural Earth");
            break;
        case MapType::Satellite:
            text = QStringLiteral("NASA Blue Marble");
            break;
        case MapType::Hybrid:
            text = QStringLiteral("NASA Blue Marble · Natural Earth");
            break;
        }
    }
    m_attribution->setText(text);
    m_attribution->setVisible(m_showsAttribution && !text.isEmpty());
    m_attribution->adjustSize();
    m_attribution->move(width() - m_attribution->width() - 2, height() - m_attribution->height() - 2);
}

void MapView::setBaseOverlay(std::shared_ptr<TileOverlay> overlay)
{
    m_baseOverride = std::move(overlay);
    setMapType(m_mapType);
}

void MapView::connectOverlay(OverlayState& state)
{
    OverlayState* raw = &state;
    state.connections.push_back(connect(
        state.fetcher.get(), &TileFetcher::tileLoaded, this, [this, raw](const TileID& tile, const QImage& image) {
            raw->failures.forget(tile);
            raw->arrived.emplace_back(tile, image);
            m_needsDisplay = true;
        }));
    state.connections.push_back(
        connect(state.fetcher.get(), &TileFetcher::tileFailed, this, [this, raw](const TileID& tile) {
            raw->scheduleRetry(raw->failures.failed(tile, currentMediaTime(), m_frameNumber));
        }));
    state.connections.push_back(connect(&raw->retryTimer, &QTimer::timeout, this, [this] { m_needsDisplay = true; }));
    state.connections.push_back(connect(state.overlay.get(), &TileOverlay::changed, this, [this] {
        sortOverlays();
        ++m_stackVersion;
        m_needsDisplay = true;
    }));
    state.connections.push_back(connect(state.overlay.get(), &TileOverlay::contentInvalidated, this, [this, raw] {
        raw->fetcher->cancelAll();
        raw->arrived.clear();
        raw->failures.clear();
        ++m_stackVersion;
        if (m_glReady) {
            makeCurrent();
            releaseTextures(*raw);
            doneCurrent();
        }
        m_needsDisplay = true;
    }));
}

void MapView::addTileOverlay(const std::shared_ptr<TileOverlay>& overlay)
{
    if (!overlay)
        return;
    for (const auto& state : m_overlays)
        if (state->overlay == overlay)
            return;
    auto state = std::make_unique<OverlayState>();
    state->overlay = overlay;
    state->order = m_nextOverlayOrder++;
    state->fetcher = std::make_unique<TileFetcher>(overlay);
    connectOverlay(*state);
    m_overlays.push_back(std::move(state));
    sortOverlays();
    ++m_stackVersion;
    m_needsDisplay = true;
}

void MapView::removeTileOverlay(const std::shared_ptr<TileOverlay>& overlay)
{
    auto it = std::find_if(m_overlays.begin(), m_overlays.end(), [&](const auto& s) { return s->overlay == overlay; });
    if (it == m_overlays.end())
        return;
    if (m_glReady) {
        makeCurrent();
        releaseTextures(**it);
        doneCurrent();
    }
    m_overlays.erase(it);
    ++m_stackVersion;
    m_needsDisplay = true;
}

QList<std::shared_ptr<TileOverlay>> MapView::tileOverlays() const
{
    QList<std::shared_ptr<TileOverlay>> list;
    for (const auto& state : m_overlays)
        list.append(state->overlay);
    return list;
}

void MapView::sortOverlays()
{
    std::stable_sort(m_overlays.begin(), m_overlays.end(), [](const auto& a, const auto& b) {
        if (a->overlay->zIndex() != b->overlay->zIndex())
            return a->overlay->zIndex() < b->overlay->zIndex();
        return a->order < b->order;
    });
}

// Shapes, annotation views, user location ------------------------------------------------

void MapView::addShape(const std::shared_ptr<MapShape>& shape)
{
    if (!shape || std::find(m_shapes.begin(), m_shapes.end(), shape) != m_shapes.end())
        return;
    m_shapes.push_back(shape);
    connect(shape.get(), &MapShape::changed, this, &MapView::setNeedsDisplay);
    m_needsDisplay = true;
}

void MapView::removeShape(const std::shared_ptr<MapShape>& shape)
{
    auto it = std::find(m_shapes.begin(), m_shapes.end(), shape);
    if (it == m_shapes.end())
        return;
    disconnect(shape.get(), nullptr, this, nullptr);
    m_shapes.erase(it);
    m_needsDisplay = true;
}

QList<std::shared_ptr<MapShape>> MapView::shapes() const
{
    return QList<std::shared_ptr<MapShape>>(m_shapes.begin(), m_shapes.end());
}

void MapView::addAnnotationView(QWidget* view, const Coordinate2D& coordinate, const QPointF& offset)
{
    if (!view)
        return;
    removeAnnotationView(view);
    view->setParent(this);
    m_annotationViews.push_back({ view, coordinate, offset });
    view->show();
    layoutAnnotationViews();
}

void MapView::setAnnotationCoordinate(QWidget* view, const Coordinate2D& coordinate)
{
    for (AnnotationView& annotation : m_annotationViews)
        if (annotation.view == view)
            annotation.coordinate = coordinate;
    layoutAnnotationViews();
}

void MapView::removeAnnotationView(QWidget* view)
{
    if (view && view == m_selectedAnnotationView)
        deselectAnnotationView();
    std::erase_if(m_annotationViews, [view](const AnnotationView& a) { return a.view == view || !a.view; });
}

EdgeInsets MapView::annotationViewMargins() const
{
    EdgeInsets margins;
    for (const AnnotationView& annotation : m_annotationViews) {
        if (!annotation.view)
            continue;
        const QSizeF size = annotation.view->size();
        margins.setLeft(std::max(margins.left(), size.width() - annotation.offset.x()));
        margins.setRight(std::max(margins.right(), size.width() + annotation.offset.x()));
        margins.setTop(std::max(margins.top(), size.height() - annotation.offset.y()));
        margins.setBottom(std::max(margins.bottom(), size.height() + annotation.offset.y()));
    }
    return margins;
}

void MapView::layoutAnnotationViews()
{
    for (const AnnotationView& annotation : m_annotationViews) {
        if (!annotation.view)
            continue;
        const QPointF centre = pointForCoordinate(annotation.coordinate) + annotation.offset;
        const QSize size = annotation.view->size();
        const QPoint topLeft(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0));
        if (annotation.view->pos() != topLeft)
            annotation.view->move(topLeft);
    }
    placeCallout();
}

MapAnnotationView* MapView::selectedAnnotationView() const
{
    return m_selectedAnnotationView;
}

MapCalloutView* MapView::calloutView() const
{
    return m_callout;
}

void MapView::selectAnnotationView(MapAnnotationView* view)
{
    if (view == m_selectedAnnotationView)
        return;
    deselectAnnotationView();
    const bool pinned = std::any_of(m_annotationViews.begin(), m_annotationViews.end(),
        [view](const AnnotationView& annotation) { return annotation.view == view; });
    if (!view || !pinned)
        return;
    m_selectedAnnotationView = view;
    view->setSelected(true);
    if (!view->canShowCallout() || view->calloutTitle().isEmpty())
        return;
    m_callout = new MapCalloutView(this);
    m_callout->setTexts(view->calloutTitle(), view->calloutSubtitle());
    placeCallout();
    m_callout->show();
    m_callout->raise();
}

void MapView::deselectAnnotationView()
{
    if (m_selectedAnnotationView)
        m_selectedAnnotationView->setSelected(false);
    m_selectedAnnotationView = nullptr;
    delete m_callout.data();
}

void MapView::placeCallout()
{
    if (!m_callout || !m_selectedAnnotationView)
        return;
    const QRect marker = m_selectedAnnotationView->geometry();
    const QPointF tip
        = QPointF(marker.left() + marker.width() / 2.0, marker.top()) + m_selectedAnnotationView->calloutOffset();
    m_callout->pointAt(tip, rect());
}

MapAnnotationView* MapView::annotationViewAt(const QPointF& point) const
{
    // The last added lies on top.
    for (auto it = m_annotationViews.crbegin(); it != m_annotationViews.crend(); ++it) {
        auto* view = qobject_cast<MapAnnotationView*>(it->view.data());
        if (view && view->isVisible() && QRectF(view->geometry()).contains(point))
            return view;
    }
    return nullptr;
}

void MapView::setShowsUserLocation(bool shows)
{
    if (shows != m_showsUserLocation) {
        m_showsUserLocation = shows;
        m_needsDisplay = true;
    }
    updateUserLocationTracking();
}

bool MapView::isFollowingDeviceLocation() const
{
    return m_locationTracker != nullptr;
}

void MapView::updateUserLocationTracking()
{
    if (m_showsUserLocation && isAuthorized(DeviceLocationManager::authorizationStatus()) && isVisible()) {
        if (!m_locationTracker)
            m_locationTracker = std::make_unique<UserLocationTracker>(*this);
    } else {
        m_locationTracker.reset();
    }
}

void MapView::locationAuthorizationChanged()
{
    if (!isAuthorized(DeviceLocationManager::authorizationStatus()))
        setUserLocation(std::nullopt);
    updateUserLocationTracking();
}

void MapView::setUserLocation(std::optional<Coordinate2D> location)
{
    // A position that did not move leaves the map at rest.
    const bool moved = location.has_value() != m_userLocation.has_value()
        || (location
            && (location->latitude != m_userLocation->latitude || location->longitude != m_userLocation->longitude));
    m_userLocation = location;
    if (m_showsUserLocation && moved)
        m_needsDisplay = true;
}

// GL layers --------------------------------------------------------------------------------

void MapView::addGLLayer(MapGLLayer* layer)
{
    if (!layer || m_layers.contains(layer))
        return;
    m_layers.append(layer);
    if (m_glReady) {
        makeCurrent();
        layer->initializeGL(context());
        m_initializedLayers.append(layer);
        doneCurrent();
    }
    m_needsDisplay = true;
}

void MapView::removeGLLayer(MapGLLayer* layer)
{
    if (!m_layers.removeOne(layer))
        return;
    if (m_initializedLayers.removeOne(layer)) {
        makeCurrent();
        layer->releaseGL();
        doneCurrent();
    }
    m_needsDisplay = true;
}

// GL ------------------------------------------------------------------------------------

void MapView::initializeGL()
{
    initializeOpenGLFunctions();
    m_tileProgram = buildProgram(kTileVertexShader, kTileFragmentShader, "a_unit");
    m_colorProgram = buildProgram(kColorVertexShader, kColorFragmentShader, "a_position");
    const GLfloat unitQuad[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    glGenBuffers(1, &m_quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(unitQuad), unitQuad, GL_STATIC_DRAW);
    glGenBuffers(1, &m_shapeBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_glReady = m_tileProgram && m_colorProgram;
    for (MapGLLayer* layer : std::as_const(m_layers)) {
        if (!m_initializedLayers.contains(layer)) {
            layer->initializeGL(context());
            m_initializedLayers.append(layer);
        }
    }
    // A context torn down with the window takes the textures with it.
    disconnect(m_contextConnection);
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        for (MapGLLayer* layer : std::as_const(m_initializedLayers))
            layer->releaseGL();
        m_initializedLayers.clear();
        if (m_base)
            releaseTextures(*m_base);
        for (auto& state : m_overlays)
            releaseTextures(*state);
        releaseTextures(*m_composites);
        glDeleteFramebuffers(1, &m_composeFramebuffer);
        m_composeFramebuffer = 0;
        m_glReady = false;
        doneCurrent();
    });
}

void MapView::resizeGL(int, int)
{
    m_needsDisplay = true;
}

MapFrameContext MapView::frameContext() const
{
    MapFrameContext frame;
    frame.viewportSize = m_camera.viewportSize();
    frame.devicePixelRatio = devicePixelRatioF();
    frame.framebufferSize = (frame.viewportSize * frame.devicePixelRatio).toSize();
    frame.center = m_camera.center();
    frame.zoom = m_camera.zoom();
    frame.mapPointsPerPoint = m_camera.mapPointsPerPoint();
    frame.visibleMapRect = m_camera.visibleMapRect();
    frame.timestamp = m_lastTick;
    frame.viewportToClip.ortho(0, float(frame.viewportSize.width()), float(frame.viewportSize.height()), 0, -1, 1);
    frame.groundBounds = QRectF(QPointF(0, 0), frame.viewportSize);
    if (m_heading != 0 || m_pitch != 0)
        turnAndTilt(frame);
    return frame;
}

void MapView::setHeading(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    if (degrees == m_heading)
        return;
    m_heading = degrees;
    cameraChanged();
}

void MapView::setPitch(double degrees)
{
    degrees = std::clamp(degrees, 0.0, kMaximumPitch);
    if (degrees == m_pitch)
        return;
    m_pitch = degrees;
    cameraChanged();
}

void MapView::turnAndTilt(MapFrameContext& frame) const
{
    const float w = float(frame.viewportSize.width()), h = float(frame.viewportSize.height());
    if (w <= 0 || h <= 0)
        return;
    // A camera over the view's centre at the distance where, looking straight down, the plane
    // of widget points fills the view exactly as the flat projection does; the plane then
    // leans away about the centre's horizontal axis and turns about the centre.
    constexpr float kFieldOfView = float(kTiltFieldOfView);
    const float distance = h / 2 / std::tan(qDegreesToRadians(kFieldOfView) / 2);
    QMatrix4x4 clip;
    clip.perspective(kFieldOfView, w / h, distance * 0.05f, distance * 40.0f);
    clip.translate(0, 0, -distance);
    clip.rotate(-float(m_pitch), 1, 0, 0);
    clip.scale(1, -1, 1); // widget points grow downwards
    clip.rotate(-float(m_heading), 0, 0, 1);
    clip.translate(-w / 2, -h / 2);
    frame.viewportToClip = clip;

    // Where the view's corners meet the plane; rays that pass the horizon stop at a distance
    // that keeps the number of tiles drawn bounded.
    const QMatrix4x4 inverse = clip.inverted();
    const QPointF centre(w / 2.0, h / 2.0);
    const double reach = 2.5 * std::max(w, h);
    double left = centre.x(), right = centre.x(), top = centre.y(), bottom = centre.y();
    for (const QPointF ndc : { QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1) }) {
        const QVector3D nearPoint = inverse.map(QVector3D(float(ndc.x()), float(ndc.y()), -1));
        const QVector3D farPoint = inverse.map(QVector3D(float(ndc.x()), float(ndc.y()), 1));
        const float dz = farPoint.z() - nearPoint.z();
        const float t = std::abs(dz) > 1e-6f ? -nearPoint.z() / dz : -1;
        const QVector3D hit = t >= 0 && t <= 1 ? nearPoint + (farPoint - nearPoint) * t : farPoint;
        QPointF ground(hit.x(), hit.y());
        const QPointF fromCentre = ground - centre;
        const double length = std::hypot(fromCentre.x(), fromCentre.y());
        if (length > reach || !(t >= 0 && t <= 1))
            ground = centre + fromCentre * (reach / std::max(length, 1e-9));
        left = std::min(left, ground.x());
        right = std::max(right, ground.x());
        top = std::min(top, ground.y());
        bottom = std::max(bottom, ground.y());
    }
    frame.groundBounds = QRectF(QPointF(left, top), QPointF(right, bottom));
}

void MapView::paintGL()
{
    m_needsDisplay = false;
    ++m_frameNumber;
    ++m_drawnFrames;
    qCDebug(lcMapFrames, "frame %llu", static_cast<unsigned long long>(m_drawnFrames));
    const QColor water = m_pitch > 0 && m_skyColor.isValid() ? m_skyColor : OfflineBaseMap::waterColor(m_mapType);
    glClearColor(float(water.redF()), float(water.greenF()), float(water.blueF()), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!m_glReady)
        return;
    const MapFrameContext frame = frameContext();
    glViewport(0, 0, frame.framebufferSize.width(), frame.framebufferSize.height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    m_missingTilesLastFrame = 0;
    m_tilesDrawnLastFrame = 0;
    int uploadBudget = kMaximumUploadsPerFrame;
    if (m_base)
        uploadArrivedTiles(*m_base, uploadBudget);
    for (auto& state : m_overlays)
        uploadArrivedTiles(*state, uploadBudget);
    if (uploadBudget <= 0)
        m_needsDisplay = true; // more pictures wait for the next frame
    if (m_composedVersion != m_stackVersion) {
        releaseTextures(*m_composites);
        m_composedVersion = m_stackVersion;
    }

    // Tiles whose layers are all at hand are drawn once, flattened; the layers draw the rest.
    TileGrid grid;
    int composeBudget = kMaximumComposesPerFrame;
    const bool composed = drawComposedTiles(frame, grid, composeBudget);
    if (composeBudget <= 0)
        m_needsDisplay = true; // more tiles to flatten in the next frame
    if (m_base)
        drawOverlay(*m_base, frame, composed ? &grid : nullptr);
    for (auto& state : m_overlays)
        drawOverlay(*state, frame, composed ? &grid : nullptr);
    drawShapes(frame);
    drawUserLocation(frame);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (MapGLLayer* layer : std::as_const(m_layers))
        layer->paintGL(frame);
}

void MapView::uploadArrivedTiles(OverlayState& state, int& budget)
{
    std::size_t used = 0;
    for (; used < state.arrived.size() && budget > 0; ++used) {
        auto& [tile, image] = state.arrived[used];
        OverlayState::Texture texture;
        texture.lastUsed = m_frameNumber;
        auto existing = state.textures.find(tile);
        if (existing != state.textures.end()) {
            if (existing->id)
                glDeleteTextures(1, &existing->id);
            state.textures.erase(existing);
            ++m_stackVersion; // a composed tile may hold the old picture
        }
        if (!image.isNull()) {
            --budget;
            glGenTextures(1, &texture.id);
            glBindTexture(GL_TEXTURE_2D, texture.id);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                image.constBits());
        }
        state.textures.insert(tile, texture);
    }
    state.arrived.erase(state.arrived.begin(), state.arrived.begin() + qsizetype(used));
    if (used > 0)
        evictTextures(state);
}

void MapView::evictTextures(OverlayState& state)
{
    while (state.textures.size() > state.capacity) {
        auto oldest = state.textures.end();
        for (auto it = state.textures.begin(); it != state.textures.end(); ++it)
            if (oldest == state.textures.end() || it->lastUsed < oldest->lastUsed)
                oldest = it;
        // Tiles on screen now stay, even over the limit.
        if (oldest == state.textures.end() || oldest->lastUsed >= m_frameNumber)
            return;
        if (oldest->id)
            glDeleteTextures(1, &oldest->id);
        state.textures.erase(oldest);
    }
}

void MapView::releaseTextures(OverlayState& state)
{
    for (auto& texture : state.textures)
        if (texture.id)
            glDeleteTextures(1, &texture.id);
    state.textures.clear();
}

namespace {

double idealTileZoom(const MapFrameContext& frame)
{
    return std::round(frame.zoom + std::log2(std::max(1.0, frame.devicePixelRatio)));
}

} // namespace

MapView::TileGrid MapView::tileGrid(int z, const MapFrameContext& frame) const
{
    TileGrid grid;
    grid.z = z;
    grid.tilesAcross = 1 << z;
    grid.span = kMapWorldWidth / grid.tilesAcross;
    const double scale = frame.mapPointsPerPoint;
    // The ground that can show, in map points about the centre.
    const QRectF ground
        = frame.groundBounds.translated(-frame.viewportSize.width() / 2, -frame.viewportSize.height() / 2);
    grid.firstX = int(std::floor((frame.center.x + ground.left() * scale) / grid.span));
    grid.lastX = int(std::floor((frame.center.x + ground.right() * scale) / grid.span));
    grid.firstY = std::max(0, int(std::floor((frame.center.y + ground.top() * scale) / grid.span)));
    grid.lastY
        = std::min(grid.tilesAcross - 1, int(std::floor((frame.center.y + ground.bottom() * scale) / grid.span)));
    grid.tilePoints = grid.span / scale;
    return grid;
}

bool MapView::showsLayer(const OverlayState& state, const MapFrameContext& frame) const
{
    return state.overlay->opacity() > 0 && idealTileZoom(frame) >= state.overlay->minimumZoom();
}

void MapView::drawOverlay(OverlayState& state, const MapFrameContext& frame, const TileGrid* composed)
{
    const TileOverlay& overlay = *state.overlay;
    if (!showsLayer(state, frame))
        return;
    const int z = std::min(int(idealTileZoom(frame)), overlay.maximumZoom());
    TileGrid own;
    if (!composed)
        own = tileGrid(z, frame);
    const TileGrid& grid = composed ? *composed : own;
    // A layer whose tiles stop at a lower zoom than the composed grid draws the part of its
    // tile that falls in each grid cell.
    const int below = grid.z - z;
    const double scale = frame.mapPointsPerPoint;

    // An opaque base hides everything under it: no blending to pay for.
    const bool opaque = overlay.isOpaque();
    if (opaque)
        glDisable(GL_BLEND);
    m_tileProgram->bind();
    m_tileProgram->setUniformValue("u_projection", frame.viewportToClip);
    m_tileProgram->setUniformValue("u_texture", 0);
    m_tileProgram->setUniformValue("u_opacity", GLfloat(overlay.opacity()));
    const int destinationLocation = m_tileProgram->uniformLocation("u_destination");
    const int sourceLocation = m_tileProgram->uniformLocation("u_source");
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    m_tileProgram->enableAttributeArray(0);
    m_tileProgram->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    const double now = state.failures.isEmpty() ? 0 : currentMediaTime();

    for (int ty = grid.firstY; ty <= grid.lastY; ++ty) {
        for (int tx = grid.firstX; tx <= grid.lastX; ++tx) {
            const TileID cell = grid.cell(tx, ty);
            const TileID tile { z, cell.x >> below, cell.y >> below };
            if (!overlay.coversTile(tile))
                continue;
            auto found = state.textures.find(tile);
            if (grid.isCovered(tx, ty)) {
                // Drawn within the composed tile; kept, so that a new stack composes at once.
                if (found != state.textures.end())
                    found->lastUsed = m_frameNumber;
                continue;
            }
            const float left = float(frame.viewportSize.width() / 2 + (tx * grid.span - frame.center.x) / scale);
            const float top = float(frame.viewportSize.height() / 2 + (ty * grid.span - frame.center.y) / scale);
            // Draws the part of a texture `levels` zooms above the cell that covers the cell.
            const auto drawPart = [&](GLuint texture, int levels) {
                const float part = 1.0f / float(1 << levels);
                const int mask = (1 << levels) - 1;
                glBindTexture(GL_TEXTURE_2D, texture);
                glUniform4f(destinationLocation, left, top, float(grid.tilePoints), float(grid.tilePoints));
                glUniform4f(sourceLocation, float(cell.x & mask) * part, float(cell.y & mask) * part, part, part);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                ++m_tilesDrawnLastFrame;
            };
            if (found != state.textures.end()) {
                found->lastUsed = m_frameNumber;
                if (found->id)
                    drawPart(found->id, below);
                continue;
            }
            ++m_missingTilesLastFrame;
            state.failures.shown(tile, m_frameNumber);
            const std::optional<double> retryAt = state.failures.retryAt(tile);
            if (!retryAt || *retryAt <= now)
                state.fetcher->want(tile, m_frameNumber);
            else
                state.scheduleRetry(*retryAt);
            // Meanwhile the nearest loaded ancestor stands in, scaled up.
            for (int k = 1; k <= kAncestorSearchDepth && z - k >= overlay.minimumZoom(); ++k) {
                auto ancestor = state.textures.find(TileID { z - k, tile.x >> k, tile.y >> k });
                if (ancestor == state.textures.end())
                    continue;
                ancestor->lastUsed = m_frameNumber;
                if (ancestor->id)
                    drawPart(ancestor->id, below + k);
                break;
            }
        }
    }
    m_tileProgram->disableAttributeArray(0);
    m_tileProgram->release();
    if (opaque)
        glEnable(GL_BLEND);
    state.fetcher->cancelUnwantedSince(m_frameNumber);
    // A failed tile that left the view is asked for at once should it come back.
    state.failures.forgetUnshownSince(m_frameNumber);
}

bool MapView::drawComposedTiles(const MapFrameContext& frame, TileGrid& grid, int& budget)
{
    m_stack.clear();
    if (m_base && showsLayer(*m_base, frame))
        m_stack.push_back(m_base.get());
    for (auto& state : m_overlays)
        if (showsLayer(*state, frame))
            m_stack.push_back(state.get());
    // Only layers over a base are worth flattening.
    if (m_stack.size() < 2 || m_stack.front() != m_base.get())
        return false;
    const int ideal = int(idealTileZoom(frame));
    int z = 0;
    for (const OverlayState* state : m_stack)
        z = std::max(z, std::min(ideal, state->overlay->maximumZoom()));
    grid = tileGrid(z, frame);
    if (grid.lastX < grid.firstX || grid.lastY < grid.firstY)
        return false;
    grid.covered.assign(size_t(grid.columns() * (grid.lastY - grid.firstY + 1)), 0);

    // Flatten what is missing first, then draw: flattening draws into its own framebuffer.
    for (int ty = grid.firstY; ty <= grid.lastY && budget > 0; ++ty) {
        for (int tx = grid.firstX; tx <= grid.lastX && budget > 0; ++tx) {
            const TileID cell = grid.cell(tx, ty);
            if (m_composites->textures.contains(cell))
                continue;
            bool opaque = false;
            const GLuint texture = composeTile(grid, cell, opaque);
            if (texture == 0)
                continue;
            --budget;
            m_composites->textures.insert(cell, { texture, m_frameNumber, opaque });
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, frame.framebufferSize.width(), frame.framebufferSize.height());

    m_tileProgram->bind();
    m_tileProgram->setUniformValue("u_projection", frame.viewportToClip);
    m_tileProgram->setUniformValue("u_texture", 0);
    m_tileProgram->setUniformValue("u_opacity", GLfloat(1));
    const int destinationLocation = m_tileProgram->uniformLocation("u_destination");
    glUniform4f(m_tileProgram->uniformLocation("u_source"), 0, 0, 1, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    m_tileProgram->enableAttributeArray(0);
    m_tileProgram->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    bool blending = true;
    const double scale = frame.mapPointsPerPoint;
    for (int ty = grid.firstY; ty <= grid.lastY; ++ty) {
        for (int tx = grid.firstX; tx <= grid.lastX; ++tx) {
            auto found = m_composites->textures.find(grid.cell(tx, ty));
            if (found == m_composites->textures.end())
                continue;
            found->lastUsed = m_frameNumber;
            if (found->opaque == blending) {
                blending = !found->opaque;
                if (blending)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            const float left = float(frame.viewportSize.width() / 2 + (tx * grid.span - frame.center.x) / scale);
            const float top = float(frame.viewportSize.height() / 2 + (ty * grid.span - frame.center.y) / scale);
            glBindTexture(GL_TEXTURE_2D, found->id);
            glUniform4f(destinationLocation, left, top, float(grid.tilePoints), float(grid.tilePoints));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            ++m_tilesDrawnLastFrame;
            grid.covered[size_t((ty - grid.firstY) * grid.columns() + (tx - grid.firstX))] = 1;
        }
    }
    if (!blending)
        glEnable(GL_BLEND);
    m_tileProgram->disableAttributeArray(0);
    m_tileProgram->release();
    evictTextures(*m_composites);
    return true;
}

GLuint MapView::composeTile(const TileGrid& grid, const TileID& cell, bool& opaque)
{
    // Every layer's tile must be at hand (or known to be empty), and one above the base must
    // show something: a base alone is drawn as it is.
    struct Part {
        GLuint texture;
        float opacity;
        int levels;
    };
    Part parts[16];
    int count = 0;
    bool overBase = false;
    opaque = false;
    for (const OverlayState* state : m_stack) {
        const int z = std::min(grid.z, state->overlay->maximumZoom());
        const int levels = grid.z - z;
        const TileID tile { z, cell.x >> levels, cell.y >> levels };
        if (!state->overlay->coversTile(tile))
            continue;
        const auto found = state->textures.constFind(tile);
        if (found == state->textures.cend())
            return 0;
        if (found->id == 0)
            continue;
        if (count == int(std::size(parts)))
            return 0;
        parts[count++] = { found->id, float(state->overlay->opacity()), levels };
        if (state == m_base.get())
            opaque = state->overlay->isOpaque();
        else
            overBase = true;
    }
    if (!overBase)
        return 0;

    if (m_composeFramebuffer == 0)
        glGenFramebuffers(1, &m_composeFramebuffer);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, kComposedTileSize, kComposedTileSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, m_composeFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    glViewport(0, 0, kComposedTileSize, kComposedTileSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The texture's first row is the tile's top, as in the tiles themselves.
    QMatrix4x4 projection;
    projection.ortho(0, float(kComposedTileSize), 0, float(kComposedTileSize), -1, 1);
    m_tileProgram->bind();
    m_tileProgram->setUniformValue("u_projection", projection);
    m_tileProgram->setUniformValue("u_texture", 0);
    glUniform4f(
        m_tileProgram->uniformLocation("u_destination"), 0, 0, float(kComposedTileSize), float(kComposedTileSize));
    const int opacityLocation = m_tileProgram->uniformLocation("u_opacity");
    const int sourceLocation = m_tileProgram->uniformLocation("u_source");
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    m_tileProgram->enableAttributeArray(0);
    m_tileProgram->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    for (int i = 0; i < count; ++i) {
        const Part& part = parts[i];
        const float size = 1.0f / float(1 << part.levels);
        const int mask = (1 << part.levels) - 1;
        glBindTexture(GL_TEXTURE_2D, part.texture);
        glUniform1f(opacityLocation, part.opacity);
        glUniform4f(sourceLocation, float(cell.x & mask) * size, float(cell.y & mask) * size, size, size);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    m_tileProgram->disableAttributeArray(0);
    m_tileProgram->release();
    return texture;
}

void MapView::drawTriangles(
    GLenum mode, const std::vector<float>& vertices, const QColor& color, const QMatrix4x4& projection)
{
    if (vertices.size() < 6)
        return;
    m_colorProgram->bind();
    m_colorProgram->setUniformValue("u_projection", projection);
    m_colorProgram->setUniformValue("u_color", premultiplied(color));
    glBindBuffer(GL_ARRAY_BUFFER, m_shapeBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
    m_colorProgram->enableAttributeArray(0);
    m_colorProgram->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    glDrawArrays(mode, 0, GLsizei(vertices.size() / 2));
    m_colorProgram->disableAttributeArray(0);
    m_colorProgram->release();
}

void MapView::drawShapes(const MapFrameContext& frame)
{
    for (const auto& shape : m_shapes) {
        if (auto* polygon = qobject_cast<MapPolygon*>(shape.get())) {
            drawPolygon(*polygon, frame);
        } else if (auto* line = qobject_cast<MapPolyline*>(shape.get())) {
            drawPolyline(line->pathPoints(), false, line->strokeColor(), line->lineWidth(), frame);
        }
    }
}

void MapView::drawPolygon(const MapPolygon& polygon, const MapFrameContext& frame)
{
    if (polygon.points().size() < 3)
        return;
    // The polygon's own world copy nearest the centre, kept whole across the 180th meridian.
    const QPointF anchor = frame.pointForMapPoint(polygon.points().front());
    const MapPoint first = polygon.points().front();
    auto toScreen = [&](const MapPoint& p) {
        return QPointF(anchor.x() + (p.x - first.x) / frame.mapPointsPerPoint,
            anchor.y() + (p.y - first.y) / frame.mapPointsPerPoint);
    };
    if (polygon.fillColor().alpha() > 0) {
        // Even-odd fill through the stencil: each ring's fan flips the stencil bit, then one
        // quad over the polygon's bounds paints where the bit is set and clears it again.
        glEnable(GL_STENCIL_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        auto fan = [&](const std::vector<MapPoint>& ring) {
            m_shapeVertices.clear();
            for (const MapPoint& p : ring) {
                const QPointF s = toScreen(p);
                m_shapeVertices.push_back(float(s.x()));
                m_shapeVertices.push_back(float(s.y()));
            }
            drawTriangles(GL_TRIANGLE_FAN, m_shapeVertices, Qt::white, frame.viewportToClip);
        };
        fan(polygon.points());
        for (const auto& hole : polygon.holes())
            fan(hole);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 1);
        glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        const MapRect bounds = polygon.boundingMapRect();
        const QPointF topLeft = toScreen(bounds.origin);
        const QPointF bottomRight = toScreen({ bounds.maxX(), bounds.maxY() });
        m_shapeVertices.assign({ float(topLeft.x()), float(topLeft.y()), float(bottomRight.x()), float(topLeft.y()),
            float(topLeft.x()), float(bottomRight.y()), float(bottomRight.x()), float(bottomRight.y()) });
        drawTriangles(GL_TRIANGLE_STRIP, m_shapeVertices, polygon.fillColor(), frame.viewportToClip);
        glDisable(GL_STENCIL_TEST);
    }
    drawPolyline(polygon.points(), true, polygon.strokeColor(), polygon.lineWidth(), frame);
}

void MapView::drawPolyline(
    const std::vector<MapPoint>& points, bool closed, const QColor& color, double width, const MapFrameContext& frame)
{
    if (points.size() < 2 || width <= 0 || color.alpha() == 0)
        return;
    const QPointF anchor = frame.pointForMapPoint(points.front());
    const MapPoint first = points.front();
    auto toScreen = [&](const MapPoint& p) {
        return QPointF(anchor.x() + (p.x - first.x) / frame.mapPointsPerPoint,
            anchor.y() + (p.y - first.y) / frame.mapPointsPerPoint);
    };
    // Each segment becomes a quad of the line's width; two triangles each.
    m_shapeVertices.clear();
    const std::size_t count = points.size() + (closed ? 1 : 0);
    QPointF previous = toScreen(points.front());
    for (std::size_t i = 1; i < count; ++i) {
        const QPointF next = toScreen(points[i % points.size()]);
        const QPointF d = next - previous;
        const double length = std::hypot(d.x(), d.y());
        if (length > 0) {
            const QPointF n(-d.y() / length * width / 2, d.x() / length * width / 2);
            const QPointF corners[6] = { previous + n, previous - n, next + n, next + n, previous - n, next - n };
            for (const QPointF& c : corners) {
                m_shapeVertices.push_back(float(c.x()));
                m_shapeVertices.push_back(float(c.y()));
            }
        }
        previous = next;
    }
    drawTriangles(GL_TRIANGLES, m_shapeVertices, color, frame.viewportToClip);
}

void MapView::drawUserLocation(const MapFrameContext& frame)
{
    if (!m_showsUserLocation || !m_userLocation)
        return;
    const QPointF centre = frame.pointForMapPoint(mapPointForCoordinate(*m_userLocation));
    auto disc = [&](double radius, const QColor& color) {
        constexpr int kSegments = 32;
        m_shapeVertices.clear();
        m_shapeVertices.push_back(float(centre.x()));
        m_shapeVertices.push_back(float(centre.y()));
        for (int i = 0; i <= kSegments; ++i) {
            const double a = 2 * std::numbers::pi * i / kSegments;
            m_shapeVertices.push_back(float(centre.x() + radius * std::cos(a)));
            m_shapeVertices.push_back(float(centre.y() + radius * std::sin(a)));
        }
        drawTriangles(GL_TRIANGLE_FAN, m_shapeVertices, color, frame.viewportToClip);
    };
    disc(kUserLocationRadius, QColor(255, 255, 255));
    disc(7, QColor(0, 122, 255));
}

// Gestures ------------------------------------------------------------------------------

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    // A touch on a coasting map stops it, as a finger would.
    if (!m_velocity.isNull() || m_animation) {
        stopMotion();
        endMovement();
    }
    m_pressed = true;
    m_panning = false;
    m_pressPosition = m_lastPosition = event->position();
    m_panSamples.clear();
    m_panSamples.push_back({ currentMediaTime(), event->position() });
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    panTo(event->position());
    event->accept();
}

void MapView::panTo(const QPointF& position)
{
    if (!m_panning) {
        const QPointF moved = position - m_pressPosition;
        if (!m_scrollEnabled || std::hypot(moved.x(), moved.y()) < kDragThreshold)
            return;
        m_panning = true;
        m_tapTimer.stop();
        beginMovement(true);
    }
    m_camera.panBy(position - m_lastPosition);
    m_lastPosition = position;
    const double now = currentMediaTime();
    if (m_panSamples.size() == m_panSamples.capacity())
        m_panSamples.erase(m_panSamples.begin());
    m_panSamples.push_back({ now, position });
    cameraChanged();
}

void MapView::endPan()
{
    // Coast with the speed of the drag's last moments, measured up to its last movement; a
    // finger that rested before letting go throws nothing.
    const double now = currentMediaTime();
    QPointF velocity;
    if (m_panSamples.size() >= 2 && now - m_panSamples.back().time <= kFlingPause) {
        const PanSample& last = m_panSamples.back();
        const PanSample* oldest = &m_panSamples[m_panSamples.size() - 2];
        for (const PanSample& sample : m_panSamples)
            if (last.time - sample.time <= kVelocityWindow && &sample != &last) {
                oldest = &sample;
                break;
            }
        if (last.time - oldest->time > 1e-4)
            velocity = (last.position - oldest->position) / (last.time - oldest->time);
    }
    if (std::hypot(velocity.x(), velocity.y()) >= kInertiaMinimumSpeed && m_displayLink.isRunning()) {
        m_velocity = velocity;
        m_lastTick = now;
    } else {
        endMovement();
    }
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QOpenGLWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_panning) {
        m_panning = false;
        endPan();
    } else if (m_doubleTapZoomEnabled && m_zoomEnabled) {
        // Wait: a second click makes it a double tap, which is no tap.
        m_pendingTap = event->position();
        m_tapTimer.start();
    } else {
        deliverTap(event->position());
    }
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_doubleTapZoomEnabled || !m_zoomEnabled) {
        mousePressEvent(event);
        return;
    }
    m_tapTimer.stop();
    m_pressed = false;
    handleDoubleTap(event->position());
    event->accept();
}

void MapView::handleDoubleTap(const QPointF& point)
{
    if (m_offersDoubleTapsAsTaps)
        deliverTap(point);
    MapCamera target = m_camera;
    target.zoomAbout(point, m_camera.zoom() + 1);
    applyPosition(target.position(), true);
}

void MapView::deliverTap(const QPointF& point)
{
    // The pinned views lie above everything the map draws: they take the tap first.
    if (MapAnnotationView* view = annotationViewAt(point)) {
        selectAnnotationView(view);
        return;
    }
    deselectAnnotationView();
    if (m_showsUserLocation && m_userLocation) {
        const QPointF dot = pointForCoordinate(*m_userLocation);
        if (std::hypot(point.x() - dot.x(), point.y() - dot.y()) <= kUserLocationRadius) {
            emit userLocationTapped();
            return;
        }
    }
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it)
        if ((*it)->handleTap(point))
            return;
    emit mapTapped(point);
}

void MapView::wheelEvent(QWheelEvent* event)
{
    if (!m_zoomEnabled) {
        event->ignore();
        return;
    }
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->accept();
        return;
    }
    stopMotion();
    beginMovement(true);
    m_camera.zoomAbout(event->position(), m_camera.zoom() + steps * kWheelZoomStep);
    cameraChanged();
    m_restTimer.start();
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent* event)
{
    // As desktop map views do: + and − step the zoom about the centre, the arrows pan by a
    // quarter of the view. Held keys add up, each step starting where the last one is heading.
    MapCamera target = m_camera;
    if (m_animation)
        target.setPosition(m_animation->to);
    const QSizeF size = m_camera.viewportSize();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (!m_zoomEnabled)
            return QOpenGLWidget::keyPressEvent(event);
        target.setZoom(target.zoom() + (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal ? 1 : -1));
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!m_scrollEnabled)
            return QOpenGLWidget::keyPressEvent(event);
        const double dx = event->key() == Qt::Key_Left ? 1 : event->key() == Qt::Key_Right ? -1 : 0;
        const double dy = event->key() == Qt::Key_Up ? 1 : event->key() == Qt::Key_Down ? -1 : 0;
        target.panBy({ dx * size.width() / 4, dy * size.height() / 4 });
        break;
    }
    default:
        return QOpenGLWidget::keyPressEvent(event);
    }
    applyPosition(target.position(), true);
    event->accept();
}

bool MapView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QOpenGLWidget::event(event);
    }
}

void MapView::handleTouch(QTouchEvent* event)
{
    const auto& points = event->points();
    const bool ended = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
    if (points.size() >= 2) {
        const QPointF a = points[0].position();
        const QPointF b = points[1].position();
        const QPointF centre = (a + b) / 2;
        const double distance = std::max(1.0, std::hypot(a.x() - b.x(), a.y() - b.y()));
        if (!m_pinching) {
            // The second finger turns a drag into a pinch.
            m_pressed = false;
            m_panning = false;
            m_tapTimer.stop();
            stopMotion();
            m_pinching = true;
            m_twoFingerMoved = false;
            m_twoFingerClock.start();
            m_pinchStartDistance = distance;
            m_pinchStartZoom = m_camera.zoom();
            m_pinchLastCentre = centre;
            return;
        }
        const QPointF shift = centre - m_pinchLastCentre;
        const double ratio = distance / m_pinchStartDistance;
        if (!m_twoFingerMoved && (std::abs(ratio - 1) > 0.05 || std::hypot(shift.x(), shift.y()) > kDragThreshold)) {
            m_twoFingerMoved = true;
            beginMovement(true);
        }
        if (m_twoFingerMoved && !ended) {
            if (m_scrollEnabled)
                m_camera.panBy(shift);
            if (m_zoomEnabled)
                m_camera.zoomAbout(centre, m_pinchStartZoom + std::log2(ratio));
            m_pinchLastCentre = centre;
            cameraChanged();
        }
        if (ended || std::all_of(points.begin(), points.end(), [](const QEventPoint& p) {
                return p.state() == QEventPoint::Released;
            })) {
            m_pinching = false;
            if (m_twoFingerMoved) {
                endMovement();
            } else if (m_twoFingerTapZoomEnabled && m_zoomEnabled
                && m_twoFingerClock.elapsed() < kTwoFingerTapMilliseconds) {
                MapCamera target = m_camera;
                target.zoomAbout(centre, m_camera.zoom() - 1);
                applyPosition(target.position(), true);
            }
        }
        return;
    }
    if (points.isEmpty() || m_pinching) {
        if (ended)
            m_pinching = false;
        return;
    }
    // One finger drags and taps like the mouse.
    const QEventPoint& point = points.first();
    if (event->type() == QEvent::TouchBegin) {
        if (!m_velocity.isNull() || m_animation) {
            stopMotion();
            endMovement();
        }
        m_pressed = true;
        m_panning = false;
        m_pressPosition = m_lastPosition = point.position();
        m_panSamples.clear();
        m_panSamples.push_back({ currentMediaTime(), point.position() });
    } else if (!ended) {
        if (m_pressed)
            panTo(point.position());
    } else if (m_pressed) {
        m_pressed = false;
        if (m_panning) {
            m_panning = false;
            endPan();
        } else if (m_tapTimer.isActive() && m_doubleTapZoomEnabled && m_zoomEnabled) {
            m_tapTimer.stop();
            handleDoubleTap(point.position());
        } else if (m_doubleTapZoomEnabled && m_zoomEnabled) {
            m_pendingTap = point.position();
            m_tapTimer.start();
        } else {
            deliverTap(point.position());
        }
    }
}

} // namespace sv
