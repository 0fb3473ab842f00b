#include <MapRenderer/TARNGLMapView.h>

#include <MapRenderer/MapRendererLogging.h>
#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNDayNightMapOverlay.h>
#include <MapRenderer/TARNGLLabelRenderer.h>
#include <MapRenderer/TARNGLLineRenderer.h>
#include <MapRenderer/TARNRendererServicesProvider.h>
#include <MapRenderer/TARNShader.h>
#include <MapRenderer/TARNTextureManager.h>

#include <Application/TARNNotTrackedAnswer.h>
#include <Application/TARNSettingsManager.h>
#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/AlertQueue.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Window.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const QString kLineTexture = QStringLiteral("TARNLineRendererAtlasName");

constexpr int kFlightNotFoundAlertTag = 1;
constexpr int kMarkerNotFoundAlertTag = 2;
// The answers for a flight or aircraft that is tracked, but hidden by the active filters.
constexpr int kFlightHiddenAlertTag = 3;
constexpr int kMarkerHiddenAlertTag = 4;
// A turn after a data update takes this long.
constexpr double kTurnDuration = 0.95;
// The newest path point is stale after a minute: the last stretch to the aircraft is dashed.
constexpr int kStalePathSeconds = 60;
constexpr double kHitSlop = 5;
// A marker that moved less than half a pixel since the last frame looks the same.
constexpr double kVisibleMovementPixels = 0.5;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

std::atomic<TARNGLMapView*> g_currentView { nullptr };
std::atomic<TARNGLMapViewHost*> g_host { nullptr };

bool applicationIsActive()
{
    // Without the application object (tests, benchmarks) the engine counts as active.
    const sv::Application* application = sv::Application::shared();
    return !application || application->applicationState() == sv::Application::State::Active;
}

TARNPlaneDataManager& planeData()
{
    return TARNPlaneDataManager::sharedInstance();
}

TARNQuadTreeManager& quadTree()
{
    return TARNQuadTreeManager::sharedInstance();
}

TARNSettingsManager& settings()
{
    return TARNSettingsManager::sharedInstance();
}

TARNGLMapViewHost* host()
{
    return g_host.load();
}

QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

bool contains(const std::vector<TARNAnnotationPtr>& list, const TARNAnnotation* marker)
{
    return std::any_of(list.begin(), list.end(), [marker](const TARNAnnotationPtr& m) { return m.get() == marker; });
}

} // namespace

void TARNGLMapViewHost::install(TARNGLMapViewHost* host)
{
    g_host.store(host);
}

TARNGLMapViewHost* TARNGLMapViewHost::shared()
{
    return g_host.load();
}

TARNGLMapView::TARNGLMapView(TARNGLMapViewDelegate* delegate, TARNGLMapViewDataSource* dataSource)
    : m_delegate(delegate)
    , m_dataSource(dataSource)
{
    g_currentView.store(this);
    TARNRendererServicesProvider::installShared();
    setupNotifications();
    startRendering();
}

TARNGLMapView::~TARNGLMapView()
{
    TARNGLMapView* self = this;
    g_currentView.compare_exchange_strong(self, nullptr);
}

TARNGLMapView* TARNGLMapView::current()
{
    return g_currentView.load();
}

// MARK: - Set-up, lifecycle

void TARNGLMapView::initializeGL(QOpenGLContext* context)
{
    Q_UNUSED(context);
    setupGL();
}

void TARNGLMapView::setupGL()
{
    m_markerBuffers.create();
    m_labelRenderer = std::make_unique<TARNGLLabelRenderer>();
    m_annotationShader = std::make_unique<TARNAnnotationShader>();
    m_annotationShader->loadShader();
    m_lineRenderer = std::make_unique<TARNGLLineRenderer>();
    m_lineRenderer->setupGL();
    m_dayNightMapOverlay = std::make_unique<TARNDayNightMapOverlay>();

    TARNTextureManager& textures = TARNTextureManager::sharedInstance();
    textures.setGLTexture(QImage(sv::ApplicationPaths::bundleFile(QStringLiteral("dash.png"))), kLineTexture);

    // Phones draw the smaller markers.
    TARNAtlasManager& atlases = TARNAtlasManager::sharedInstance();
    const sv::Window* window = sv::Window::keyWindow();
    const auto idiom
        = window ? window->traitCollection().idiom : sv::Window::forcedIdiom().value_or(sv::UserInterfaceIdiom::Pad);
    atlases.setUsesTabletAtlas(idiom == sv::UserInterfaceIdiom::Pad);
    atlases.loadAtlases(m_devicePixelRatio);
    m_labelRenderer->setupGL();

    m_atlasTextureName
        = textures.glTextureWithName(QString::fromLatin1(TARNAtlasManager::kMarkerTextureAtlasName)).name;
    m_uploadedIndexCapacity = 0;
    m_glReady = true;
}

