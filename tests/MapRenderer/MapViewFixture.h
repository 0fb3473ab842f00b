#pragma once

// A GL map view on an offscreen ES 2.0 framebuffer with a fixed camera, markers put into the
// shared marker collection, and a host and delegate that record what they are told.

#include "GLTestContext.h"
#include "LiveTraffic/ApplyBatch.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/UI/AlertController.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// The camera: a view of `size` points centred on (0, 0) at a zoom level.
class TestDataSource : public TARNGLMapViewDataSource {
public:
    TestDataSource(QSizeF size, double zoom)
        : m_size(size)
    {
        setZoom(zoom);
    }

    void setZoom(double zoom)
    {
        m_zoom = float(zoom);
        m_mapPointsPerPoint = sv::kMapWorldWidth / (256.0 * std::pow(2.0, zoom));
        const sv::MapPoint centre = sv::mapPointForCoordinate({ 0, 0 });
        m_rect = sv::mapRectMake(centre.x - m_size.width() / 2 * m_mapPointsPerPoint,
            centre.y - m_size.height() / 2 * m_mapPointsPerPoint, m_size.width() * m_mapPointsPerPoint,
            m_size.height() * m_mapPointsPerPoint);
    }
    // Keeps the scale, reports a different zoom level (the airport rule's threshold).
    void setReportedZoom(float zoom) { m_zoom = zoom; }
    void pan(double points) { m_rect.origin.x += points * m_mapPointsPerPoint; }

    [[nodiscard]] QPointF pointOf(const sv::Coordinate2D& coordinate) const
    {
        const sv::MapPoint p = sv::mapPointForCoordinate(coordinate);
        return { (p.x - m_rect.origin.x) / m_mapPointsPerPoint, (p.y - m_rect.origin.y) / m_mapPointsPerPoint };
    }

    double mapRotation() const override { return 0; }
    float zoomLevel() const override { return m_zoom; }
    QPointF pointForGLMapViewWithCoordinate(const TARNGLMapView&, const sv::Coordinate2D& coordinate) const override
    {
        return pointOf(coordinate);
    }
    sv::MapRect visibleMapRect() const override { return m_rect; }
    sv::MapRect visibleMapRectWithMetersPadding(double meters) const override
    {
        const double pad = meters * sv::mapPointsPerMeterAtLatitude(0);
        return sv::mapRectInset(m_rect, -pad, -pad);
    }

private:
    QSizeF m_size;
    float m_zoom = 0;
    double m_mapPointsPerPoint = 1;
    sv::MapRect m_rect;
};

class RecordingDelegate : public TARNGLMapViewDelegate {
public:
    void glMapViewDidSelectAnnotation(TARNGLMapView&, const TARNAnnotationPtr& annotation) override
    {
        selections.push_back(annotation);
    }
    void glMapViewDidTapMap(TARNGLMapView&) override { ++mapTaps; }
    void glMapViewZoomToShowFlightPathForAnnotation(
        TARNGLMapView&, const TARNAnnotationPtr&, const QMarginsF& insets) override
    {
        ++zoomsToPath;
        lastInsets = insets;
    }
    void glMapViewRestorePreviousMapBounds(TARNGLMapView&) override { ++restores; }

    std::vector<TARNAnnotationPtr> selections;
    int mapTaps = 0;
    int zoomsToPath = 0;
    int restores = 0;
    QMarginsF lastInsets;
};

class RecordingHost : public TARNGLMapViewHost {
public:
    void setCountWithMax(unsigned count, unsigned max) override
    {
        lastCount = count;
        lastMax = max;
        ++countUpdates;
    }
    void setMapLabelMessage(const QString& message) override { mapLabelMessage = message; }
    void setMapLabelHideCount(bool hide) override { hideCount = hide; }
    void playbackUpdateUI() override { ++playbackUpdates; }
    QMarginsF detailPaneEdgeInsets() const override { return { 0, 0, 320, 0 }; }
    bool hasMapViewController() const override { return true; }
    void setCenterCoordinate(const sv::Coordinate2D& coordinate, bool animated) override
    {
        centres.push_back(coordinate);
        lastCentreAnimated = animated;
    }
    void selectAnnotationZoomLevelMakeVisible(
        const TARNAnnotationPtr& annotation, double zoom, bool makeVisible) override
    {
        requestedSelection = annotation;
        requestedZoom = zoom;
        requestedMakeVisible = makeVisible;
    }
    void showPreviousFlightsForFlightNo(const QString& flightNumber) override { previousFlights = flightNumber; }
    void showPlaneHistoryForADSHEX(const QString& adshex) override { planeHistory = adshex; }
    void showURLFromAPNS(const QUrl& url) override { shownURL = url; }
    void createOneShotAlert(const QString& flightNumber) override { oneShotAlert = flightNumber; }
    void presentAlert(std::unique_ptr<sv::AlertController> alert) override { alerts.push_back(std::move(alert)); }

