#include "MapViewFixture.h"
#include "WaitFor.h"

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QScopeGuard>
#include <QTest>

namespace {

void markSelected(const TARNAnnotationPtr& marker)
{
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { marker->setSelected(true); });
}

std::unique_ptr<FlightPath> shortPath()
{
    auto path = std::make_unique<FlightPath>();
    for (double longitude : { -1.0, -0.5 }) {
        FlightPathPoint point;
        point.coordinate = { 0, longitude };
        point.mapPoint = sv::mapPointForCoordinate(point.coordinate);
        point.timestamp = sv::currentUnixTime();
        point.color = { 0, 0, 1, 1 };
        path->append(point);
    }
    return path;
}

} // namespace

class MapViewSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void tapHitsTheTopMostMarkerWithinFivePoints_data()
    {
        QTest::addColumn<QPointF>("offset"); // from the first aircraft's screen point
        QTest::addColumn<QString>("expected");
        // The aircraft lie 8 points apart, the second drawn over the first.
        QTest::newRow("on the first marker, clear of the second") << QPointF(-12, 0) << QStringLiteral("first");
        QTest::newRow("between the two") << QPointF(4, 0) << QStringLiteral("second");
        QTest::newRow("4 points left of the first's box") << QPointF(-4, 0) << QStringLiteral("first-edge");
        QTest::newRow("6 points left of the first's box") << QPointF(-6, 0) << QStringLiteral("first-miss");
        QTest::newRow("empty map") << QPointF(-150, -100) << QString();
    }

    void tapHitsTheTopMostMarkerWithinFivePoints()
    {
        QFETCH(QPointF, offset);
        QFETCH(QString, expected);
        MapViewFixture fixture;
        PlaneFields first;
        first.hex = QStringLiteral("aaa111");
        PlaneFields second;
        second.hex = QStringLiteral("bbb222");
        second.longitude = 8 * 360.0 / (256 * 128); // 8 points east at zoom 7
        putMarkers({ makePlane(first), makePlane(second) });
        fixture.drawReloaded();
        const auto& drawn = fixture.view->visibleAnnotations();
        QCOMPARE(int(drawn.size()), 2);
        // The quad tree decides the drawing order; the later one lies on top.
        const TARNAnnotationPtr& top = drawn[1];
        const TARNAnnotationPtr& bottom = drawn[0];
        const TARNAnnotationPtr& west = top->screenPoint().x() < bottom->screenPoint().x() ? top : bottom;
        const TARNAnnotationPtr& east = west == top ? bottom : top;

        QPointF tap = QPointF(west->screenPoint().x(), 300 - west->screenPoint().y()) + offset;
        QString hit;
        if (expected.startsWith(QLatin1String("first-"))) {
            // Measured from the west marker's left box edge.
            tap.setX(west->boundingBox().left() + offset.x());
        }
        const TARNAnnotationPtr result = fixture.view->fetchAnnotationAtPoint(QPointF(tap.x(), 300 - tap.y()));
        if (expected == QLatin1String("first") || expected == QLatin1String("first-edge"))
            QCOMPARE(result, west);
        else if (expected == QLatin1String("second"))
            QCOMPARE(result, top);
        else
            QVERIFY(!result);
        Q_UNUSED(east);
    }

    // A marker just past the edge of the view is not drawn, but still lies inside the area
    // searched for taps; its box is left where an earlier frame drew it, now over empty map.
    void tapNeverHitsAMarkerTheLastFrameDidNotDraw()
    {
        MapViewFixture fixture;
        PlaneFields inView;
        inView.hex = QStringLiteral("aaa111");
        PlaneFields pastTheEdge;
        pastTheEdge.hex = QStringLiteral("bbb222");
        pastTheEdge.longitude = -20 * 360.0 / (256 * 128); // 20 points west at zoom 7
        putMarkers({ makePlane(inView), makePlane(pastTheEdge) });
        fixture.drawReloaded();
        QCOMPARE(int(fixture.view->visibleAnnotations().size()), 2);
        const auto& drawn = fixture.view->visibleAnnotations();
        const QPointF whereItWas = std::min(
            drawn[0]->screenPoint(), drawn[1]->screenPoint(), [](QPointF a, QPointF b) { return a.x() < b.x(); });

        // Pan so that it lies 5 points west of the view's edge: fetched for taps, not drawn.
        fixture.dataSource.pan(185);
        fixture.drawReloaded();
        QCOMPARE(int(fixture.view->visibleAnnotations().size()), 1);
        QVERIFY(!fixture.view->fetchAnnotationAtPoint(whereItWas));
        QVERIFY(!fixture.view->handleTap(QPointF(whereItWas.x(), 300 - whereItWas.y())));
        QCOMPARE(fixture.delegate.mapTaps, 1);
    }

    void tapOnEmptyMapReachesTheDelegate()
    {
        MapViewFixture fixture;
        putMarkers({ makePlane(PlaneFields {}) });
        fixture.drawReloaded();
        QVERIFY(!fixture.view->handleTap(QPointF(20, 20)));
        QCOMPARE(fixture.delegate.mapTaps, 1);
        QVERIFY(fixture.view->handleTap(QPointF(200, 150)));
        QCOMPARE(fixture.delegate.selections.size(), size_t(1));
        QCOMPARE(fixture.delegate.mapTaps, 1);
    }

    void tapsNeverHitHiddenAirports_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<bool>("showAirports");
        QTest::addColumn<bool>("hit");
        QTest::newRow("airports shown") << 7.0f << true << true;
        QTest::newRow("below zoom 6") << 5.5f << true << false;
        QTest::newRow("setting off") << 7.0f << false << false;
    }

    void tapsNeverHitHiddenAirports()
    {
        QFETCH(float, zoom);
        QFETCH(bool, showAirports);
        QFETCH(bool, hit);
        MapViewFixture fixture;
        putMarkers({ makeAirport(0, 0) });
        fixture.drawReloaded(); // places the airport while it is shown
        fixture.dataSource.setReportedZoom(zoom);
        TARNSettingsManager::sharedInstance().setShowAirports(showAirports);
        QCOMPARE(bool(fixture.view->fetchAnnotationAtPoint(QPointF(200, 150))), hit);
    }

    void selectionChangesDeselectTheOldMarkerAndTellTheDelegate()
    {
        MapViewFixture fixture;
        PlaneFields otherFields;
        otherFields.hex = QStringLiteral("ccc333");
        otherFields.longitude = 1;
        auto plane = makePlane(PlaneFields {});
        auto other = makePlane(otherFields);
        putMarkers({ plane, other });

        // Clearing with nothing selected still tells the delegate.
        fixture.view->selectAnnotation(nullptr);
        QCOMPARE(fixture.delegate.selections.size(), size_t(1));
        QVERIFY(!fixture.delegate.selections.back());

        fixture.view->selectAnnotation(plane);
        markSelected(plane);
        QCOMPARE(fixture.delegate.selections.back(), TARNAnnotationPtr(plane));
        fixture.view->selectAnnotation(plane); // the same again: nothing
        QCOMPARE(fixture.delegate.selections.size(), size_t(2));

        fixture.view->selectAnnotation(other);
        QVERIFY(!plane->selected());
        QCOMPARE(fixture.view->selectedAnnotation(), TARNAnnotationPtr(other));
        QCOMPARE(fixture.delegate.selections.size(), size_t(3));
    }

    // The filters change as the filter list applies them: a new predicate, then a pass of the
    // collection with it, which announces the update.
    void filteredOutAircraftLosesTheSelection()
    {
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        fixture.view->selectAnnotation(plane);
        TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
        const auto showEveryAircraft = qScopeGuard([&] { quadTree.setFilterPredicate(nullptr); });
        quadTree.setFilterPredicate(
            std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return true; }));
        applyBatch(nullptr);
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(fixture.view->selectedAnnotation(), TARNAnnotationPtr(plane));
        quadTree.setFilterPredicate(
            std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
        applyBatch(nullptr);
        QTRY_VERIFY(!fixture.view->selectedAnnotation());
        QVERIFY(!fixture.delegate.selections.back());
    }

    void selectedAirportIsDeselectedOnceAirportsAreHidden()
    {
        MapViewFixture fixture;
        auto airport = makeAirport(0, 0);
        putMarkers({ airport, makePlane(PlaneFields {}) });
        fixture.view->selectAnnotation(airport);
        markSelected(airport);
        fixture.drawReloaded();
        QCOMPARE(fixture.view->selectedAnnotation(), TARNAnnotationPtr(airport));
        fixture.dataSource.setReportedZoom(5.9f);
        fixture.drawReloaded();
        QVERIFY(!fixture.view->selectedAnnotation());
        QVERIFY(!fixture.delegate.selections.back());
        QVERIFY(!airport->selected());
    }

    void followModeRecentresOnEveryFrameAndEndsWithTheSelection()
    {
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        fixture.view->selectAnnotation(plane);
        markSelected(plane);

        int toggles = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(TARNGLMapView::kFollowModeToggledNotification), nullptr, nullptr,
            [&toggles](const sv::Notification&) { ++toggles; });
        fixture.view->setInFollowMode(true);
        fixture.view->setInFollowMode(true); // its current value: no post
        QCOMPARE(toggles, 1);

        fixture.drawReloaded();
        fixture.view->setNeedsRedraw(true);
        fixture.frame();
        QCOMPARE(int(fixture.host.centres.size()), 2);
        QVERIFY(!fixture.host.lastCentreAnimated);
        QVERIFY(std::abs(fixture.host.centres.back().latitude) < 1e-6);

        fixture.view->selectAnnotation(nullptr);
        QVERIFY(!fixture.view->inFollowMode());
        QCOMPARE(toggles, 2);
    }

    void focusModeNeedsAFlightPathAndDrawsOnlyTheSelection()
    {
        MapViewFixture fixture;
        PlaneFields otherFields;
        otherFields.hex = QStringLiteral("ddd444");
        otherFields.longitude = 1;
        auto plane = makePlane(PlaneFields {});
        auto airport = makeAirport(0.5, -1);
        putMarkers({ plane, makePlane(otherFields), airport });

        // An airport has no flight path: focus mode stays off.
        fixture.view->selectAnnotation(airport);
        fixture.view->setInFocusMode(true);
        QVERIFY(!fixture.view->inFocusMode());
        QCOMPARE(fixture.delegate.zoomsToPath, 0);

        fixture.view->selectAnnotation(plane);
        markSelected(plane);
        fixture.view->setInFocusMode(true);
        QVERIFY(!fixture.view->inFocusMode()); // no path yet
        plane->setFlightPath(shortPath(), TARNPlaneDataManager::sharedInstance().context());
        fixture.view->setInFocusMode(true);
        QVERIFY(fixture.view->inFocusMode());
        QCOMPARE(fixture.delegate.zoomsToPath, 1);
        QCOMPARE(fixture.delegate.lastInsets, QMarginsF(0, 0, 320, 0));
        QCOMPARE(fixture.host.mapLabelMessage, QStringLiteral("In focus mode. Tap screen to dismiss."));
        QVERIFY(fixture.host.hideCount);

        fixture.drawReloaded();
        QCOMPARE(fixture.view->generateVBOWithAnnotations(fixture.view->visibleAnnotations(), 0), 4u);
        // Taps miss in focus mode and reach the delegate.
        QVERIFY(!fixture.view->fetchAnnotationAtPoint(QPointF(200, 150)));

        fixture.view->setInFocusMode(false);
        QCOMPARE(fixture.delegate.restores, 1);
        QVERIFY(fixture.host.mapLabelMessage.isNull());
        QVERIFY(!fixture.host.hideCount);
    }

    void markerBufferJoinsQuadsIntoOneStrip_data()
    {
        QTest::addColumn<int>("markers");
        QTest::addColumn<unsigned>("indices");
        QTest::newRow("one") << 1 << 4u;
        QTest::newRow("two") << 2 << 10u;
        QTest::newRow("three") << 3 << 16u;
    }

    void markerBufferJoinsQuadsIntoOneStrip()
    {
        QFETCH(int, markers);
        QFETCH(unsigned, indices);
        MapViewFixture fixture;
        std::vector<TARNAnnotationPtr> planes;
        for (int i = 0; i < markers; ++i) {
            PlaneFields fields;
            fields.hex = QStringLiteral("eee%1").arg(i);
            fields.longitude = 0.3 * i;
            planes.push_back(makePlane(fields));
        }
        putMarkers(planes);
        fixture.drawReloaded();
        QCOMPARE(fixture.view->generateVBOWithAnnotations(fixture.view->visibleAnnotations(), 0), indices);
    }

    void markersApartLeaveTheSpaceBetweenThemClear_data()
    {
        QTest::addColumn<int>("markers");
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
        QTest::newRow("five") << 5;
    }

    // The quads are joined into one strip; a wrong join would stretch triangles across the
    // gaps between markers.
    void markersApartLeaveTheSpaceBetweenThemClear()
    {
        QFETCH(int, markers);
        MapViewFixture fixture;
        std::vector<TARNAnnotationPtr> planes;
        for (int i = 0; i < markers; ++i) {
            PlaneFields fields;
            fields.hex = QStringLiteral("fff%1").arg(i);
            // Alternately high and low, so that a bad join would also cut diagonally.
            fields.latitude = i % 2 ? -0.5 : 0.5;
            fields.longitude = -1.4 + 2.8 * i / (markers - 1);
            planes.push_back(makePlane(fields));
        }
        putMarkers(planes);
        const QImage image = fixture.drawReloaded();
        // Everything drawn lies within 20 points of a marker's centre.
        std::vector<QPoint> centres;
        for (const TARNAnnotationPtr& plane : planes) {
            centres.push_back(fixture.dataSource.pointOf(plane->position()).toPoint());
            QVERIFY2(qAlpha(image.pixel(centres.back())) > 128, "a marker is missing");
        }
        int strayPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool nearAMarker = std::any_of(centres.begin(), centres.end(),
                    [x, y](QPoint c) { return std::abs(c.x() - x) <= 20 && std::abs(c.y() - y) <= 20; });
                strayPixels += !nearAMarker && qAlpha(image.pixel(x, y)) != 0;
            }
        }
        QCOMPARE(strayPixels, 0);
    }

    void markerEastOfTheDateLineIsPlacedEastOfIt()
    {
        MapViewFixture fixture;
        // A visible rect that starts west of the 180th meridian and reaches past it.
        const sv::MapRect rect = sv::mapRectMake(sv::kMapWorldWidth - 1000, 1000, 4000, 3000);
        fixture.view->setBounds(QSizeF(400, 300));
        const sv::MapPoint ratio { 0.1, 0.1 };
        const QPointF p = fixture.view->screenPointForMapPoint({ 500, 1000 }, rect, ratio);
        QCOMPARE(p.x(), 150.0);
        QCOMPARE(p.y(), 300.0);
    }

    void pendingFlightNotFoundExplainsWithTheAlert()
    {
        MapViewFixture fixture;
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        data.setPlaneFltNoToSelect(QStringLiteral("ZZ 99&9"), false);
        fixture.view->attemptToSelectAnnotationOfInterest(true);
        QVERIFY(data.planeFltNoToSelect().isNull());
        QTRY_COMPARE(fixture.host.alerts.size(), size_t(1));
        sv::AlertController& alert = *fixture.host.alerts.front();
        QCOMPARE(alert.alertTitle(), QStringLiteral("Not currently tracked"));
        QCOMPARE(alert.message(), QStringLiteral("Flight ZZ 99&9 is out of range or not currently tracked."));
        QCOMPARE(int(alert.actions().size()), 4);
        alert.actions()[1].handler();
        QCOMPARE(fixture.host.oneShotAlert, QStringLiteral("ZZ 99&9"));
        alert.actions()[2].handler();
        QCOMPARE(fixture.host.previousFlights, QStringLiteral("ZZ 99&9"));
        alert.actions()[3].handler();
        QVERIFY2(fixture.host.shownURL.toEncoded().endsWith("APPAPIv3/playback/notfoundfaq.php?flightno=ZZ%2099%269"),
            fixture.host.shownURL.toEncoded().constData());
    }

    void missedSelectionsInARowAreAnsweredOneAtATime()
    {
        MapViewFixture fixture;
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        for (const char* flight : { "ZZ1", "ZZ2", "ZZ1" }) {
            data.setPlaneFltNoToSelect(QString::fromLatin1(flight), false);
            fixture.view->attemptToSelectAnnotationOfInterest(true);
        }
        QTRY_COMPARE(fixture.host.alerts.size(), size_t(1));
        QCOMPARE(fixture.host.alerts.front()->message(),
            QStringLiteral("Flight ZZ1 is out of range or not currently tracked."));
        // The next waits for the first to go; the same flight asked again is not answered twice.
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(fixture.host.alerts.size(), size_t(1));
        fixture.host.alerts.front().reset();
        QTRY_COMPARE(fixture.host.alerts.size(), size_t(2));
        QCOMPARE(fixture.host.alerts.back()->message(),
            QStringLiteral("Flight ZZ2 is out of range or not currently tracked."));
        fixture.host.alerts.back().reset();
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(fixture.host.alerts.size(), size_t(2));
    }

    void pendingMarkerNotFoundOffersItsHistory()
    {
        MapViewFixture fixture;
        TARNPlaneDataManager::sharedInstance().setAnnotationIdentifierToSelect(QStringLiteral("fff999"), false);
        fixture.view->attemptToSelectAnnotationOfInterest(true);
        QTRY_COMPARE(fixture.host.alerts.size(), size_t(1));
        sv::AlertController& alert = *fixture.host.alerts.front();
        QCOMPARE(int(alert.actions().size()), 3);
        alert.actions()[1].handler();
        QCOMPARE(fixture.host.planeHistory, QStringLiteral("fff999"));
        alert.actions()[2].handler();
        QVERIFY(fixture.host.shownURL.toEncoded().endsWith("notfoundfaq.php?adshex=fff999"));
    }

    void pendingSelectionWithoutExplainingShowsNoAlert()
    {
        MapViewFixture fixture;
        TARNPlaneDataManager::sharedInstance().setPlaneFltNoToSelect(QStringLiteral("ZZ1"), false);
        fixture.view->attemptToSelectAnnotationOfInterest(false);
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(fixture.host.alerts.empty());
    }

    // Whoever asks, the request made last is the one selected: a link's airport waiting for
    // the polls gives way to a past flight the user then chose to replay, and the other way
    // round. Both texts written together are one request, which the identifier answers.
    void theLastPendingRequestIsSelected_data()
    {
        QTest::addColumn<QStringList>("requests"); // in order, each "kind:value"
        QTest::addColumn<QString>("selected"); // hex address
        QTest::newRow("identifier, then flight number")
            << QStringList { "identifier:aaa111", "flight:SV2" } << "bbb222";
        QTest::newRow("flight number, then identifier")
            << QStringList { "flight:SV2", "identifier:aaa111" } << "aaa111";
        QTest::newRow("identifier, then a past flight's aircraft")
            << QStringList { "identifier:aaa111", "aircraft:G-CCCC" } << "ccc333";
        QTest::newRow("a past flight's aircraft, then flight number")
            << QStringList { "aircraft:G-CCCC", "flight:SV2" } << "bbb222";
        QTest::newRow("identifier and flight number written together")
            << QStringList { "written:aaa111", "written-flight:SV2" } << "aaa111";
        QTest::newRow("a past flight's aircraft, then a flight number written")
            << QStringList { "aircraft:G-CCCC", "written-flight:SV2" } << "bbb222";
    }
    void theLastPendingRequestIsSelected()
    {
        QFETCH(QStringList, requests);
        QFETCH(QString, selected);
        MapViewFixture fixture;
        std::vector<TARNAnnotationPtr> markers;
        for (const auto& [hex, flight, reg] : { std::tuple("aaa111", "SV1", "G-AAAA"),
                 std::tuple("bbb222", "SV2", "G-BBBB"), std::tuple("ccc333", "SV3", "G-CCCC") }) {
            PlaneFields fields;
            fields.hex = QString::fromLatin1(hex);
            fields.fltno = flight;
            fields.reg = reg;
            markers.push_back(makePlane(fields));
        }
        putMarkers(markers);
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        for (const QString& request : requests) {
            const QString kind = request.section(u':', 0, 0);
            const QString value = request.section(u':', 1);
            if (kind == QLatin1String("identifier"))
                data.setAnnotationIdentifierToSelect(value, false);
            else if (kind == QLatin1String("flight"))
                data.setPlaneFltNoToSelect(value, false);
            else if (kind == QLatin1String("aircraft"))
                data.setAircraftToSelect(TARNAircraftToSelect { .registration = value, .designator = "SV3" }, false);
            else if (kind == QLatin1String("written"))
                data.setAnnotationIdentifierToSelect(value);
            else
                data.setPlaneFltNoToSelect(value);
        }
        fixture.view->attemptToSelectAnnotationOfInterest(true);
        QVERIFY(fixture.host.requestedSelection);
        QCOMPARE(fixture.host.requestedSelection->uniqueID(), selected);
        QVERIFY(data.annotationIdentifierToSelect().isNull());
        QVERIFY(data.planeFltNoToSelect().isNull());
        QVERIFY(!data.aircraftToSelect());
    }

    // A past flight's replay selects the aircraft that flew it, named by its hex address, the
    // service's number of the flight or its registration, wherever it stands among the aircraft
    // carrying the same flight number; with none of them there it selects nothing (silently in
    // playback), not another aircraft on that number.
    void aPastFlightsAircraftIsSelectedByWhatNamesIt_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("named"); // the hex address of the aircraft named; empty: none
        for (const char* by : { "hex address", "flight id", "registration" })
            for (const char* named : { "aaa111", "bbb222" })
                QTest::addRow("by %s, %s", by, named) << by << named;
        QTest::newRow("none of them there") << "registration"
                                            << "";
    }
    void aPastFlightsAircraftIsSelectedByWhatNamesIt()
    {
        QFETCH(QString, by);
        QFETCH(QString, named);
        MapViewFixture fixture;
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        data.setPlaybackActive(true);
        const auto backToLive = qScopeGuard([&] { data.setPlaybackActive(false); });
        std::vector<std::shared_ptr<TARNPlane>> planes;
        for (const auto& [hex, reg, id] : { std::tuple("aaa111", "EI-AVB", 71), std::tuple("bbb222", "EI-RVB", 72) }) {
            PlaneFields fields;
            fields.hex = QString::fromLatin1(hex);
            fields.fltno = "FR7168";
            fields.reg = reg;
            planes.push_back(makePlane(fields));
            planes.back()->setFlightId(id);
        }
        putMarkers({ planes[0], planes[1] });
        TARNAircraftToSelect aircraft { .designator = QStringLiteral("FR7168") };
        std::shared_ptr<TARNPlane> expected;
        for (const auto& plane : planes)
            if (plane->adshex() == named)
                expected = plane;
        if (by == QLatin1String("hex address"))
            aircraft.adshex = expected ? expected->adshex().toUpper() : QStringLiteral("CCC333");
        else if (by == QLatin1String("flight id"))
            aircraft.flightId = expected ? *expected->flightId() : 73;
        else
            aircraft.registration = expected ? expected->reg().toLower() : QStringLiteral("EI-CVB");
        data.setAircraftToSelect(aircraft, true);
        fixture.view->attemptToSelectAnnotationOfInterest(false);
        QCOMPARE(fixture.host.requestedSelection, TARNAnnotationPtr(expected));
        if (expected)
            QCOMPARE(fixture.host.requestedZoom, 8.0);
        QVERIFY(!data.aircraftToSelect());
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(fixture.host.alerts.empty());
    }

    // A past flight whose list names no aircraft but the flight's route: the replay selects the
    // aircraft of its number on that route, wherever it stands among those of the number; else
    // one of the number whose route is not known; never one on another route.
    void aPastFlightsRouteChoosesItsAircraftWhereNothingElseNamesIt_data()
    {
        QTest::addColumn<QStringList>("routes"); // of the aircraft aaa111, bbb222 and ccc333 on FR7168
        QTest::addColumn<QString>("route"); // the flight's
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::newRow("the first on the route") << QStringList { "DUB-STN", "STN-DUB", "" } << "DUB-STN"
                                                << "aaa111";
        QTest::newRow("the second on the route") << QStringList { "DUB-STN", "STN-DUB", "" } << "STN-DUB"
                                                 << "bbb222";
        QTest::newRow("a stop between") << QStringList { "DUB-STN", "STN-KIR-DUB", "" } << "STN-DUB"
                                        << "bbb222";
        QTest::newRow("the route in ICAO codes") << QStringList { "EIDW-EGSS", "EGSS-EIDW", "" } << "STN-DUB"
                                                 << "bbb222";
        QTest::newRow("none on the route, one without a route") << QStringList { "DUB-STN", "STN-DUB", "" } << "DUB-BCN"
                                                                << "ccc333";
        QTest::newRow("none on the route, none without one")
            << QStringList { "DUB-STN", "STN-DUB", "DUB-STN" } << "DUB-BCN"
            << "";
    }
    void aPastFlightsRouteChoosesItsAircraftWhereNothingElseNamesIt()
    {
        QFETCH(QStringList, routes);
        QFETCH(QString, route);
        QFETCH(QString, selected);
        MapViewFixture fixture;
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        data.setPlaybackActive(true);
        const auto backToLive = qScopeGuard([&] { data.setPlaybackActive(false); });
        std::vector<TARNAnnotationPtr> planes;
        const QStringList hexes { "aaa111", "bbb222", "ccc333" };
        for (qsizetype i = 0; i < hexes.size(); ++i) {
            const QByteArray planeRoute = routes.at(i).toLatin1();
            PlaneFields fields;
            fields.hex = hexes.at(i);
            fields.fltno = "FR7168";
            fields.callsign = "RYR7168";
            fields.route = planeRoute.constData();
            planes.push_back(makePlane(fields));
        }
        putMarkers(planes);
        TARNAircraftToSelect aircraft;
        aircraft.designator = QStringLiteral("FR7168");
        aircraft.route = route;
        QVERIFY(aircraft.identifiesAnAircraft());
        data.setAircraftToSelect(aircraft, true);
        fixture.view->attemptToSelectAnnotationOfInterest(false);
        QCOMPARE(fixture.host.requestedSelection ? fixture.host.requestedSelection->uniqueID() : QString(), selected);
        QVERIFY(!data.aircraftToSelect());
    }

    // The news of live traffic applied just before a replay started reaches the map once the
    // replay runs: the replayed flight's aircraft, asked for as the replay started, is neither
    // taken for the live aircraft of the same address nor given up, and the replay's first
    // snapshot selects it. Before, the late news took the request: the live aircraft, or nothing
    // once the replay had cleared the map, and the replay's pane never came.
    void aReplaysAircraftWaitsForTheReplaysTraffic_data()
    {
        QTest::addColumn<bool>("liveAircraftStillThere");
        QTest::newRow("the live aircraft still on the map") << true;
        QTest::newRow("the map already cleared for the replay") << false;
    }
    void aReplaysAircraftWaitsForTheReplaysTraffic()
    {
        QFETCH(bool, liveAircraftStillThere);
        MapViewFixture fixture;
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        const bool hadFullPoll = data.hasReceivedFullPoll();
        const auto backToLive = qScopeGuard([&] {
            data.setPlaybackActive(false);
            data.setHasReceivedFullPoll(hadFullPoll);
            data.clearPendingSelection();
        });
        data.setHasReceivedFullPoll(true);
        PlaneFields fields;
        fields.hex = QStringLiteral("aaa111");
        fields.fltno = "FR7168";
        const auto live = makePlane(fields);
        if (liveAircraftStillThere)
            putMarkers({ live });
        const TARNPlaneDataManager::LiveDataUpdatedPayload liveNews { false, data.trafficEpoch() };

        const TARNAircraftToSelect aircraft { .adshex = QStringLiteral("aaa111"), .designator = "FR7168" };
        data.setAircraftToSelect(aircraft, true);
        data.setPlaybackActive(true);
        const auto tell = [](const TARNPlaneDataManager::LiveDataUpdatedPayload& news) {
            sv::NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr, news.toUserInfo());
            return waitfor::mainQueueDrained();
        };
        QVERIFY(tell(liveNews));
        QVERIFY(!fixture.host.requestedSelection);
        QCOMPARE(data.aircraftToSelect(), std::optional(aircraft));

        auto batch = std::make_shared<TARNMarkerBatch>();
        if (liveAircraftStillThere)
            batch->remove = { live };
        const auto replayed = makePlane(fields);
        replayed->setIsPlaybackRepresentation(true);
        batch->add = { replayed };
        applyBatch(std::move(batch));
        QVERIFY(tell({ false, data.trafficEpoch() }));
        QCOMPARE(fixture.host.requestedSelection, TARNAnnotationPtr(replayed));
        QVERIFY(!data.aircraftToSelect());
        QVERIFY(fixture.host.alerts.empty());
    }

    // An aircraft the filters hide is never selected, whoever asks: a selection of it leaves the
    // selection as it was.
    void anAircraftTheFiltersHideIsNeverSelected()
    {
        MapViewFixture fixture;
        PlaneFields hiddenFields;
        hiddenFields.hex = QStringLiteral("bbb222");
        auto shown = makePlane(PlaneFields {});
        auto hidden = makePlane(hiddenFields);
        TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
        quadTree.setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
            [](const TARNAnnotation& marker) { return marker.uniqueID() != QLatin1String("bbb222"); }));
        const auto showEveryAircraft = qScopeGuard([&] { quadTree.setFilterPredicate(nullptr); });
        putMarkers({ shown, hidden });
        fixture.drawReloaded();
        QCOMPARE(int(fixture.view->visibleAnnotations().size()), 1);

        fixture.view->selectAnnotation(shown);
        QCOMPARE(fixture.delegate.selections.size(), size_t(1));
        fixture.view->selectAnnotation(hidden);
        QCOMPARE(fixture.view->selectedAnnotation(), TARNAnnotationPtr(shown));
        QCOMPARE(fixture.delegate.selections.size(), size_t(1));
    }

    // An aircraft asked for that the filters hide is tracked: it is not selected off the map
    // (the next update would drop it without a word). Where the user asked for it, the answer
    // says that the filters hide it, without the page about flights that are not tracked: a
    // link outside playback, a history screen's flight in playback. The restore of the
    // selection after a change of map provider is nobody's question and is answered by nothing.
    void pendingAircraftTheFiltersHideIsNotSelected_data()
    {
        QTest::addColumn<QString>("takenUpBy"); // "live update", "playback chunk" or "provider change"
        QTest::addColumn<bool>("byFlightNumber");
        QTest::addColumn<bool>("pan");
        QTest::addColumn<QString>("message"); // empty: nothing is said
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("link by flight number")
            << "live update" << true << true << "Flight SV123 is tracked but hidden by your active filters."
            << QStringList { "Continue", "Create Alert", "Playback" };
        QTest::newRow("link by hex address")
            << "live update" << false << true << "abc123 is tracked but hidden by your active filters."
            << QStringList { "Continue", "Flight History" };
        QTest::newRow("history screen's flight in playback")
            << "playback chunk" << true << true << "Flight SV123 is tracked but hidden by your active filters."
            << QStringList { "Continue", "Create Alert", "Playback" };
        QTest::newRow("restore after a change of map provider")
            << "provider change" << false << false << QString() << QStringList {};
    }
    void pendingAircraftTheFiltersHideIsNotSelected()
    {
        QFETCH(QString, takenUpBy);
        QFETCH(bool, byFlightNumber);
        QFETCH(bool, pan);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
        quadTree.setFilterPredicate(
            std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
        const auto showEveryAircraft = qScopeGuard([&] { quadTree.setFilterPredicate(nullptr); });
        TARNPlaneDataManager& data = TARNPlaneDataManager::sharedInstance();
        const bool hadFullPoll = data.hasReceivedFullPoll();
        data.setPlaybackActive(takenUpBy == QLatin1String("playback chunk"));
        const auto backToLive = qScopeGuard([&] {
            data.setPlaybackActive(false);
            data.setHasReceivedFullPoll(hadFullPoll);
        });
        putMarkers({ plane });
        if (byFlightNumber)
            data.setPlaneFltNoToSelect(QStringLiteral("SV123"), pan);
        else
            data.setAnnotationIdentifierToSelect(QStringLiteral("abc123"), pan);
        if (takenUpBy == QLatin1String("provider change")) {
            // As the map view controller of the new provider does.
            fixture.view->attemptToSelectAnnotationOfInterest(false);
        } else {
            data.setHasReceivedFullPoll(true);
            sv::NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
        }
        QVERIFY(data.planeFltNoToSelect().isNull() && data.annotationIdentifierToSelect().isNull());
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(!fixture.host.requestedSelection);
        QVERIFY(!fixture.view->selectedAnnotation());
        if (message.isEmpty()) {
            QVERIFY(fixture.host.alerts.empty());
            return;
        }
        QTRY_COMPARE(fixture.host.alerts.size(), size_t(1));
        sv::AlertController& alert = *fixture.host.alerts.front();
        QCOMPARE(alert.alertTitle(), QStringLiteral("Hidden by filters"));
        QCOMPARE(alert.message(), message);
        QStringList titles;
        for (const auto& action : alert.actions())
            titles << action.title;
        QCOMPARE(titles, buttons);
        alert.actions()[1].handler();
        if (byFlightNumber)
            QCOMPARE(fixture.host.oneShotAlert, QStringLiteral("SV123"));
        else
            QCOMPARE(fixture.host.planeHistory, QStringLiteral("abc123"));
    }

    void pendingMarkerFoundIsSelectedAndPannedTo()
    {
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        TARNPlaneDataManager::sharedInstance().setPlaneFltNoToSelect(QStringLiteral("SV123"), true);
        fixture.view->attemptToSelectAnnotationOfInterest(true);
        QCOMPARE(fixture.host.requestedSelection, TARNAnnotationPtr(plane));
        QCOMPARE(fixture.host.requestedZoom, 8.0);
        QVERIFY(fixture.host.requestedMakeVisible);
        QVERIFY(TARNPlaneDataManager::sharedInstance().planeFltNoToSelect().isNull());
    }

    void handoffActivityDescribesTheSelection()
    {
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        auto airport = makeAirport(0.5, 0.5);
        putMarkers({ plane, airport });
        const QString website = sv::ServiceConfiguration::shared().websiteURL();

        fixture.view->selectAnnotation(plane);
        TARNUserActivity flight;
        fixture.view->updateHandoffUserActivity(flight);
        QCOMPARE(flight.activityType, QStringLiteral("net.skyvane.activity.selectedplane"));
        QCOMPARE(flight.webpageURL.toString(), website + QStringLiteral("/flight/SVA123"));
        QCOMPARE(flight.userInfo.value(QStringLiteral("flight")).toString(), QStringLiteral("SV123"));
        QCOMPARE(flight.title, QStringLiteral("Live Flight - SVA123"));
        QVERIFY(flight.contentDescription.startsWith(QStringLiteral("SV123 is currently in the air\n")));
        QCOMPARE(flight.keywords, (QSet<QString> { QStringLiteral("SVA123"), QStringLiteral("SV123") }));
        QVERIFY(flight.eligibleForHandoff && !flight.eligibleForSearch);

        fixture.view->selectAnnotation(airport);
        TARNUserActivity place;
        fixture.view->updateHandoffUserActivity(place);
        QCOMPARE(place.userInfo.value(QStringLiteral("airport")).toString(), QStringLiteral("XSKV"));
        QCOMPARE(place.webpageURL.toString(), website + QStringLiteral("/airport/XSKV"));
        QCOMPARE(place.title, QStringLiteral("Skyvane Field"));
    }

    void handoffLinkEscapesTheCallSignOrFallsBackToTheSiteRoot_data()
    {
        QTest::addColumn<QByteArray>("callsign");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QByteArray("SVA123") << QStringLiteral("/flight/SVA123");
        QTest::newRow("space and slash are escaped") << QByteArray("SV A/1") << QStringLiteral("/flight/SV%20A%2F1");
        QTest::newRow("no call sign") << QByteArray() << QStringLiteral("/");
    }
    void handoffLinkEscapesTheCallSignOrFallsBackToTheSiteRoot()
    {
        QFETCH(QByteArray, callsign);
        QFETCH(QString, path);
        MapViewFixture fixture;
        PlaneFields fields;
        fields.callsign = callsign.constData();
        auto plane = makePlane(fields);
        putMarkers({ plane });
        fixture.view->selectAnnotation(plane);
        TARNUserActivity flight;
        fixture.view->updateHandoffUserActivity(flight);
        QCOMPARE(flight.webpageURL.toEncoded(), (sv::ServiceConfiguration::shared().websiteURL() + path).toUtf8());
    }

    void selectingAnotherMarkerInvalidatesTheHandoffActivity()
    {
        MapViewFixture fixture;
        auto plane = makePlane(PlaneFields {});
        putMarkers({ plane });
        fixture.view->selectAnnotation(plane);
        auto activity = std::make_shared<TARNUserActivity>();
        fixture.view->setAnnotationSelectionActivity(activity);
        fixture.view->selectAnnotation(nullptr);
        QVERIFY(!activity->valid);
        QVERIFY(!fixture.view->annotationSelectionActivity());
    }
};

QTEST_MAIN(MapViewSelectionTest)
#include "tst_mapviewselection.moc"