void TARNGLMapView::setupNotifications()
{
    sv::NotificationCenter& center = sv::NotificationCenter::defaultCenter();
    sv::DispatchQueue* main = &sv::DispatchQueue::main();
    // The observers die with the view, so the blocks never outlive it.
    m_quadTreeUpdateNotifier
        = center.addObserverForName(QString::fromLatin1(TARNQuadTreeManager::kDidUpdateNotification), nullptr, main,
            [this](const sv::Notification&) {
                const TARNAnnotationPtr selected = selectedAnnotation();
                if (selected && hiddenByFilters(*selected))
                    selectAnnotation(nullptr);
            });
    m_liveDataUpdateNotifier
        = center.addObserverForName(QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr,
            main, [this](const sv::Notification& note) {
                // A pending selection waits for the traffic the map shows now: data of a mode
                // that has ended since it was applied (live traffic just before a replay
                // started) would take it, and miss, in the replay's place.
                const auto applied = TARNPlaneDataManager::LiveDataUpdatedPayload::fromUserInfo(note.userInfo);
                const bool current = !applied.epoch || applied.epoch == planeData().trafficEpoch();
                if (planeData().hasReceivedFullPoll() && current)
                    attemptToSelectAnnotationOfInterest(!planeData().playbackActive());
            });
    const auto redraw = [this](const sv::Notification&) {
        m_needsRedraw = true;
        m_needsDataReload = true;
    };
    m_redrawNotifier = center.addObserverForName(
        QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification), nullptr, main, redraw);
    m_flightPathUpdateNotifier = center.addObserverForName(
        QString::fromLatin1(TARNPlaneDataManager::kFlightPathUpdatedNotification), nullptr, main, redraw);
}

void TARNGLMapView::startRendering()
{
    m_displayLinkRunning = true;
    m_renderingPaused = false;
}

void TARNGLMapView::stopRendering()
{
    m_renderingPaused = true;
    m_displayLinkRunning = false;
    if (auto* context = QOpenGLContext::currentContext())
        context->functions()->glFinish();
}

void TARNGLMapView::releaseGL()
{
    teardown();
}

