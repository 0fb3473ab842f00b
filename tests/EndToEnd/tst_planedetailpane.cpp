#include "PlaneDetailFixture.h"

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <TARNUI/UIImageViewAligned.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/DetailActivityProvider.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QUrlQuery>

#include <algorithm>
namespace {
constexpr int kPollTimeout = 60000;
} // namespace

// The shipped application against the reference service: a click on an aircraft on the map
// opens the pane with that aircraft's detail, whose texts agree with what the service says of
// the aircraft and with the marker the user clicked.
class TestPlaneDetailPane : public QObject, protected PlaneDetailFixture {
    Q_OBJECT

    // Aircraft each alone on screen (see clickableAircraft); when asked, only airliners in flight.
    std::vector<TARNPlanePtr> clickableAircraft(bool airlinersOnly) const
    {
        return PlaneDetailFixture::clickableAircraft([airlinersOnly](const PlaneDetailAircraft& fields) {
            return !airlinersOnly || (!fields.fltno.isEmpty() && fields.altitude >= 10000);
        });
    }

    // Why the aircraft is not among the clickable ones, for a failure's message.
    QString whyNotClickable(const TARNPlanePtr& plane) const
    {
        const QString reg = PlaneDetailAircraft::of(*plane).reg;
        const double lastFrame = overlay()->lastFrameRenderTS();
        const LoneMarkers lone(TARNQuadTreeManager::sharedInstance().fetchAllObjects(), lastFrame);
        if (!lone.drawn(*plane))
            return reg + QStringLiteral(" not drawn");
        QStringList near;
        for (const QPointF& other : lone.neighbours(plane->screenPoint()))
            near << QStringLiteral("(%1, %2)").arg(other.x()).arg(other.y());
        return QStringLiteral("%1 drawn at (%2, %3) on a map of %4x%5, markers near: %6")
            .arg(reg)
            .arg(plane->screenPoint().x())
            .arg(plane->screenPoint().y())
            .arg(container()->mapVC()->view()->width())
            .arg(container()->mapVC()->view()->height())
            .arg(near.join(QLatin1Char(' ')));
    }

    // Private aircraft in flight, as the service itself has them: its detail has flight data
    // but no timetable in them (no seats, classes or service type), for the service keeps none
    // for private flying. Airliners flying without a flight number are not among them.
    std::vector<TARNPlanePtr> privateAircraftInFlight(size_t wanted) const
    {
        std::vector<TARNPlanePtr> found;
        const TARNMarkerCollection all = TARNQuadTreeManager::sharedInstance().fetchAllObjects();
        for (const auto& marker : all.value(QStringLiteral("TARNPlane"))) {
            auto aircraft = std::dynamic_pointer_cast<TARNPlane>(marker);
            if (!aircraft || (detail() && aircraft == detail()->plane()))
                continue;
            const PlaneDetailAircraft fields = PlaneDetailAircraft::of(*aircraft);
            // In flight, away from the airports' own markers.
            if (!fields.fltno.isEmpty() || fields.altitude < 3000 || fields.reg.isEmpty()
                || fields.reg.startsWith(QLatin1Char('z')))
                continue;
            const QJsonObject flightData = serviceDetail(fields).value(QStringLiteral("flightData")).toObject();
            if (flightData.isEmpty() || flightData.contains(QStringLiteral("seats")))
                continue;
            found.push_back(aircraft);
            if (found.size() == wanted)
                break;
        }
        return found;
    }

    // A clickable airliner whose detail names the airports it flies between (the service leaves
    // the route out of a few details), so that the pane has a route to measure along.
    TARNPlanePtr clickableAirliner() const
    {
        for (const TARNPlanePtr& plane : clickableAircraft(true)) {
            const QJsonObject status
                = serviceDetail(PlaneDetailAircraft::of(*plane)).value(QStringLiteral("statusData")).toObject();
            if (status.contains(QStringLiteral("departureApt")) && status.contains(QStringLiteral("arrivalApt")))
                return plane;
        }
        return nullptr;
    }

    template <typename Cell> Cell* cellAt(int section, int item) const
    {
        return dynamic_cast<Cell*>(
            detail()->detailCollectionView()->cellForItemAtIndexPath(sv::IndexPath(section, item)));
    }

    void scrollTo(int section, int item)
    {
        detail()->detailCollectionView()->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(section, item), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
    }

    // Clicks the middle of an item, scrolled into view.
    void clickItem(int section, int item)
    {
        sv::CollectionView* list = detail()->detailCollectionView();
        scrollTo(section, item);
        sv::CollectionViewCell* cell = list->cellForItemAtIndexPath(sv::IndexPath(section, item));
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    }

private slots:
    void initTestCase() { launch(); }

    void cleanupTestCase() { app.reset(); }

