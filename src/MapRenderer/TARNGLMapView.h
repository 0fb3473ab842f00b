#pragma once

#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <MapRenderer/TARNStreamBuffers.h>

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapGLLayer.h>
#include <Platform/Map/MapGeometry.h>

#include <QSizeF>

#include <array>
#include <memory>
#include <vector>

class TARNAnnotationShader;
class TARNDayNightMapOverlay;
class TARNGLLabelRenderer;
class TARNGLLineRenderer;

namespace sv {
class AlertController;
class AlertQueue;
} // namespace sv

// The live display: the top GL layer of the map view. On every display-link tick it ticks the
// live-traffic manager, decides whether the markers must be fetched again or the picture
// redrawn, and draws the selected aircraft's flight path, the labels and the aircraft and
// airport markers into the map's frame. It also hit-tests taps, keeps the selection, the
// follow and focus modes, and fills the hand-off activity. Main thread only.
class TARNGLMapView : public sv::MapGLLayer {
public:
    static constexpr double kEstimationPaddingMeters = 32186.88;
    static constexpr double kHitTestPaddingMeters = 16093.44;
    // Dead reckoning and labels are for small sets only.
    static constexpr size_t kEstimationThreshold = 201;
    static constexpr float kAirportZoomLevel = 6.0f;
    // Posted (no object) whenever follow mode changes.
    static constexpr const char* kFollowModeToggledNotification = "com.tarnwick.skyvane.glMap.followModeToggled";

    TARNGLMapView(TARNGLMapViewDelegate* delegate, TARNGLMapViewDataSource* dataSource);
    ~TARNGLMapView() override;
    TARNGLMapView(const TARNGLMapView&) = delete;
    TARNGLMapView& operator=(const TARNGLMapView&) = delete;

    // The one view on screen, for the live-traffic model's selection hooks; null when none.
    [[nodiscard]] static TARNGLMapView* current();

    void setDelegate(TARNGLMapViewDelegate* delegate) { m_delegate = delegate; }
    void setDataSource(TARNGLMapViewDataSource* dataSource) { m_dataSource = dataSource; }

    // sv::MapGLLayer
    void initializeGL(QOpenGLContext* context) override;
    bool frameTick(double timestamp) override;
    void paintGL(const sv::MapFrameContext& frame) override;
    bool handleTap(const QPointF& point) override;
    void releaseGL() override;

    // Rendering states: stopped (ticks do nothing), running, paused (ticks poll, draw nothing).
    void startRendering();
    void pauseRendering() { m_renderingPaused = true; }
    void stopRendering();
    [[nodiscard]] bool renderingPaused() const { return m_renderingPaused; }
    [[nodiscard]] bool isRendering() const { return m_displayLinkRunning; }
    // Drops the GL objects, the observers and the map's textures. The context is current.
    void teardown();

    // One display-link frame: true when it must be drawn.
    bool render();
    // Draws the frame into a view of that size (points) with the context current.
    void drawInRect(QSizeF viewSize, double devicePixelRatio = 1.0);

    void mapWillMove() { m_mapIsPanning = true; }
    void mapDidMove();
    void updateAnnotations(
        std::vector<TARNAnnotationPtr>& annotations, bool estimation, const sv::MapRect& visibleRect);

    void setNeedsRedraw(bool value) { m_needsRedraw = value; }
    void setNeedsDataReload(bool value) { m_needsDataReload = value; }
    [[nodiscard]] bool needsRedraw() const { return m_needsRedraw; }
    [[nodiscard]] bool needsDataReload() const { return m_needsDataReload; }
    [[nodiscard]] bool mapIsPanning() const { return m_mapIsPanning; }
    [[nodiscard]] bool mapIsBelowEstimationThreshold() const { return m_mapIsBelowEstimationThreshold; }

    // Markers of the last drawn frame, the selected one included.
    [[nodiscard]] const std::vector<TARNAnnotationPtr>& visibleAnnotations() const { return m_visibleAnnotations; }
    [[nodiscard]] unsigned numVisiblePlanes() const { return m_numVisiblePlanes; }
    [[nodiscard]] double lastFrameRenderTS() const { return m_lastFrameRenderTS; }
    [[nodiscard]] double previousMapHeading() const { return m_previousMapHeading; }
    [[nodiscard]] QSizeF bounds() const { return m_bounds; }
    void setBounds(QSizeF size) { m_bounds = size; }
    // Ticks that ended without drawing because nothing changed.
    [[nodiscard]] quint64 skippedFrameCount() const { return m_skippedFrames; }
    [[nodiscard]] quint64 drawnFrameCount() const { return m_drawnFrames; }

    // Marker buffer and placement.
    unsigned generateVBOWithAnnotations(const std::vector<TARNAnnotationPtr>& annotations, double renderTS);
    [[nodiscard]] QPointF screenPointForMapPoint(
        const sv::MapPoint& point, const sv::MapRect& rect, const sv::MapPoint& ratio) const;
    [[nodiscard]] QPointF nativeScreenPointForMapPoint(const sv::MapPoint& point) const;