void TARNGLMapView::teardown()
{
    m_displayLinkRunning = false;
    m_annotationShader.reset();
    if (m_labelRenderer)
        m_labelRenderer->teardown();
    m_labelRenderer.reset();
    if (m_lineRenderer)
        m_lineRenderer->teardown();
    m_lineRenderer.reset();
    m_dayNightMapOverlay.reset();
    if (QOpenGLContext::currentContext()) {
        m_markerBuffers.destroy();
        TARNTextureManager::sharedInstance().removeAllTextures();
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
    m_liveDataUpdateNotifier.reset();
    m_quadTreeUpdateNotifier.reset();
    m_flightPathUpdateNotifier.reset();
    m_redrawNotifier.reset();
    m_glReady = false;
}

void TARNGLMapView::mapDidMove()
{
    m_mapIsPanning = false;
    m_needsDataReload = true;
    m_needsRedraw = true;
    if (!planeData().playbackActive())
        planeData().performDeltaPollFollowingMapBoundsChangeIfNecessary();
}

// MARK: - The frame

sv::MapRect TARNGLMapView::visibleMapRect() const
{
    return m_dataSource ? m_dataSource->visibleMapRect() : sv::MapRect {};
}

sv::MapRect TARNGLMapView::paddedVisibleMapRect(double meters) const
{
    return m_dataSource ? m_dataSource->visibleMapRectWithMetersPadding(meters) : sv::MapRect {};
}

bool TARNGLMapView::frameTick(double timestamp)
{
    Q_UNUSED(timestamp);
    return render();
}

bool TARNGLMapView::render()
{
    if (!applicationIsActive() || !m_displayLinkRunning)
        return false;
    planeData().updateTimer();
    if (m_renderingPaused)
        return false;

    const sv::MapRect visible = visibleMapRect();
    // The last frame's markers are worked on in place unless they are fetched again.
    std::vector<TARNAnnotationPtr>* annotations = &m_visibleAnnotations;
    if (m_needsDataReload) {
        m_mapIsBelowEstimationThreshold = !planeData().playbackActive() && settings().movePlanes()
            && m_visibleAnnotations.size() < kEstimationThreshold;
        annotations = &m_workingAnnotations;
        if (m_mapIsBelowEstimationThreshold) {
            m_workingAnnotations
                = quadTree().fetchObjectsWithLatLngBounds(paddedVisibleMapRect(kEstimationPaddingMeters));
        } else {
            m_workingAnnotations = quadTree().fetchObjectsWithLatLngBounds(visible);
            updateAnnotations(m_workingAnnotations, false, visible);
        }
        m_needsDataReload = false;
        m_needsRedraw = true;
    }
    if (planeData().playbackActive()) {
        updateAnnotations(*annotations, false, visible);
        if (TARNGLMapViewHost* h = host())
            h->playbackUpdateUI();
        m_needsRedraw = true;
    } else if (m_mapIsBelowEstimationThreshold) {
        updateAnnotations(*annotations, true, visible);
    }

    if (!m_needsRedraw && visible == m_previouslyVisibleMapRect && dayNightLineMoved())
        m_needsRedraw = true;
    // Dead reckoning moves markers by a fraction of a point per frame at most zoom levels:
    // a frame is drawn once one of them has visibly moved or turned, not on every tick.
    if (!m_needsRedraw && visible == m_previouslyVisibleMapRect
        && (!m_mapIsBelowEstimationThreshold || !markersMovedSinceLastFrame(*annotations, visible))) {
        ++m_skippedFrames;
        return false;
    }
    // A selected marker outside the fetched area is still drawn, last and on top.
    if (const TARNAnnotationPtr selected = selectedAnnotation(); selected && !contains(*annotations, selected.get()))
        annotations->push_back(selected);
    if (annotations == &m_workingAnnotations) {
        // Aircraft that this reload no longer draws give their cached quads and glyphs back.
        ++m_dataReloads;
        for (const TARNAnnotationPtr& marker : m_workingAnnotations)
            marker->setDrawnInReload(m_dataReloads);
        for (const TARNAnnotationPtr& marker : m_visibleAnnotations) {
            if (marker->isPlane() && marker->drawnInReload() != m_dataReloads)
                marker->releaseDrawState();
        }
        m_visibleAnnotations.swap(m_workingAnnotations);
        m_workingAnnotations.clear();
    }
    ++m_drawnFrames;
    m_needsRedraw = false;
    m_previouslyVisibleMapRect = visible;
    m_previousMapHeading = m_dataSource ? m_dataSource->mapRotation() : 0;
    return true;
}

bool TARNGLMapView::markersMovedSinceLastFrame(
    const std::vector<TARNAnnotationPtr>& annotations, const sv::MapRect& visible) const
{
    if (annotations.empty())
        return false;
    if (m_bounds.isEmpty() || sv::mapRectIsEmpty(visible))
        return true;
    const sv::MapPoint ratio { m_bounds.width() / visible.width(), m_bounds.height() / visible.height() };
    // Half a pixel of the screen, in points.
    const double least = kVisibleMovementPixels / (m_devicePixelRatio > 0 ? m_devicePixelRatio : 1.0);
    const QRectF view(QPointF(0, 0), m_bounds);
    const bool turning = !planeData().playbackActive();
    const double deviceTime = planeData().currentDeviceTime();
    bool moved = false;
    quadTree().performWithMarkers([&] {
        for (const TARNAnnotationPtr& marker : annotations) {
            if (!marker->isPlane() || (m_inFocusMode && !marker->selected()))
                continue;
            const QPointF now = marker->selected() ? nativeScreenPointForMapPoint(marker->mapPoint())
                                                   : screenPointForMapPoint(marker->mapPoint(), visible, ratio);
            const QPointF drawn = marker->screenPoint();
            // The marker's farthest reach from its point: a marker off the screen, when last
            // drawn and now, shows nothing of its moves (the padded fetch holds many such).
            const double reach = std::hypot(marker->size().width(), marker->size().height());
            const QRectF seen = view.adjusted(-reach, -reach, reach, reach);
            if (!seen.contains(now) && !seen.contains(drawn))
                continue;
            // A marker that was not in the last frame still has to appear.
            if (marker->lastRenderedTS() < m_lastFrameRenderTS
                || std::hypot(now.x() - drawn.x(), now.y() - drawn.y()) >= least) {
                moved = true;
                return;
            }
            // A turn shows once the marker's tips have swung by half a pixel.
            if (turning && std::floor(marker->rotationChange()) != 0) {
                const double progress = std::clamp((deviceTime - marker->lastUpdatedTS()) / kTurnDuration, 0.0, 1.0);
                const double swing
                    = std::abs(marker->animatedRotationWithProgress(progress) - marker->animatedRotation());
                if (swing * kRadiansPerDegree * reach / 2 >= least) {
                    moved = true;
                    return;
                }
            }
        }
    });
    return moved;
}

bool TARNGLMapView::dayNightLineMoved()
{
    if (!m_dayNightMapOverlay || !settings().showNightDayOverlay() || m_dayNightShownTS == 0 || m_bounds.isEmpty())
        return false;
    const double shownTS = planeData().shownTS();
    const sv::MapRect visible = visibleMapRect();
    const double mapPointsPerPoint = visible.width() / m_bounds.width();
    if (std::abs(shownTS - m_dayNightShownTS) < TARNDayNightMapOverlay::secondsForTerminatorToMove(mapPointsPerPoint))
        return false;
    // Zoomed in, the line is mostly far off the view, which lies wholly in day or in night: a
    // drift that keeps it off the view changes nothing on screen.
    if (m_dayNightMapOverlay->lineInView() || TARNDayNightMapOverlay::lineCrossesView(shownTS, visible, m_bounds))
        return true;
    m_dayNightShownTS = shownTS;
    return false;
}

void TARNGLMapView::updateAnnotations(
    std::vector<TARNAnnotationPtr>& annotations, bool estimation, const sv::MapRect& visibleRect)
{
    unsigned count = 0;
    const TARNLiveTrafficContext& context = planeData().context();
    // A map that shows the 180th meridian has a visible rect running past the world's edge, where
    // the aircraft beyond the meridian are drawn (their map points lie at the other end of the
    // world): they are in view too. Worked out once a frame, not for every aircraft.
    const bool spansMeridian = sv::mapRectSpans180thMeridian(visibleRect);
    const sv::MapRect beyondMeridian = spansMeridian ? sv::mapRectRemainder(visibleRect) : visibleRect;
    quadTree().performWithMarkers([&] {
        for (const TARNAnnotationPtr& marker : annotations) {
            if (!marker->isPlane())
                continue;
            if (estimation) {
                static_cast<TARNPlane&>(*marker).updatePosition(context);
                const sv::MapPoint point = marker->mapPoint();
                if (sv::mapRectContainsPoint(visibleRect, point)
                    || (spansMeridian && sv::mapRectContainsPoint(beyondMeridian, point)))
                    ++count;
            } else {
                ++count;
            }
        }
    });
    m_numVisiblePlanes = count;
    if (!m_mapIsPanning) {
        if (TARNGLMapViewHost* h = host())
            h->setCountWithMax(count, quadTree().totalPlanes());
    }
}

std::array<float, 16> TARNGLMapView::projection() const
{
    const float minX = 0;
    const float minY = 0;
    const float maxX = float(m_bounds.width());
    const float maxY = float(m_bounds.height());
    return { 2 / (maxX - minX), 0, 0, 0, 0, 2 / (minY - maxY), 0, 0, 0, 0, -2, 0, -(minX + maxX) / (maxX - minX),
        -(maxY + minY) / (minY - maxY), -1, 1 };
}

void TARNGLMapView::paintGL(const sv::MapFrameContext& frame)
{
    drawInRect(frame.viewportSize, frame.devicePixelRatio);
}

void TARNGLMapView::drawInRect(QSizeF viewSize, double devicePixelRatio)
{
    if (!m_glReady || viewSize.isEmpty())
        return;
    m_bounds = viewSize;
    m_devicePixelRatio = devicePixelRatio;
    const double renderTS = planeData().currentDeviceTime();
    const TARNAnnotationPtr selected = selectedAnnotation();

    unsigned markerCount = 0;
    unsigned labelCount = 0;
    if (!m_visibleAnnotations.empty()) {
        if (m_inFocusMode && selected)
            m_focusAnnotations.assign(1, selected);
        const std::vector<TARNAnnotationPtr>& drawn
            = m_inFocusMode && selected ? m_focusAnnotations : m_visibleAnnotations;
        const bool labels = !m_inFocusMode && settings().showPlaneLabels() && m_numVisiblePlanes < kEstimationThreshold;
        // One visit to the marker collection for the markers and their labels.
        quadTree().performWithMarkers([&] {
            fillMarkerQuads(drawn, renderTS);
            if (labels)
                labelCount
                    = m_labelRenderer->generateLabelsForAnnotations(m_visibleAnnotations, m_bounds, m_devicePixelRatio);
        });
        markerCount = uploadMarkerQuads();
    }
    qCDebug(lcMapRendererFrames, "frame with %zu markers", markerCount ? m_markerQuads.size() : size_t(0));

    const std::array<float, 16> matrix = projection();
    auto* f = QOpenGLContext::currentContext()->functions();
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f->glActiveTexture(GL_TEXTURE0);

    if (settings().showNightDayOverlay() && m_dataSource) {
        m_dayNightMapOverlay->setCurrentTS(planeData().shownTS());
        m_dayNightShownTS = m_dayNightMapOverlay->currentTS();
        const unsigned shade = m_dayNightMapOverlay->calculateWithViewportRect(visibleMapRect(), m_bounds);
        m_dayNightMapOverlay->draw(matrix.data(), shade);
    }

    if (markerCount != 0) {
        if (selected && selected->isPlane() && settings().showFlightPaths()) {
            m_lineRenderer->shader()->use(matrix.data());
            f->glBindTexture(GL_TEXTURE_2D, TARNTextureManager::sharedInstance().glTextureWithName(kLineTexture).name);
            renderFlightPath();
            f->glUseProgram(0);
        }
        if (labelCount != 0) {
            f->glBindTexture(GL_TEXTURE_2D,
                TARNTextureManager::sharedInstance().glTextureWithName(m_labelRenderer->activeTextureName()).name);
            m_labelRenderer->draw(matrix.data(), labelCount);
        }
        // The passes before it bind their own textures: the atlas is bound on every frame.
        f->glBindTexture(GL_TEXTURE_2D, m_atlasTextureName);
        m_annotationShader->use(matrix.data());
        m_markerBuffers.draw(markerCount);
        f->glUseProgram(0);
    }
    m_lastFrameRenderTS = renderTS;
}

// MARK: - Marker buffer and placement

QPointF TARNGLMapView::screenPointForMapPoint(
    const sv::MapPoint& point, const sv::MapRect& rect, const sv::MapPoint& ratio) const
{
    double dx = point.x - rect.origin.x;
    if (point.x < rect.origin.x && sv::mapRectSpans180thMeridian(rect))
        dx = point.x + (sv::kMapWorldWidth - rect.origin.x);
    return { ratio.x * dx, m_bounds.height() - (point.y - rect.origin.y) * ratio.y };
}

QPointF TARNGLMapView::nativeScreenPointForMapPoint(const sv::MapPoint& point) const
{
    if (!m_dataSource)
        return { 0, m_bounds.height() };
    const QPointF p = m_dataSource->pointForGLMapViewWithCoordinate(*this, sv::coordinateForMapPoint(point));
    return { p.x(), m_bounds.height() - p.y() };
}

unsigned TARNGLMapView::generateVBOWithAnnotations(const std::vector<TARNAnnotationPtr>& annotations, double renderTS)
{
    if (annotations.empty())
        return 0;
    quadTree().performWithMarkers([&] { fillMarkerQuads(annotations, renderTS); });
    return uploadMarkerQuads();
}

void TARNGLMapView::fillMarkerQuads(const std::vector<TARNAnnotationPtr>& annotations, double renderTS)
{
    const bool showAirports = airportsShown();
    const sv::MapRect visible = visibleMapRect();
    const sv::MapPoint ratio { m_bounds.width() / visible.width(), m_bounds.height() / visible.height() };
    const QRectF viewport(QPointF(0, 0), m_bounds);
    const bool turning = m_mapIsBelowEstimationThreshold && !planeData().playbackActive();
    const double deviceTime = planeData().currentDeviceTime();
    const TARNLiveTrafficContext& context = planeData().context();
    TARNGLMapViewHost* const h = host();
    const bool following = h && h->hasMapViewController() && !m_inFocusMode && m_inFollowMode;

    m_markerQuads.clear();
    m_markerQuads.reserve(annotations.size());
    for (const TARNAnnotationPtr& marker : annotations) {
        if (!marker->isPlane() && !(showAirports && static_cast<const TARNAirport&>(*marker).visible()))
            continue;
        // A marker that was not in the last frame starts at its heading, without a turn.
        if (marker->lastRenderedTS() < m_lastFrameRenderTS) {
            marker->setRotationChange(0);
            marker->setAnimatedRotation(marker->rotation());
            if (marker->isPlane())
                static_cast<TARNPlane&>(*marker).updatePosition(context);
        }
        marker->setShouldUseAnimatedRotation(false);
        if (turning && std::floor(marker->rotationChange()) != 0) {
            const double progress = std::clamp((deviceTime - marker->lastUpdatedTS()) / kTurnDuration, 0.0, 1.0);
            marker->setAnimatedRotation(marker->animatedRotationWithProgress(progress));
        }
        if (m_inFocusMode && !marker->selected())
            continue;
        // Only the selected marker goes through the map's own projection.
        marker->setScreenPoint(marker->selected() ? nativeScreenPointForMapPoint(marker->mapPoint())
                                                  : screenPointForMapPoint(marker->mapPoint(), visible, ratio));
        m_markerQuads.push_back(marker->quadWithViewportRect(viewport));
        if (following && marker->selected())
            h->setCenterCoordinate(sv::coordinateForMapPoint(marker->mapPoint()), false);
        marker->setLastRenderedTS(renderTS);
    }
    // An airport cannot stay selected once airports are hidden.
    const TARNAnnotationPtr selected = selectedAnnotation();
    m_deselectHiddenAirport = !showAirports && selected && !selected->isPlane();
}

unsigned TARNGLMapView::uploadMarkerQuads()
{
    if (m_deselectHiddenAirport) {
        m_deselectHiddenAirport = false;
        selectAnnotation(nullptr);
    }
    const size_t drawn = m_markerQuads.size();
    if (drawn == 0)
        return 0;
    m_markerBuffers.uploadVertices(m_markerQuads.data(), drawn * sizeof(GLQuad));
    // The strip's indices depend only on the quad count, and a shorter strip is a prefix of
    // a longer one: the buffer is refilled only when the set grows.
    const size_t indexCount = drawn == 1 ? 4 : 6 * drawn - 2;
    if (drawn > m_uploadedIndexCapacity) {
        fillQuadStripIndices(m_markerIndices, drawn);
        m_markerBuffers.uploadIndices(m_markerIndices.data(), m_markerIndices.size());
        m_uploadedIndexCapacity = drawn;
    }
    constexpr size_t stride = sizeof(GLQuadVertex);
    TARNStreamBuffers::setAttribute(m_annotationShader->position(), 2, stride, offsetof(GLQuadVertex, geometryVertex));
    TARNStreamBuffers::setAttribute(m_annotationShader->texCoord(), 2, stride, offsetof(GLQuadVertex, textureVertex));
    m_markerBuffers.release();
    return unsigned(indexCount);
}

void TARNGLMapView::renderFlightPath()
{
    const TARNAnnotationPtr selected = selectedAnnotation();
    if (!selected || !selected->isPlane())
        return;
    auto& plane = static_cast<TARNPlane&>(*selected);
    m_lineRenderer->reset();
    const double height = m_bounds.height();
    // The path is judged by the instant the map shows (in a replay, the replayed moment).
    const double shownTS = planeData().shownTS();
    QPointF aircraft;
    quadTree().performWithMarkers(
        [&] { aircraft = QPointF(plane.screenPoint().x(), height - plane.screenPoint().y()); });
    planeData().flightPathQueue().sync([&] {
        const FlightPath* path = plane.flightPath();
        if (!path || path->count() < 2)
            return;
        const auto& points = path->points;
        const auto addPoint = [this, height](const FlightPathPoint& point, int type, const FlightPathColor& c) {
            const QPointF p = nativeScreenPointForMapPoint(point.mapPoint);
            m_lineRenderer->addPoint(
                QVector2D(float(p.x()), float(height - p.y())), type, QVector4D(c.red, c.green, c.blue, c.alpha));
        };
        for (size_t i = 0; i + 1 < points.size(); ++i)
            addPoint(points[i], int(points[i].type), points[i].color);
        // The line reaches the aircraft, in playback too, dashed when the newest report is
        // over a minute old.
        const FlightPathPoint& last = points.back();
        const qint64 age = std::abs(qint64(shownTS) - qint64(last.timestamp));
        const int type = age > kStalePathSeconds ? 1 : 0;
        addPoint(last, type, last.color);
        m_lineRenderer->addPoint(QVector2D(float(aircraft.x()), float(aircraft.y())), type,
            QVector4D(last.color.red, last.color.green, last.color.blue, last.color.alpha));
    });
    m_lineRenderer->recalculateWithViewport(QRectF(QPointF(0, 0), m_bounds));
    m_lineRenderer->render();
}

bool TARNGLMapView::airportsShown() const
{
    const float zoom = m_dataSource ? m_dataSource->zoomLevel() : 0;
    return zoom >= kAirportZoomLevel && settings().showAirports();
}

// MARK: - Selection, hit-testing and modes

bool TARNGLMapView::handleTap(const QPointF& point)
{
    return handleTapGesture(point);
}

bool TARNGLMapView::handleTapGesture(const QPointF& viewPoint)
{
    const QPointF p(viewPoint.x(), m_bounds.height() - viewPoint.y());
    if (const TARNAnnotationPtr hit = fetchAnnotationAtPoint(p)) {
        selectAnnotation(hit);
        return true;
    }
    if (m_delegate)
        m_delegate->glMapViewDidTapMap(*this);
    return false;
}

TARNAnnotationPtr TARNGLMapView::fetchAnnotationAtPoint(const QPointF& point)
{
    const std::vector<TARNAnnotationPtr> markers
        = quadTree().fetchObjectsWithLatLngBounds(paddedVisibleMapRect(kHitTestPaddingMeters));
    if (m_inFocusMode || markers.empty())
        return nullptr;
    const bool showAirports = airportsShown();
    TARNAnnotationPtr hit;
    quadTree().performWithMarkers([&] {
        // Top-most first: the reverse of the drawing order.
        for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
            if (!(*it)->isPlane() && !showAirports)
                continue;
            // A marker the last frame did not draw keeps the box of an older frame: it is not
            // under the pointer, whatever that box says.
            if ((*it)->lastRenderedTS() < m_lastFrameRenderTS)
                continue;
            if ((*it)->boundingBox().adjusted(-kHitSlop, -kHitSlop, kHitSlop, kHitSlop).contains(point)) {
                hit = *it;
                return;
            }
        }
    });
    return hit;
}