    unsigned lastCount = 0;
    unsigned lastMax = 0;
    int countUpdates = 0;
    QString mapLabelMessage;
    bool hideCount = false;
    int playbackUpdates = 0;
    std::vector<sv::Coordinate2D> centres;
    bool lastCentreAnimated = true;
    TARNAnnotationPtr requestedSelection;
    double requestedZoom = -1;
    bool requestedMakeVisible = false;
    QString previousFlights;
    QString planeHistory;
    QUrl shownURL;
    QString oneShotAlert;
    std::vector<std::unique_ptr<sv::AlertController>> alerts;
};

struct PlaneFields {
    QString hex = QStringLiteral("abc123");
    double latitude = 0;
    double longitude = 0;
    double heading = 0;
    double speed = 450; // knots
    const char* type = "B738";
    const char* fltno = "SV123";
    const char* callsign = "SVA123";
    const char* route = "LHR-JFK";
    const char* reg = "G-SKYV";
};

inline std::shared_ptr<TARNPlane> makePlane(const PlaneFields& fields)
{
    TARNPlaneRow row;
    row.type = fields.type;
    row.route = fields.route;
    row.reg = fields.reg;
    row.callsign = fields.callsign;
    row.squawk = "7000";
    row.fltno = fields.fltno;
    row.latitude = fields.latitude;
    row.longitude = fields.longitude;
    row.altitude = 35000;
    row.heading = fields.heading;
    row.speed = fields.speed;
    row.mtime = int64_t(sv::currentUnixTime());
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), fields.hex, "0", row);
}

inline std::shared_ptr<TARNAirport> makeAirport(double latitude, double longitude, bool visible = true)
{
    return std::make_shared<TARNAirport>(
        QVariantList { QStringLiteral("Skyvane Field"), QStringLiteral("Nowhere"), QStringLiteral("Atlantis"),
            QStringLiteral("SKV"), QStringLiteral("XSKV"), latitude, longitude, 1, 0, visible ? 1 : 0 });
}

// Puts the markers into the shared collection and waits until the index holds them.
inline void putMarkers(const std::vector<TARNAnnotationPtr>& markers)
{
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add = markers;
    applyBatch(std::move(batch));
}

class MapViewFixture {
public:
    explicit MapViewFixture(QSize size = QSize(400, 300), double zoom = 7)
        : gl(size)
        , dataSource(QSizeF(size), zoom)
    {
        sv::ApplicationPaths::setRootForTesting(root.path());
        TARNGLMapViewHost::install(&host);
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setMovePlanes(false);
        settings.setShowAirports(true);
        settings.setShowPlaneLabels(false);
        settings.setShowFlightPaths(false);
        settings.setShowNightDayOverlay(false);
        settings.setPlaneLabelContent(PlaneLabelContent::flightNumber);
        m_serverTimeDiff = TARNPlaneDataManager::sharedInstance().serverTimeDiff();
        view = std::make_unique<TARNGLMapView>(&delegate, &dataSource);
        view->setBounds(QSizeF(size));
        view->initializeGL(&gl.context());
    }

    ~MapViewFixture()
    {
        // Emptying the collection clears the selection from the main queue: let that reach this
        // view, not the next test's.
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
        QCoreApplication::processEvents();
        view->teardown();
        view.reset();
        TARNGLMapViewHost::install(nullptr);
        TARNPlaneDataManager::sharedInstance().setServerTimeDiff(m_serverTimeDiff);
    }

    // One display-link frame; draws it when the view asks to. With `serverTS` set the frame
    // is drawn at that server time instead of the wall clock's.
    bool frame()
    {
        const bool draw = view->render();
        if (serverTS)
            TARNPlaneDataManager::sharedInstance().setCachedCurrentServerTS(*serverTS);
        if (draw) {
            gl.clear();
            view->drawInRect(QSizeF(gl.size()), devicePixelRatio);
        }
        return draw;
    }

    // One frame whose tick finds the server's clock at that instant (seconds since 1970). The
    // clock is set back when the fixture goes.
    bool frameAt(double serverTS)
    {
        TARNPlaneDataManager::sharedInstance().setServerTimeDiff(sv::currentUnixTime() - serverTS);
        return frame();
    }

    QImage drawReloaded()
    {
        view->setNeedsDataReload(true);
        frame();
        return gl.image();
    }

    QTemporaryDir root;
    std::optional<double> serverTS;
    double devicePixelRatio = 1;
    GLTestContext gl;
    TestDataSource dataSource;
    RecordingDelegate delegate;
    RecordingHost host;
    std::unique_ptr<TARNGLMapView> view;

private:
    double m_serverTimeDiff = 0;
};