    // Selection, hit-testing and modes.
    // A tap at a view point (origin top-left); true when it hit a marker.
    bool handleTapGesture(const QPointF& viewPoint);
    // y measured from the bottom of the view.
    [[nodiscard]] TARNAnnotationPtr fetchAnnotationAtPoint(const QPointF& point);
    // Selects the marker, or clears the selection with null. An aircraft the filters hide is
    // refused, leaving the selection as it was.
    void selectAnnotation(const TARNAnnotationPtr& annotation);
    [[nodiscard]] TARNAnnotationPtr selectedAnnotation() const { return m_selectedAnnotation.lock(); }
    // Whether the active filters keep the marker off the map (and out of the selection).
    [[nodiscard]] bool hiddenByFilters(const TARNAnnotation& marker);
    // Tells the user that the aircraft they asked for is tracked but hidden by the filters,
    // naming its flight number, or its identifier when it has none.
    void explainHiddenByFilters(const TARNAnnotation& marker);
    // Stores the selection only: no hooks, no delegate.
    void setSelectedAnnotation(const TARNAnnotationPtr& annotation) { m_selectedAnnotation = annotation; }
    void attemptToSelectAnnotationOfInterest(bool explain);
    void alertViewClickedButtonAtIndex(int tag, const QString& userInfo, int index);
    [[nodiscard]] bool inFollowMode() const { return m_inFollowMode; }
    void setInFollowMode(bool follow);
    [[nodiscard]] bool inFocusMode() const { return m_inFocusMode; }
    void setInFocusMode(bool focus);

    // Hand-off.
    void updateHandoffUserActivity(TARNUserActivity& activity) const;
    void updateUserActivityState(TARNUserActivity& activity) const { updateHandoffUserActivity(activity); }
    [[nodiscard]] const std::shared_ptr<TARNUserActivity>& annotationSelectionActivity() const
    {
        return m_annotationSelectionActivity;
    }
    void setAnnotationSelectionActivity(std::shared_ptr<TARNUserActivity> activity)
    {
        m_annotationSelectionActivity = std::move(activity);
    }

    [[nodiscard]] TARNGLLabelRenderer* labelRenderer() const { return m_labelRenderer.get(); }
    [[nodiscard]] TARNGLLineRenderer* lineRenderer() const { return m_lineRenderer.get(); }
    [[nodiscard]] TARNDayNightMapOverlay* dayNightMapOverlay() const { return m_dayNightMapOverlay.get(); }

private:
    void setupGL();
    void setupNotifications();
    // Places the markers and copies their quads; the caller holds the marker collection.
    void fillMarkerQuads(const std::vector<TARNAnnotationPtr>& annotations, double renderTS);
    // Uploads the quads of fillMarkerQuads(); returns the index count.
    unsigned uploadMarkerQuads();
    void renderFlightPath();
    [[nodiscard]] bool markersMovedSinceLastFrame(
        const std::vector<TARNAnnotationPtr>& annotations, const sv::MapRect& visible) const;
    // Whether the day/night shade on screen has since changed: its line moved by a point or
    // more, and lies in the view then or now.
    [[nodiscard]] bool dayNightLineMoved();
    [[nodiscard]] sv::MapRect visibleMapRect() const;
    [[nodiscard]] sv::MapRect paddedVisibleMapRect(double meters) const;
    [[nodiscard]] std::array<float, 16> projection() const;
    [[nodiscard]] bool airportsShown() const;
    void showNotTrackedAlert(int tag, const QString& userInfo);
    // The one choice between the two "Hidden by filters" alerts: the flight's when there is a
    // flight number to name, else the marker's by its identifier.
    void showHiddenByFiltersAlert(const QString& flightNumber, const QString& identifier);
    [[nodiscard]] sv::AlertController* makeNotTrackedAlert(int tag, const QString& userInfo);

    TARNGLMapViewDelegate* m_delegate = nullptr;
    TARNGLMapViewDataSource* m_dataSource = nullptr;

    std::weak_ptr<TARNAnnotation> m_selectedAnnotation;
    std::vector<TARNAnnotationPtr> m_visibleAnnotations;
    std::vector<TARNAnnotationPtr> m_workingAnnotations;
    uint32_t m_dataReloads = 0;
    std::vector<TARNAnnotationPtr> m_focusAnnotations;
    unsigned m_numVisiblePlanes = 0;
    sv::MapRect m_previouslyVisibleMapRect = sv::mapRectNull();
    double m_lastFrameRenderTS = 0;
    double m_previousMapHeading = 0;
    // The instant the day/night shade on screen stands for: drawn then, or found unchanged since.
    double m_dayNightShownTS = 0;
    QSizeF m_bounds;
    double m_devicePixelRatio = 1.0;
    bool m_displayLinkRunning = false;
    bool m_renderingPaused = false;
    bool m_needsRedraw = false;
    bool m_needsDataReload = false;
    bool m_mapIsPanning = false;
    bool m_mapIsBelowEstimationThreshold = false;
    bool m_inFollowMode = false;
    bool m_inFocusMode = false;
    bool m_glReady = false;
    bool m_deselectHiddenAirport = false;
    quint64 m_skippedFrames = 0;
    quint64 m_drawnFrames = 0;

    std::unique_ptr<TARNGLLabelRenderer> m_labelRenderer;
    std::unique_ptr<TARNGLLineRenderer> m_lineRenderer;
    std::unique_ptr<TARNAnnotationShader> m_annotationShader;
    std::unique_ptr<TARNDayNightMapOverlay> m_dayNightMapOverlay;
    TARNStreamBuffers m_markerBuffers;
    std::vector<GLQuad> m_markerQuads;
    std::vector<unsigned> m_markerIndices;
    size_t m_uploadedIndexCapacity = 0;
    unsigned m_atlasTextureName = 0;

    std::shared_ptr<TARNUserActivity> m_annotationSelectionActivity;
    // The "not currently tracked" answers, one on screen at a time.
    std::unique_ptr<sv::AlertQueue> m_notTrackedAlerts;

    sv::NotificationObserver m_liveDataUpdateNotifier;
    sv::NotificationObserver m_quadTreeUpdateNotifier;
    sv::NotificationObserver m_flightPathUpdateNotifier;
    sv::NotificationObserver m_redrawNotifier;
};