void TARNGLMapView::selectAnnotation(const TARNAnnotationPtr& annotation)
{
    const TARNAnnotationPtr previous = selectedAnnotation();
    if (annotation && annotation == previous)
        return;
    // An aircraft the filters keep off the map is never selected: its detail would stand for
    // nothing on the map, and the next update would take it away without a word.
    if (annotation && hiddenByFilters(*annotation)) {
        qCDebug(lcMapRenderer) << "Not selecting an aircraft the active filters hide";
        return;
    }
    if (previous) {
        if (m_annotationSelectionActivity) {
            m_annotationSelectionActivity->invalidate();
            m_annotationSelectionActivity.reset();
        }
        quadTree().performWithMarkers([&] { previous->didDeselectAnnotation(planeData().context()); });
    }
    m_selectedAnnotation = annotation;
    setInFollowMode(false);
    setInFocusMode(false);
    if (m_delegate)
        m_delegate->glMapViewDidSelectAnnotation(*this, annotation);
}

void TARNGLMapView::attemptToSelectAnnotationOfInterest(bool explain)
{
    TARNPlaneDataManager& data = planeData();
    // The one request pending: the data manager keeps the one asked for last.
    const std::optional<TARNPlaneDataManager::SelectionRequest> request = data.pendingSelection();
    if (!request)
        return;
    QString identifier;
    QString flightNumber;
    TARNAnnotationPtr marker;
    if (const auto* aircraft = std::get_if<TARNAircraftToSelect>(&*request)) {
        marker = quadTree().fetchPlaneAnnotationWithIdentity(*aircraft);
        // A miss is told by what the flight is called, or else by the aircraft's address.
        flightNumber = aircraft->designator.isEmpty() ? QString() : aircraft->designator;
        identifier = aircraft->adshex.isEmpty() ? QString() : aircraft->adshex;
    } else {
        const auto& texts = std::get<TARNPlaneDataManager::TextsToSelect>(*request);
        identifier = texts.identifier;
        flightNumber = texts.flightNumber;
        marker = !identifier.isNull() ? quadTree().fetchAnnotationWithIdentifier(identifier)
                                      : quadTree().fetchPlaneAnnotationWithFltNo(flightNumber);
    }
    const bool pan = data.shouldPanToAnnotationOfInterest();
    // The pending selection is consumed by this attempt, found or not.
    data.clearPendingSelection();
    // An aircraft the filters hide is not selected. Whoever asked for it is told that the
    // filters hide it: every request outside playback, and in playback those that ask for the
    // aircraft to be shown (a history screen's flight, "Skip" over a gap). The restore after a
    // change of map provider asks for neither: the user asked for nothing, nothing is said.
    if (marker && hiddenByFilters(*marker)) {
        if (!explain && !pan)
            return;
        sv::DispatchQueue::main().async(
            [this, identifier, flightNumber] { showHiddenByFiltersAlert(flightNumber, identifier); });
        return;
    }
    if (marker) {
        if (TARNGLMapViewHost* h = host())
            h->selectAnnotationZoomLevelMakeVisible(marker, pan ? 8.0 : 0.0, pan);
        m_needsRedraw = true;
        return;
    }
    if (!explain)
        return;
    sv::DispatchQueue::main().async([this, identifier, flightNumber] {
        if (!flightNumber.isNull())
            showNotTrackedAlert(kFlightNotFoundAlertTag, flightNumber);
        else if (!identifier.isNull())
            showNotTrackedAlert(kMarkerNotFoundAlertTag, identifier);
    });
}