    void clickingAnAircraftShowsItsDetailAsTheServiceHasIt()
    {
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        overlay()->setNeedsDataReload(true);
        // Markers move on between the choice and the click; a click that selected another is
        // made again on a fresh choice.
        TARNPlanePtr plane;
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT((plane = clickableAirliner()) != nullptr, kPollTimeout);
            selected = clickSelects(plane);
        }
        QVERIFY2(selected, "three clicks on an aircraft alone on the map selected another");
        const PlaneDetailAircraft fields = PlaneDetailAircraft::of(*plane);
        QTRY_VERIFY_WITH_TIMEOUT(detail() != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->loading(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane()->paneIsMoving(), 10000);
        QCOMPARE(detail()->plane(), plane);

        // Registration and flight, as the marker has them.
        QCOMPARE(detail()->titleLabel()->attributedText().string(),
            QStringLiteral("Reg %1   Flight No. %2").arg(fields.reg, fields.fltno));

        const QJsonObject reply = serviceDetail(fields);
        QVERIFY(!reply.isEmpty());
        const QJsonObject status = reply.value(QStringLiteral("statusData")).toObject();
        const QJsonObject aircraftData = reply.value(QStringLiteral("aircraftData")).toObject();

        // The route's airports and the type as the service gives them.
        WAITFOR_VERIFY(cellAt<PlaneDetailHeaderCell>(0, 0));
        auto* header = cellAt<PlaneDetailHeaderCell>(0, 0);
        if (!status.isEmpty()) {
            QCOMPARE(header->departureAirportCode()->text(), status.value(QStringLiteral("departureApt")).toString());
            QCOMPARE(header->arrivalAirportCode()->text(), status.value(QStringLiteral("arrivalApt")).toString());
        }
        const QString type = aircraftData.value(QStringLiteral("aircraftFullType")).toString();
        if (!type.isEmpty())
            QVERIFY2(header->statusLabel()->text().endsWith(QStringLiteral(" · ") + type),
                qPrintable(header->statusLabel()->text()));

        // Live values in the user's units, agreeing with the clicked marker; they move on.
        auto& units = TARNFlightDataManager::sharedInstance();
        auto* live = cellAt<PlaneDetailGraphDataCell>(2, 1);
        QVERIFY(live);
        // The marker may hear of a new speed meanwhile; the detail glides to it within a second.
        const auto markerSpeed = [&] { return units.formattedSpeedWithKnots(PlaneDetailAircraft::of(*plane).speed); };
        QTRY_COMPARE_WITH_TIMEOUT(live->columnValue(2)->text(), markerSpeed(), waitfor::kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(header->statusLabel()->text().contains(markerSpeed()),
            qPrintable(header->statusLabel()->text()), waitfor::kTimeout);
        const QString altitude = live->columnValue(1)->text();
        QVERIFY(!altitude.isEmpty());
        auto* identifiers = cellAt<PlaneDetailThreeColumnCell>(2, 0);
        QVERIFY(identifiers);
        QCOMPARE(identifiers->columnValue(1)->text(), fields.reg);
        QCOMPARE(identifiers->columnValue(2)->text(), fields.fltno);

        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-pane.png")));
    }

    void theExpansionRowOpensTheExtendedLiveData()
    {
        QVERIFY(detail());
        const int rows = detail()->detailCollectionView()->numberOfItemsInSection(2);
        clickItem(2, rows - 1);
        WAITFOR_COMPARE(detail()->detailCollectionView()->numberOfSections(), 6);
        WAITFOR_VERIFY(cellAt<PlaneDetailThreeColumnCell>(3, 0));
        auto* extended = cellAt<PlaneDetailThreeColumnCell>(3, 0);
        for (int column = 1; column <= 3; ++column)
            QVERIFY(!extended->columnValue(column)->text().isEmpty());
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-extended.png")));
        clickItem(2, rows - 1);
        WAITFOR_COMPARE(detail()->detailCollectionView()->numberOfSections(), 5);
    }

    void theAltitudeColumnShowsTheGraphOfTheFlightPath()
    {
        QVERIFY(detail());
        // The map asks for the selected aircraft's path; the detail draws it once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(detail()->graphView()->data().size() > 1, 30000);
        auto* live = cellAt<PlaneDetailGraphDataCell>(2, 1);
        QVERIFY(live);
        QTest::mouseClick(live->columnButton(1), Qt::LeftButton);
        WAITFOR_VERIFY(detail()->showingGraph());
        WAITFOR_COMPARE(detail()->detailCollectionView()->numberOfItemsInSection(2), 4);
        WAITFOR_VERIFY(detail()->graphView()->isVisible());
        QVERIFY(!detail()->graphView()->renderData().empty());
        // The row slides in (slower on a busy machine); the picture is for after it has.
        QTRY_VERIFY_WITH_TIMEOUT(detail()->graphView()->height() > 100, 10000);
        WAITFOR_VERIFY(!detail()->detailCollectionView()->isAnimatingUpdates());
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-graph.png")));
    }

    void liveValuesMoveOnAndKeepToTheMarker()
    {
        QVERIFY(detail());
        QVERIFY(detail()->data().departureAirport() && detail()->data().arrivalAirport());
        auto* overview = cellAt<PlaneDetailExpandedOverviewCell>(1, 0);
        QVERIFY(overview);
        // Between the service's reports the aircraft flies on, and so do its distances.
        const QString flown = overview->distanceTravelled()->text();
        QTRY_VERIFY_WITH_TIMEOUT(overview->distanceTravelled()->text() != flown, 30000);
        // Once the map hears of the aircraft again, the detail shows what the marker now says.
        const double reported = PlaneDetailAircraft::of(*detail()->plane()).lastUpdatedTS;
        QTRY_VERIFY_WITH_TIMEOUT(PlaneDetailAircraft::of(*detail()->plane()).lastUpdatedTS > reported, kPollTimeout);
        auto& units = TARNFlightDataManager::sharedInstance();
        auto* live = cellAt<PlaneDetailGraphDataCell>(2, 1);
        QVERIFY(live);
        QTRY_COMPARE_WITH_TIMEOUT(live->columnValue(2)->text(),
            units.formattedSpeedWithKnots(PlaneDetailAircraft::of(*detail()->plane()).speed), waitfor::kTimeout);
    }

    void theDetailShowsTheAircraftsPictures()
    {
        QVERIFY(detail());
        const QJsonObject reply = serviceDetail(PlaneDetailAircraft::of(*detail()->plane()));
        const QJsonObject aircraftData = reply.value(QStringLiteral("aircraftData")).toObject();
        const bool airline = aircraftData.contains(QStringLiteral("airlineICAO"));

        // The type's picture heads the aircraft rows: the service's drawing for an airline's
        // aircraft, our own stand-in otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->data().aircraftImage().isNull(), 20000);
        const QImage standIn = sv::imageNamed(QStringLiteral("planeNoImage"));
        if (airline)
            QTRY_VERIFY_WITH_TIMEOUT(detail()->data().aircraftImage() != standIn, 20000);
        scrollTo(3, 0);
        auto* typeRow = cellAt<PlaneDetailAircraftImageCell>(3, 0);
        QVERIFY(typeRow);
        WAITFOR_VERIFY(typeRow->imageView()->image().cacheKey() == detail()->data().aircraftImage().cacheKey());

        // The airline's logo beside its name.
        if (airline) {
            QTRY_VERIFY_WITH_TIMEOUT(!detail()->data().airlineImage().isNull(), 20000);
            scrollTo(4, 0);
            auto* airlineRow = cellAt<PlaneDetailFlightHeaderCell>(4, 0);
            QVERIFY(airlineRow);
            WAITFOR_VERIFY(!airlineRow->airlineImageView()->image().isNull());
        }

        // The first photograph whose thumbnail the service hosts itself in the header, when there
        // is one: another site's is never fetched.
        const QJsonArray photos = reply.value(QStringLiteral("photos")).toArray();
        const bool ownThumbnail = std::any_of(photos.begin(), photos.end(), [this](const QJsonValue& photo) {
            return photo.toObject().value(QStringLiteral("thumbnailPath")).toString().startsWith(serviceURL);
        });
        scrollTo(0, 0);
        auto* header = cellAt<PlaneDetailHeaderCell>(0, 0);
        QVERIFY(header);
        if (ownThumbnail) {
            QTRY_VERIFY_WITH_TIMEOUT(!header->photoImageView()->image().isNull(), 20000);
            QVERIFY(!header->noPhotoLabel()->isVisible());
        } else if (photos.isEmpty()) {
            WAITFOR_VERIFY(header->noPhotoLabel()->isVisible());
        }
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-pictures.png")));
    }

    void theShareSheetOffersTextsAboutTheAircraft()
    {
        QVERIFY(detail());
        const PlaneDetailAircraft fields = PlaneDetailAircraft::of(*detail()->plane());
        QTest::mouseClick(detail()->shareButton(), Qt::LeftButton);
        sv::ActivityViewController* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = qobject_cast<sv::ActivityViewController*>(pane()->presentedViewController())), 10000);

