#include "MapViewFixture.h"

#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNDayNightMapOverlay.h>
#include <Platform/UI/Application.h>

#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

namespace {

// A city's zoom: London fills the view.
constexpr double kCityZoom = 11;

constexpr double kMapPointsPerPoint(double zoom)
{
    return sv::kMapWorldWidth / (256.0 * (1 << int(zoom)));
}

// Draws the collection's markers with dead reckoning on, the last frame at that server instant.
bool drawReckoningAt(MapViewFixture& fixture, double serverTS)
{
    TARNSettingsManager::sharedInstance().setMovePlanes(true);
    fixture.drawReloaded();
    // The renderer judges the threshold by the markers it drew before each fetch.
    fixture.drawReloaded();
    fixture.view->setNeedsRedraw(true);
    return fixture.view->mapIsBelowEstimationThreshold() && fixture.frameAt(serverTS);
}

// How fast an aircraft crosses a view at the equator, in points per second.
double pointsPerSecond(double knots, double zoom)
{
    constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
    return knots * kMetresPerSecondPerKnot * sv::mapPointsPerMeterAtLatitude(0) / kMapPointsPerPoint(zoom);
}

// Pixels of the amber aircraft fill in a window around a point.
QRect opaqueBounds(const QImage& image, QPoint centre, int radius)
{
    QRect bounds;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

std::vector<bool> mask(const QImage& image, QPoint centre, int radius)
{
    std::vector<bool> m;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            m.push_back(image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 128);
    return m;
}

double overlap(const std::vector<bool>& a, const std::vector<bool>& b)
{
    int both = 0;
    int either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / either : 0;
}

// The atlas picture of a marker turned clockwise by a heading, centred in a square.
QImage expectedMarker(const QString& name, double heading, int radius)
{
    const TARNAtlasManager& atlas = TARNAtlasManager::sharedInstance();
    const auto entry = atlas.annotationAtlasEntry(name);
    const QImage image = atlas.annotationAtlasImage();
    const QRectF source(entry->glCoords.x() * image.width(), entry->glCoords.y() * image.height(),
        entry->glCoords.width() * image.width(), entry->glCoords.height() * image.height());
    QImage canvas(2 * radius + 1, 2 * radius + 1, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.translate(radius + 0.5, radius + 0.5);
    painter.rotate(heading);
    painter.drawImage(
        QRectF(-entry->size.width() / 2, -entry->size.height() / 2, entry->size.width(), entry->size.height()), image,
        source);
    return canvas;
}

bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && test(image.pixelColor(x, y)))
                return true;
    return false;
}

} // namespace

class MapViewDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void markerAppearsAtItsCoordinateWithItsHeading_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("heading");
        QTest::newRow("centre, heading east") << 0.0 << 0.0 << 90.0;
        QTest::newRow("north-west, heading north") << 0.6 << -1.2 << 0.0;
        QTest::newRow("south-east, heading 225") << -0.5 << 1.0 << 225.0;
    }

    void markerAppearsAtItsCoordinateWithItsHeading()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, heading);
        MapViewFixture fixture;
        PlaneFields fields;
        fields.latitude = latitude;
        fields.longitude = longitude;
        fields.heading = heading;
        putMarkers({ makePlane(fields) });
        const QImage image = fixture.drawReloaded();

        const QPointF expected = fixture.dataSource.pointOf({ latitude, longitude });
        const QPoint centre = expected.toPoint();
        const QRect drawn = opaqueBounds(image, centre, 24);
        QVERIFY2(!drawn.isEmpty(), "no marker drawn");
        QVERIFY(std::abs(QRectF(drawn).center().x() - expected.x()) <= 2.5);
        QVERIFY(std::abs(QRectF(drawn).center().y() - expected.y()) <= 2.5);

        // The drawn shape matches the silhouette turned by its heading, not the reverse one.
        const int radius = 20;
        const std::vector<bool> actual = mask(image, centre, radius);
        const double right = overlap(
            actual, mask(expectedMarker(QStringLiteral("B737"), heading, radius), { radius, radius }, radius));
        const double reversed = overlap(
            actual, mask(expectedMarker(QStringLiteral("B737"), heading + 180, radius), { radius, radius }, radius));
        QVERIFY2(
            right > 0.65 && right > reversed + 0.1, qPrintable(QStringLiteral("%1 vs %2").arg(right).arg(reversed)));
    }

    void headingGlideTakesTheShortWayRound()
    {
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setMovePlanes(true); // turns are animated while dead reckoning
        PlaneFields fields;
        fields.heading = 350;
        auto plane = makePlane(fields);
        putMarkers({ plane });
        fixture.drawReloaded();
        TARNPlaneRow row;
        row.type = "B738";
        row.fltno = "SV123";
        row.callsign = "SVA123";
        row.altitude = 35000;
        row.speed = 450;
        row.heading = 10;
        row.mtime = int64_t(sv::currentUnixTime());
        TARNQuadTreeManager::sharedInstance().performWithMarkers(
            [&] { plane->updateWithData(row, "0", TARNPlaneDataManager::sharedInstance().context()); });
        // 350° to 10° turns 20° clockwise; half-way the nose points north, not south.
        double halfway = 0;
        TARNQuadTreeManager::sharedInstance().performWithMarkers(
            [&] { halfway = plane->animatedRotationWithProgress(0.5); });
        QVERIFY(std::abs(plane->rotationChange() - 20) < 0.01);
        QVERIFY2(std::abs(std::remainder(halfway, 360.0)) < 0.01, qPrintable(QString::number(halfway)));
        // The frame draws the turn: the marker is drawn with its animated heading.
        fixture.view->setNeedsRedraw(true);
        QVERIFY(fixture.frame());
        QVERIFY(plane->shouldUseAnimatedRotation());
        QVERIFY(std::abs(std::remainder(plane->animatedRotation() - 350, 360.0)) <= 20.01);
    }

    void airportMarkerAppearsOnlyWhenAirportsAreShown_data()
    {
        QTest::addColumn<bool>("showAirports");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<bool>("visibleFlag");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("shown at zoom 7") << true << 7.0f << true << true;
        QTest::newRow("shown at zoom 6.0") << true << 6.0f << true << true;
        QTest::newRow("zoom 5.9") << true << 5.9f << true << false;
        QTest::newRow("setting off") << false << 7.0f << true << false;
        QTest::newRow("airport not visible") << true << 7.0f << false << false;
    }

    void airportMarkerAppearsOnlyWhenAirportsAreShown()
    {
        QFETCH(bool, showAirports);
        QFETCH(float, zoom);
        QFETCH(bool, visibleFlag);
        QFETCH(bool, drawn);
        MapViewFixture fixture;
        fixture.dataSource.setReportedZoom(zoom);
        TARNSettingsManager::sharedInstance().setShowAirports(showAirports);
        putMarkers({ makeAirport(0.3, 0.5, visibleFlag) });
        const QImage image = fixture.drawReloaded();
        const QPoint at = fixture.dataSource.pointOf({ 0.3, 0.5 }).toPoint();
        const bool blue = anyPixel(image, QRect(at - QPoint(6, 6), QSize(13, 13)),
            [](QColor c) { return c.alpha() > 200 && c.blue() > 150 && c.red() < 60; });
        QCOMPARE(blue, drawn);
    }

    void labelAppearsUnderTheMarkerWhenLabelsAreOn_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::newRow("labels on") << true;
        QTest::newRow("labels off") << false;
    }

    void labelAppearsUnderTheMarkerWhenLabelsAreOn()
    {
        QFETCH(bool, labels);
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setShowPlaneLabels(labels);
        putMarkers({ makePlane(PlaneFields {}) });
        const QImage image = fixture.drawReloaded();
        const TARNAnnotationPtr marker = fixture.view->visibleAnnotations().front();
        // 5 points below the marker's lower edge, centred under it.
        const int top = int(150 + marker->size().height() / 2 + 5);
        const QRect area(185, top, 31, 12);
        const bool background = anyPixel(image, area, [](QColor c) { return c.alpha() > 150 && c.red() < 40; });
        const bool text
            = anyPixel(image, area, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; });
        QCOMPARE(background, labels);
        QCOMPARE(text, labels);
    }

    void selectedFlightPathIsDrawnToTheAircraft_data()
    {
        QTest::addColumn<bool>("playback");
        QTest::newRow("live") << false;
        // In playback too the line reaches the marker, not one point short of it.
        QTest::newRow("playback") << true;
    }

    void selectedFlightPathIsDrawnToTheAircraft()
    {
        QFETCH(bool, playback);
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setShowFlightPaths(true);
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        planes.setPlaybackActive(playback);
        planes.setPlaybackCurrentTS(sv::currentUnixTime());
        const auto endPlayback = qScopeGuard([&planes] { planes.setPlaybackActive(false); });
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        auto path = std::make_unique<FlightPath>();
        const double now = sv::currentUnixTime();
        for (double longitude : { -1.6, -1.2, -0.8 }) {
            FlightPathPoint point;
            point.coordinate = { 0.0, longitude };
            point.mapPoint = sv::mapPointForCoordinate(point.coordinate);
            point.timestamp = now;
            point.color = { 1, 0, 0, 1 };
            path->append(point);
        }
        plane->setFlightPath(std::move(path), TARNPlaneDataManager::sharedInstance().context());
        fixture.view->selectAnnotation(plane);
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { plane->setSelected(true); });
        const QImage image = fixture.drawReloaded();
        const int y = 150;
        // Along the reported points and on the last stretch to the aircraft.
        for (double longitude : { -1.4, -1.0, -0.4 }) {
            const int x = fixture.dataSource.pointOf({ 0, longitude }).toPoint().x();
            QCOMPARE(image.pixelColor(x, y), QColor(255, 0, 0));
        }
        TARNSettingsManager::sharedInstance().setShowFlightPaths(false);
        const QImage without = fixture.drawReloaded();
        QCOMPARE(without.pixelColor(fixture.dataSource.pointOf({ 0, -1.0 }).toPoint().x(), y).alpha(), 0);
    }

    void dayNightOverlayShadesTheNightSide_data()
    {
        QTest::addColumn<QDateTime>("time");
        const QTimeZone utc = QTimeZone::utc();
        for (const QDate day : { QDate(2024, 3, 20), QDate(2024, 6, 21), QDate(2024, 12, 21) }) {
            for (const QTime hour : { QTime(22, 40), QTime(10, 0), QTime(4, 0) })
                QTest::addRow("%s %s UTC", qPrintable(day.toString(Qt::ISODate)), qPrintable(hour.toString()))
                    << QDateTime(day, hour, utc);
        }
    }

    void dayNightOverlayShadesTheNightSide()
    {
        QFETCH(QDateTime, time);
        // The whole world across 400 points, the equator on row 150.
        MapViewFixture fixture(QSize(400, 300), std::log2(400.0 / 256.0));
        fixture.serverTS = double(time.toSecsSinceEpoch());
        TARNSettingsManager::sharedInstance().setShowNightDayOverlay(true);
        PlaneFields farNorth;
        farNorth.latitude = 60;
        putMarkers({ makePlane(farNorth) });
        const QImage image = fixture.drawReloaded();
        // Along the equator it is day within 90 degrees of the meridian under the sun and
        // night beyond; the sun stands over 180 degrees minus 15 per hour of UTC, give or
        // take the equation of time.
        const double hours = time.time().msecsSinceStartOfDay() / 3'600'000.0;
        const double sunLongitude = 180.0 - 15.0 * hours;
        for (int x = 5; x < 400; x += 10) {
            const double longitude = x * 360.0 / 400.0 - 180.0;
            const double fromNoon = std::abs(std::remainder(longitude - sunLongitude, 360.0));
            if (std::abs(fromNoon - 90) < 10)
                continue; // near the line
            const int alpha = image.pixelColor(x, 150).alpha();
            const bool shaded = alpha > 100 && alpha < 160;
            QVERIFY2(shaded == (fromNoon > 90),
                qPrintable(QStringLiteral("longitude %1, %2 degrees from noon: alpha %3")
                               .arg(longitude)
                               .arg(fromNoon)
                               .arg(alpha)));
        }
    }

    void nightShadeKeepsLandWaterAndBordersApart()
    {
        // The offline map's standard land, water and border colours under the night shade:
        // each pair stays at least 15 levels (black at three quarters left them 10 apart) of brightness apart, so a
        // user can still tell where the coasts and borders run at night.
        const auto shaded = [](QColor c) {
            const double a = TARNDayNightMapOverlay::kShadeAlpha;
            const double r = c.redF() * (1 - a) + TARNDayNightMapOverlay::kShadeRed * a;
            const double g = c.greenF() * (1 - a) + TARNDayNightMapOverlay::kShadeGreen * a;
            const double b = c.blueF() * (1 - a) + TARNDayNightMapOverlay::kShadeBlue * a;
            return 255 * (0.299 * r + 0.587 * g + 0.114 * b);
        };
        const double land = shaded(QColor(242, 239, 233));
        const double water = shaded(QColor(170, 211, 223));
        const double border = shaded(QColor(160, 150, 170));
        QVERIFY2(land - water >= 15, qPrintable(QString::number(land - water)));
        QVERIFY2(land - border >= 15, qPrintable(QString::number(land - border)));
    }

    void unchangedFramesAreSkippedAndCounted()
    {
        MapViewFixture fixture;
        putMarkers({ makePlane(PlaneFields {}) });
        fixture.drawReloaded();
        const quint64 drawn = fixture.view->drawnFrameCount();
        const quint64 skipped = fixture.view->skippedFrameCount();
        for (int i = 0; i < 5; ++i)
            QVERIFY(!fixture.frame());
        QCOMPARE(fixture.view->skippedFrameCount(), skipped + 5);
        QCOMPARE(fixture.view->drawnFrameCount(), drawn);

        fixture.view->setNeedsRedraw(true);
        QVERIFY(fixture.frame());
        fixture.dataSource.pan(10);
        QVERIFY(fixture.frame());
        QVERIFY(!fixture.frame());
        QCOMPARE(fixture.view->skippedFrameCount(), skipped + 6);
    }

    void deadReckoningDrawsOnlyWhenAnAircraftHasVisiblyMoved()
    {
        // At zoom 5 an airliner crosses a point in about 20 s.
        MapViewFixture fixture(QSize(400, 300), 5);
        TARNSettingsManager::sharedInstance().setMovePlanes(true);
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        const double diff = data.serverTimeDiff();
        putMarkers({ makePlane(PlaneFields {}) });
        fixture.drawReloaded();
        fixture.drawReloaded();
        QVERIFY(fixture.view->mapIsBelowEstimationThreshold());
        QVERIFY(!fixture.frame());
        // A minute later by the server's clock it has moved about three points north.
        data.setServerTimeDiff(diff - 60);
        QVERIFY(fixture.frame());
        QVERIFY(!fixture.frame());
        data.setServerTimeDiff(diff);
    }

    // At a city's zoom an airliner crosses a pixel a few times a second: the frames follow what
    // the screen can show of that, half a pixel at a time, not the display's every refresh.
    void deadReckoningDrawsOnceAnAircraftHasMovedHalfAPixel_data()
    {
        QTest::addColumn<double>("devicePixelRatio");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("0.3 px") << 1.0 << 0.3 << false;
        QTest::newRow("0.7 px") << 1.0 << 0.7 << true;
        QTest::newRow("0.3 px on a 2x screen") << 2.0 << 0.3 << false;
        QTest::newRow("0.7 px on a 2x screen") << 2.0 << 0.7 << true;
    }

    void deadReckoningDrawsOnceAnAircraftHasMovedHalfAPixel()
    {
        QFETCH(double, devicePixelRatio);
        QFETCH(double, pixels);
        QFETCH(bool, drawn);
        MapViewFixture fixture(QSize(400, 300), kCityZoom);
        fixture.devicePixelRatio = devicePixelRatio;
        PlaneFields fields;
        fields.heading = 90;
        fields.speed = 140;
        putMarkers({ makePlane(fields) });
        const double start = std::trunc(sv::currentUnixTime()) + 5;
        QVERIFY(drawReckoningAt(fixture, start));

        const double seconds = pixels / devicePixelRatio / pointsPerSecond(fields.speed, kCityZoom);
        QCOMPARE(fixture.frameAt(start + seconds), drawn);
    }

    void aircraftMovingOffTheScreenDrawNothing()
    {
        MapViewFixture fixture(QSize(400, 300), kCityZoom);
        // In the padded area the view fetches, two hundred points east of its edge, heading on east.
        PlaneFields fields;
        fields.heading = 90;
        const sv::MapRect view = fixture.dataSource.visibleMapRect();
        fields.longitude
            = sv::coordinateForMapPoint({ view.maxX() + 200 * kMapPointsPerPoint(kCityZoom), view.origin.y }).longitude;
        putMarkers({ makePlane(fields) });
        const double start = std::trunc(sv::currentUnixTime()) + 5;
        QVERIFY(drawReckoningAt(fixture, start));
        QCOMPARE(fixture.view->visibleAnnotations().size(), std::size_t(1));
        for (int second = 1; second <= 20; ++second)
            QVERIFY(!fixture.frameAt(start + second));
    }

    // A turn shows as the marker's tips swing: a turn of two degrees moves them less than a
    // pixel, so it is drawn at most twice however many ticks it takes.
    void aTurnIsDrawnHalfAPixelOfSwingAtATime()
    {
        MapViewFixture fixture(QSize(400, 300), 5);
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        QVERIFY(drawReckoningAt(fixture, sv::currentUnixTime()));
        TARNPlaneRow row;
        row.type = "B738";
        row.altitude = 35000;
        row.speed = 450;
        row.heading = 2;
        row.mtime = int64_t(sv::currentUnixTime());
        TARNQuadTreeManager::sharedInstance().performWithMarkers(
            [&] { plane->updateWithData(row, "0", TARNPlaneDataManager::sharedInstance().context()); });
        const double tips = std::hypot(plane->size().width(), plane->size().height()) / 2;
        QVERIFY2(
            2 * M_PI / 180 * tips < 1.0, "the marker is too large for a turn of two degrees to stay under a pixel");
        int frames = 0;
        for (int step = 0; step <= 30; ++step) {
            // The turn is this far through at the next tick.
            plane->setLastUpdatedTS(sv::currentUnixTime() - step / 30.0 * 0.95);
            frames += fixture.frame();
        }
        QVERIFY2(frames >= 1 && frames <= 2, qPrintable(QString::number(frames)));
    }

    // Without dead reckoning nothing on the map moves between polls, and zoomed in the day/night
    // line mostly lies far off the view: the view then draws nothing however long it rests.
    // Only a line across the view is drawn again as it drifts.
    void aRestingCityDrawsTheDayNightLineOnlyWhenItCrossesTheView_data()
    {
        QTest::addColumn<double>("sunLongitude");
        QTest::addColumn<bool>("drawn");
        // The view looks at the equator on the Greenwich meridian, at the equinox.
        QTest::newRow("midnight: the line a quarter of the world away") << 180.0 << false;
        QTest::newRow("sunrise: the line across the view") << -90.0 << true;
    }

    void aRestingCityDrawsTheDayNightLineOnlyWhenItCrossesTheView()
    {
        QFETCH(double, sunLongitude);
        QFETCH(bool, drawn);
        MapViewFixture fixture(QSize(400, 300), kCityZoom);
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        settings.setShowNightDayOverlay(true);
        putMarkers({ makePlane(PlaneFields {}) });
        // The instant the sun stands over that longitude on 20 March 2026.
        double instant = QDateTime(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
        for (int i = 0; i < 3; ++i) {
            const double offset
                = std::remainder(TARNDayNightMapOverlay::subsolarPointAt(instant).longitude - sunLongitude, 360.0);
            instant += offset / 360.0 * 86400;
        }
        fixture.view->setNeedsDataReload(true);
        QVERIFY(fixture.frameAt(instant));
        QCOMPARE(fixture.view->dayNightMapOverlay()->lineInView(), drawn);
        // Ten minutes on, the line has drifted thousands of points at this zoom.
        int frames = 0;
        for (int second = 1; second <= 600; second += 7)
            frames += fixture.frameAt(instant + second);
        QCOMPARE(frames > 0, drawn);
    }

    void deadReckoningWithoutAircraftDrawsNothing()
    {
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setMovePlanes(true);
        fixture.drawReloaded();
        QVERIFY(fixture.view->mapIsBelowEstimationThreshold());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!fixture.frame());
    }

    void dayNightLineIsRedrawnOnceItDriftsAPoint()
    {
        // At zoom 2 the line drifts a point in about 84 s.
        MapViewFixture fixture(QSize(400, 300), 2);
        TARNSettingsManager::sharedInstance().setShowNightDayOverlay(true);
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        const double diff = data.serverTimeDiff();
        const double mapPointsPerPoint = sv::kMapWorldWidth / (256.0 * 4);
        const double drift = TARNDayNightMapOverlay::secondsForTerminatorToMove(mapPointsPerPoint);
        QVERIFY(drift > 80 && drift < 90);
        fixture.drawReloaded();
        QVERIFY(!fixture.frame());
        data.setServerTimeDiff(diff - drift / 2);
        QVERIFY(!fixture.frame());
        data.setServerTimeDiff(diff - drift * 1.5);
        QVERIFY(fixture.frame());
        QVERIFY(!fixture.frame());
        data.setServerTimeDiff(diff);
    }

    void deadReckoningNeedsFewerThan201Markers_data()
    {
        QTest::addColumn<int>("markers");
        QTest::addColumn<bool>("reckoning");
        QTest::newRow("200 markers") << 200 << true;
        QTest::newRow("201 markers") << 201 << false;
    }

    void deadReckoningNeedsFewerThan201Markers()
    {
        QFETCH(int, markers);
        QFETCH(bool, reckoning);
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setMovePlanes(true);
        std::vector<TARNAnnotationPtr> planes;
        for (int i = 0; i < markers; ++i) {
            PlaneFields fields;
            fields.hex = QStringLiteral("%1").arg(0x300000 + i, 0, 16);
            fields.longitude = -1.5 + 3.0 * i / markers;
            planes.push_back(makePlane(fields));
        }
        putMarkers(planes);
        fixture.drawReloaded(); // the first frame follows an empty one
        QCOMPARE(int(fixture.view->visibleAnnotations().size()), markers);
        fixture.drawReloaded(); // decided on the previous frame's markers
        QCOMPARE(fixture.view->mapIsBelowEstimationThreshold(), reckoning);
    }

    // A view across the 180th meridian runs past the world's east edge: the aircraft just east of
    // the meridian, whose map points lie at the world's west end, are in view and counted with
    // those just west of it, with and without dead reckoning.
    void aircraftBeyondThe180thMeridianAreCounted_data()
    {
        QTest::addColumn<bool>("reckoning");
        QTest::newRow("dead reckoning") << true;
        QTest::newRow("without dead reckoning") << false;
    }

    void aircraftBeyondThe180thMeridianAreCounted()
    {
        QFETCH(bool, reckoning);
        MapViewFixture fixture;
        TARNSettingsManager::sharedInstance().setMovePlanes(reckoning);
        // Half the world east of the view's centre at (0, 0): the view is centred on the meridian.
        const sv::MapRect before = fixture.dataSource.visibleMapRect();
        fixture.dataSource.pan(sv::kMapWorldWidth / 2 * fixture.view->bounds().width() / before.width());
        QVERIFY(sv::mapRectSpans180thMeridian(fixture.dataSource.visibleMapRect()));
        PlaneFields west;
        west.hex = QStringLiteral("a00001");
        west.longitude = 179.5;
        PlaneFields east;
        east.hex = QStringLiteral("a00002");
        east.longitude = -179.5;
        putMarkers({ makePlane(west), makePlane(east) });
        fixture.drawReloaded();
        QCOMPARE(fixture.view->mapIsBelowEstimationThreshold(), reckoning);
        QCOMPARE(fixture.host.lastCount, 2u);
    }

    void inactiveApplicationTicksNothingAndDrawsNothing()
    {
        struct Delegate : sv::ApplicationDelegate {
            bool didFinishLaunchingWithOptions(const QVariantMap&) override { return true; }
        } delegate;
        MapViewFixture fixture;
        putMarkers({ makePlane(PlaneFields {}) });
        {
            sv::Application application(&delegate); // not launched: inactive
            const double tick = TARNPlaneDataManager::sharedInstance().currentDeviceTime();
            // The wall clock moves on before the frame, so that a tick would show in the reading.
            QTRY_VERIFY(sv::currentUnixTime() > tick);
            fixture.view->setNeedsDataReload(true);
            QVERIFY(!fixture.frame());
            QCOMPARE(TARNPlaneDataManager::sharedInstance().currentDeviceTime(), tick);
        }
        QVERIFY(fixture.frame());
        QVERIFY(TARNPlaneDataManager::sharedInstance().currentDeviceTime() > 0);
    }

    void pausedViewTicksButDrawsNothing()
    {
        MapViewFixture fixture;
        putMarkers({ makePlane(PlaneFields {}) });
        fixture.view->pauseRendering();
        fixture.view->setNeedsDataReload(true);
        const double tick = TARNPlaneDataManager::sharedInstance().currentDeviceTime();
        // The wall clock moves on before the frame, so that the frame's tick shows in the reading.
        QTRY_VERIFY(sv::currentUnixTime() > tick);
        QVERIFY(!fixture.frame());
        QVERIFY(fixture.view->needsDataReload());
        // The polling clock still runs.
        QVERIFY(TARNPlaneDataManager::sharedInstance().currentDeviceTime() > tick);
        fixture.view->startRendering();
        QVERIFY(fixture.frame());
    }

    void mapLabelCountIsNotUpdatedWhilePanning()
    {
        MapViewFixture fixture;
        putMarkers({ makePlane(PlaneFields {}) });
        fixture.drawReloaded();
        QCOMPARE(fixture.host.lastCount, 1u);
        const int updates = fixture.host.countUpdates;
        fixture.view->mapWillMove();
        fixture.drawReloaded();
        QCOMPARE(fixture.host.countUpdates, updates);
    }
};

QTEST_MAIN(MapViewDrawingTest)
#include "tst_mapviewdrawing.moc"