void TARNGLMapView::showNotTrackedAlert(int tag, const QString& userInfo)
{
    if (!m_notTrackedAlerts) {
        m_notTrackedAlerts = std::make_unique<sv::AlertQueue>(
            sv::AlertQueue::Gathering::OneAtATime,
            [this](const QList<sv::AlertQueue::Item>& items) {
                const QVariantList content = items.constFirst().content.toList();
                return makeNotTrackedAlert(content.value(0).toInt(), content.value(1).toString());
            },
            [this](sv::AlertController* alert) {
                if (TARNGLMapViewHost* h = host())
                    h->presentAlert(std::unique_ptr<sv::AlertController>(alert));
                else
                    alert->deleteLater();
            });
    }
    // Links handed over in a row are answered one after another, each naming what it was about;
    // the same one twice is answered once.
    m_notTrackedAlerts->offer({ QString::number(tag) + QLatin1Char(':') + userInfo, QVariantList { tag, userInfo } });
}

bool TARNGLMapView::hiddenByFilters(const TARNAnnotation& marker)
{
    bool hidden = false;
    quadTree().performWithMarkers([&] { hidden = quadTree().hiddenByFilters(marker); });
    return hidden;
}

void TARNGLMapView::explainHiddenByFilters(const TARNAnnotation& marker)
{
    QString flightNumber;
    QString identifier;
    quadTree().performWithMarkers([&] {
        identifier = marker.uniqueID();
        if (marker.isPlane())
            flightNumber = static_cast<const TARNPlane&>(marker).fltno();
    });
    showHiddenByFiltersAlert(flightNumber, identifier);
}

