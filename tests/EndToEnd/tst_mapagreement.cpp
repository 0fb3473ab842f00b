// The aircraft, the airports and the base map agree: in the running application, at the
// farthest zoom, at the start view and at zooms 2, 5 and 10, in a wide and in a tall window,
// every marker is drawn at the screen point the map gives its coordinate, over the land the
// base map draws there; a clicked aircraft stays where it was clicked once selected.

#include "AppHarness.h"
#include "LoneMarkers.h"
#include "MapPixels.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QScopeGuard>
#include <QSurfaceFormat>

#include <atomic>

using namespace mappixels;

namespace {

constexpr int kPollTimeout = 60000;
// One instant of the simulated sky for every run: which aircraft stand alone enough to be
// clicked or checked pixel by pixel depends on the hour.
constexpr qint64 kServiceTime = 1765650000;

// Airports far inland, so that a base map drawn at the wrong scale or offset puts water
// under them.
const QList<sv::Coordinate2D> kInlandAirports = {
    { 39.86, -104.67 }, // Denver
    { 40.47, -3.56 }, // Madrid
    { 55.41, 37.90 }, // Moscow Domodedovo
    { -15.87, -47.92 }, // Brasília
    { -23.81, 133.90 }, // Alice Springs
    { -26.13, 28.24 }, // Johannesburg
    { 43.91, 87.47 }, // Ürümqi
};

enum class Camera { Farthest, StartView, Zoom };

} // namespace

class TestMapAgreement : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;
    sv::MapCamera::Position startView;

    TARNMapViewController* mapVC() const { return app->delegate->mapVC(); }
    sv::MapView* map() const { return mapVC()->mapView(); }
    TARNGLMapView* overlay() const { return mapVC()->glMapView(); }

    void resizeWindow(QSize size)
    {
        sv::Window* window = app->delegate->window();
        window->resize(size);
        WAITFOR_COMPARE(window->size(), size);
        WAITFOR_VERIFY(map()->width() == size.width() && map()->height() > size.height() / 2);
    }

    // A picture of the map once its tiles are in and the overlay has fetched what is in view.
    void takeSettledPicture(QImage* picture)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!map()->isMoving() && map()->isFullyLoaded(), 30000);
        const quint64 frames = overlay()->drawnFrameCount();
        overlay()->setNeedsDataReload(true);
        WAITFOR_VERIFY(overlay()->drawnFrameCount() > frames);
        *picture = map()->grab().toImage();
    }

    // Screen points of the markers the overlay drew last, of one kind.
    QList<QPointF> drawnMarkerPoints(bool airports) const
    {
        QList<QPointF> points;
        const QRectF inside = QRectF(map()->rect()).adjusted(15, 15, -15, -15);
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : overlay()->visibleAnnotations()) {
                if (marker->isPlane() == airports || marker->selected())
                    continue;
                if (airports && !static_cast<const TARNAirport&>(*marker).visible())
                    continue;
                const QPointF p = map()->pointForCoordinate(sv::coordinateForMapPoint(marker->mapPoint()));
                if (inside.contains(p))
                    points.append(p);
            }
        });
        return points;
    }