        // The sheet shares the aircraft's page, and the text names that page's host.
        const auto textFor = [sheet](const QString& type) {
            for (const QVariant& item : sheet->itemsForActivityType(type))
                if (item.typeId() == QMetaType::QString)
                    return item.toString();
            return QString();
        };
        QUrl page;
        for (const QVariant& item : sheet->itemsForActivityType(sv::ActivityType::Mail))
            if (item.typeId() == QMetaType::QUrl)
                page = item.toUrl();
        QVERIFY(page.isValid());
        QCOMPARE(textFor(sv::ActivityType::Mail),
            QStringLiteral("Tracking %1 (%2) using %3").arg(fields.reg, fields.fltno, page.host()));
        QCOMPARE(textFor(sv::ActivityType::PostToTwitter),
            QStringLiteral("Tracking %1 (%2) using %3")
                .arg(fields.reg, fields.fltno, DetailActivityProvider::shareHandle()));
        QCOMPARE(textFor(sv::ActivityType::OpenInBrowser), QString());
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-share.png")));

        sheet->cancel();
        WAITFOR_VERIFY(!pane()->presentedViewController());
    }

    // A private aircraft flies no timetable: the service's reply has no schedule for it, and
    // the flight's rows say so.
    void anAircraftWithoutTimetableSaysItsFlightDetailsAreUnknown()
    {
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        // Markers stand still between polls, so that the click lands on the one chosen.
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        const auto moveAgain = qScopeGuard([] { TARNSettingsManager::sharedInstance().setMovePlanes(true); });
        const std::vector<TARNPlanePtr> candidates = privateAircraftInFlight(5);
        QVERIFY2(!candidates.empty(), "the service has no private aircraft in flight");
        // Private aircraft fly where many others fly: the map is brought close to one, so that
        // it stands alone in the middle.
        TARNPlanePtr plane;
        QStringList missed;
        for (const TARNPlanePtr& candidate : candidates) {
            app->delegate->mapVC()->mapView()->setCenterCoordinateAndZoom(candidate->coordinate(), 12.0);
            overlay()->setNeedsDataReload(true);
            const auto clickable = [&] {
                const std::vector<TARNPlanePtr> found = clickableAircraft(false);
                return std::find(found.cbegin(), found.cend(), candidate) != found.cend();
            };
            if (!QTest::qWaitFor(clickable, 10000)) {
                missed << whyNotClickable(candidate);
                continue;
            }
            if (clickSelects(candidate)) {
                plane = candidate;
                break;
            }
            missed << PlaneDetailAircraft::of(*candidate).reg + QStringLiteral(": the click selected another");
        }
        QVERIFY2(plane,
            qPrintable(
                QStringLiteral("no private aircraft could be clicked alone: ") + missed.join(QStringLiteral("; "))));
        QTRY_VERIFY_WITH_TIMEOUT(detail() && detail()->plane() == plane, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!detail()->loading(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane()->paneIsMoving(), 10000);
        const QJsonObject reply = serviceDetail(PlaneDetailAircraft::of(*plane));
        QVERIFY(!reply.value(QStringLiteral("flightData")).toObject().contains(QStringLiteral("seats")));

        const std::optional<int> flight = detail()->indexOfSection(DetailSections::flight);
        QVERIFY(flight);
        const QString unknown = sv::localizedString("Unknown");
        // No airline: no logo beside the flight, not even the one of the airliner shown before.
        scrollTo(*flight, 0);
        auto* flightHeader = cellAt<PlaneDetailFlightHeaderCell>(*flight, 0);
        QVERIFY(flightHeader);
        QVERIFY(detail()->data().airlineImage().isNull());
        QVERIFY(flightHeader->airlineImageView()->image().isNull());
        // No days of operation: the weekday strip is dimmed.
        scrollTo(*flight, 1);
        auto* days = cellAt<PlaneDetailDaysOfOperationCell>(*flight, 1);
        QVERIFY(days);
        QCOMPARE(sv::alpha(days->daysOfOperationView()), 0.5);

        // The flight's own rows, opened: every schedule value is unknown.
        const int sections = detail()->detailCollectionView()->numberOfSections();
        clickItem(*flight, 2);
        WAITFOR_COMPARE(detail()->detailCollectionView()->numberOfSections(), sections + 1);
        const int extended = *flight + 1;
        scrollTo(extended, 0);
        WAITFOR_VERIFY(cellAt<PlaneDetailThreeColumnCell>(extended, 0));
        auto* capacities = cellAt<PlaneDetailThreeColumnCell>(extended, 0);
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(capacities->columnValue(column)->text(), unknown);
        for (int item = 1; item <= 3; ++item) {
            scrollTo(extended, item);
            auto* row = cellAt<PlaneDetailSingleColumnCell>(extended, item);
            QVERIFY(row);
            QCOMPARE(row->valueLabel()->text(), unknown);
        }
        scrollTo(extended, 0);
        detail()->view()->window()->grab().save(screenshotPath(QStringLiteral("planedetail-unknown.png")));
        clickItem(*flight, 2);
        WAITFOR_COMPARE(detail()->detailCollectionView()->numberOfSections(), sections);
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestPlaneDetailPane test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_planedetailpane.moc"