void TARNGLMapView::showHiddenByFiltersAlert(const QString& flightNumber, const QString& identifier)
{
    if (!flightNumber.isEmpty())
        showNotTrackedAlert(kFlightHiddenAlertTag, flightNumber);
    else if (!identifier.isEmpty())
        showNotTrackedAlert(kMarkerHiddenAlertTag, identifier);
}

sv::AlertController* TARNGLMapView::makeNotTrackedAlert(int tag, const QString& userInfo)
{
    const bool flight = tag == kFlightNotFoundAlertTag || tag == kFlightHiddenAlertTag;
    const bool hidden = tag == kFlightHiddenAlertTag || tag == kMarkerHiddenAlertTag;
    QString message;
    if (hidden)
        message = flight ? sv::localizedString("Flight %@ is tracked but hidden by your active filters.")
                         : sv::localizedString("%@ is tracked but hidden by your active filters.");
    else
        message = flight ? sv::localizedString("Flight %@ is out of range or not currently tracked.")
                         : sv::localizedString("%@ is out of range or not currently tracked.");
    // The buttons keep their indexes of the alert's answers: a flight's 1 "Create Alert",
    // 2 "Playback", 3 "FAQ"; an aircraft's 1 "Flight History", 2 "FAQ".
    const auto answer = [this, tag, userInfo](int index) {
        return [this, tag, userInfo, index] { alertViewClickedButtonAtIndex(tag, userInfo, index); };
    };
    TARNNotTrackedAnswer alert { .title = sv::localizedString(hidden ? "Hidden by filters" : "Not currently tracked"),
        .message = sv::stringWithFormat(message, { userInfo }),
        .style = sv::AlertController::Style::Alert,
        .objectName = hidden ? QStringLiteral("hiddenByFiltersAlert") : QStringLiteral("notTrackedAlert"),
        .continueAction = answer(0) };
    if (flight) {
        alert.createAlert = answer(1);
        alert.playback = answer(2);
    } else {
        alert.flightHistory = answer(1);
    }
    // The page about flights that are not tracked does not speak of hidden ones.
    if (!hidden)
        alert.faq = answer(flight ? 3 : 2);
    return alert.make();
}