private slots:
    void initTestCase()
    {
        const QString url = service.start({ QStringLiteral("--time"), QString::number(kServiceTime) });
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        startView = map()->camera().position();
        // The base map's own colours under the markers: no night shading, the standard map.
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setValueForSetting(false, QStringLiteral("kShowNightDayOverlay"));
        settings.setValueForSetting(qint64(0), QStringLiteral("kMapType"));
        WAITFOR_COMPARE(map()->mapType(), sv::MapType::Standard);
    }

    void cleanupTestCase() { app.reset(); }

    void markersLieWhereTheBaseMapDrawsTheirCoordinates_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<Camera>("camera");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<sv::Coordinate2D>("centre");
        for (const auto& [name, size] : { std::pair("wide", QSize(1280, 640)), std::pair("tall", QSize(600, 1000)) }) {
            QTest::addRow("%s, farthest", name) << size << Camera::Farthest << 0.0 << sv::Coordinate2D { 20, 10 };
            QTest::addRow("%s, start view", name) << size << Camera::StartView << 0.0 << sv::Coordinate2D {};
            QTest::addRow("%s, zoom 2", name) << size << Camera::Zoom << 2.0 << sv::Coordinate2D { 30, -100 };
            QTest::addRow("%s, zoom 5", name) << size << Camera::Zoom << 5.0 << sv::Coordinate2D { 48, 8 };
            QTest::addRow("%s, zoom 10", name) << size << Camera::Zoom << 10.0 << sv::Coordinate2D { 39.86, -104.67 };
        }
    }

    void markersLieWhereTheBaseMapDrawsTheirCoordinates()
    {
        QFETCH(QSize, window);
        QFETCH(Camera, camera);
        QFETCH(double, zoom);
        QFETCH(sv::Coordinate2D, centre);
        resizeWindow(window);
        if (camera == Camera::StartView)
            map()->setCameraPosition(startView);
        else
            map()->setCenterCoordinateAndZoom(centre, zoom);
        QImage picture;
        takeSettledPicture(&picture);
        if (QTest::currentTestFailed())
            return;
        QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
        QVERIFY(picture.save(
            screenshotPath(QStringLiteral("agreement-%1.png").arg(tag.replace(QLatin1Char(' '), QLatin1Char('-'))))));

        // Inland airports lie on land: the base map around them, over a square wider than an
        // airport marker (whose blended blue edge would read as water), is land.
        int onScreen = 0;
        for (const sv::Coordinate2D& airport : kInlandAirports) {
            const QPointF p = map()->pointForCoordinate(airport);
            if (!QRectF(map()->rect()).adjusted(5, 5, -5, -5).contains(p))
                continue;
            ++onScreen;
            QVERIFY2(isLandAround(picture, p, 8),
                qPrintable(QStringLiteral("water at %1,%2").arg(airport.latitude).arg(airport.longitude)));
        }
        QVERIFY(onScreen > 0 || zoom >= 5);

        // Aircraft standing alone are drawn at their points.
        const QList<QPointF> aircraft = isolated(drawnMarkerPoints(false), 30);
        QVERIFY2(!aircraft.isEmpty() || zoom >= 10, "no aircraft alone in view");
        int found = 0;
        for (const QPointF& p : aircraft)
            found += countPixels(picture, p, 5, isAircraftFill) > 0;
        QVERIFY2(found >= aircraft.size() * 9 / 10,
            qPrintable(QStringLiteral("%1 of %2 aircraft drawn at their points").arg(found).arg(aircraft.size())));

        // Airports (drawn from zoom 6) too, with every aircraft filtered out so that none
        // covers them.
        if (zoom >= TARNGLMapView::kAirportZoomLevel) {
            TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
            const auto showAircraftAgain = qScopeGuard([&markers] {
                markers.setFilterPredicate(nullptr);
                markers.updateObjects(nullptr);
            });
            markers.setFilterPredicate(
                std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
            const auto rebuilt = std::make_shared<std::atomic<bool>>(false);
            markers.updateObjects(nullptr, [rebuilt] { *rebuilt = true; });
            WAITFOR_VERIFY(*rebuilt);
            QImage airportsOnly;
            takeSettledPicture(&airportsOnly);
            if (QTest::currentTestFailed())
                return;
            const QList<QPointF> airports = isolated(drawnMarkerPoints(true), 20);
            QVERIFY2(!airports.isEmpty(), "no airport in view");
            for (const QPointF& p : airports)
                QVERIFY2(countPixels(airportsOnly, p, 4, isAirportRing) > 0,
                    qPrintable(QStringLiteral("no airport at %1,%2").arg(p.x()).arg(p.y())));
        }

        // The world fills the view and never shrinks into a repeated strip.
        const double worldPoints = sv::kMapWorldWidth / map()->camera().mapPointsPerPoint();
        QVERIFY2(
            worldPoints >= std::max(map()->width(), map()->height()) - 1, qPrintable(QString::number(worldPoints)));
        if (camera == Camera::Farthest)
            QCOMPARE(map()->zoomLevel(), map()->camera().minimumZoom());
    }

    void selectedAircraftStaysWhereItWasClicked_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("wide") << QSize(1280, 640);
        QTest::newRow("tall") << QSize(600, 1000);
    }

    void selectedAircraftStaysWhereItWasClicked()
    {
        QFETCH(QSize, window);
        resizeWindow(window);
        map()->setCameraPosition(startView);
        QImage before;
        takeSettledPicture(&before);
        if (QTest::currentTestFailed())
            return;
        // An aircraft the last frame drew alone where it is, clicked where it is drawn when the
        // click comes: a poll may move it meanwhile.
        std::vector<TARNPlanePtr> alone;
        WAITFOR_VERIFY(
            !(alone = loneAircraft(*overlay(), *map(), map()->rect().adjusted(40, 80, -40, -80), [](const TARNPlane&) {
                return true;
            })).empty());
        const std::optional<QPoint> clicked = clickMarker(*overlay(), *map(), alone.front());
        QVERIFY(clicked);

        QImage picture;
        takeSettledPicture(&picture);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(picture.save(screenshotPath(
            QStringLiteral("agreement-selected-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
        // The red selected marker is where the aircraft was, and nowhere else.
        QVERIFY2(countPixels(picture, *clicked, 6, isSelectedFill) > 0, "no selected marker where it was clicked");
        const int everywhere = countPixels(picture, QPointF(picture.width() / 2, picture.height() / 2),
            std::max(picture.width(), picture.height()), isSelectedFill);
        QCOMPARE(countPixels(picture, *clicked, 20, isSelectedFill), everywhere);
        overlay()->selectAnnotation(nullptr);
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestMapAgreement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapagreement.moc"