void TARNGLMapView::alertViewClickedButtonAtIndex(int tag, const QString& userInfo, int index)
{
    TARNGLMapViewHost* h = host();
    if (!h)
        return;
    if (tag == kFlightNotFoundAlertTag || tag == kFlightHiddenAlertTag) {
        if (index == 1)
            h->createOneShotAlert(userInfo);
        else if (index == 2)
            h->showPreviousFlightsForFlightNo(userInfo);
        else if (index == 3)
            h->showURLFromAPNS(notTrackedFAQURL(TARNNotTrackedSubject::flight, userInfo));
    } else if (tag == kMarkerNotFoundAlertTag || tag == kMarkerHiddenAlertTag) {
        if (index == 1)
            h->showPlaneHistoryForADSHEX(userInfo);
        else if (index == 2)
            h->showURLFromAPNS(notTrackedFAQURL(TARNNotTrackedSubject::aircraft, userInfo));
    }
}

void TARNGLMapView::setInFollowMode(bool follow)
{
    if (follow == m_inFollowMode)
        return;
    m_inFollowMode = follow;
    sv::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kFollowModeToggledNotification));
}

void TARNGLMapView::setInFocusMode(bool focus)
{
    if (focus == m_inFocusMode)
        return;
    const TARNAnnotationPtr selected = selectedAnnotation();
    if (focus) {
        // Only an aircraft with a flight path can be focused on.
        bool hasPath = false;
        if (selected && selected->isPlane()) {
            auto& plane = static_cast<TARNPlane&>(*selected);
            planeData().flightPathQueue().sync(
                [&] { hasPath = plane.flightPath() && plane.flightPath()->count() >= 1; });
        }
        if (!hasPath)
            return;
    }
    m_inFocusMode = focus;
    m_needsDataReload = true;
    m_needsRedraw = true;
    TARNGLMapViewHost* h = host();
    if (h) {
        h->setMapLabelMessage(focus ? sv::localizedString("In focus mode. Tap screen to dismiss.") : QString());
        h->setMapLabelHideCount(focus);
    }
    if (!m_delegate)
        return;
    if (focus)
        m_delegate->glMapViewZoomToShowFlightPathForAnnotation(
            *this, selected, h ? h->detailPaneEdgeInsets() : QMarginsF());
    else
        m_delegate->glMapViewRestorePreviousMapBounds(*this);
}

// MARK: - Hand-off

void TARNGLMapView::updateHandoffUserActivity(TARNUserActivity& activity) const
{
    const TARNAnnotationPtr selected = selectedAnnotation();
    if (!selected)
        return;
    const QByteArray website = sv::ServiceConfiguration::shared().websiteURL().toUtf8();
    if (selected->isPlane()) {
        auto& plane = static_cast<TARNPlane&>(*selected);
        QString callsign;
        QString flightNumber;
        QString route;
        quadTree().performWithMarkers([&] {
            callsign = plane.callsign();
            flightNumber = plane.fltno();
            route = plane.route();
        });
        // An aircraft without a call sign has no page of its own: the site's root stands in.
        activity.webpageURL = callsign.isEmpty() ? QUrl::fromEncoded(website + "/")
                                                 : QUrl::fromEncoded(website + "/flight/" + encoded(callsign));
        activity.keywords.clear();
        if (!callsign.isEmpty())
            activity.keywords.insert(callsign);
        if (!flightNumber.isEmpty())
            activity.keywords.insert(flightNumber);
        activity.eligibleForSearch = false;
        activity.eligibleForHandoff = true;
        activity.contentType = QStringLiteral("public.text");
        const QString title = sv::stringWithFormat(sv::localizedString("Live Flight - %@"), { callsign });
        activity.attributeTitle = title;
        activity.contentURL = activity.webpageURL;
        QString description = sv::stringWithFormat(
            sv::localizedString("%@ is currently in the air"), { !flightNumber.isNull() ? flightNumber : callsign });
        if (!route.isNull())
            description = QStringLiteral("%1\n%2").arg(
                description, AirportManager::sharedManager().formatRouteString(route, false));
        activity.contentDescription = description;
        activity.title = title;
        if (!flightNumber.isNull())
            activity.userInfo.insert(QStringLiteral("flight"), flightNumber);
        return;
    }
    auto& airport = static_cast<TARNAirport&>(*selected);
    activity.title = airport.name();
    activity.webpageURL = airport.icao().isEmpty() ? QUrl::fromEncoded(website + "/")
                                                   : QUrl::fromEncoded(website + "/airport/" + encoded(airport.icao()));
    activity.userInfo.insert(QStringLiteral("airport"), airport.icao());
    activity.eligibleForHandoff = true;
}
