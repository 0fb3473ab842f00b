#include "AppHarness.h"
#include "LoneMarkers.h"
#include "ScreenWalk.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNAnnotationView.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/DateFormatStyle.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Map/MapAnnotationView.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/Window.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNHistoryDetailViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapFeatures/TARNRouteProgressView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>

namespace {
constexpr int kPollTimeout = 60000;
constexpr int kSettleTimeout = 10000;

// How many pixels of `image` inside `area` (window points) pass `test`.
template <typename Test> int pixelsWhere(const QImage& image, const QRect& area, Test test)
{
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio); ++y)
        for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio); ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && test(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool isText(const QColor& c)
{
    return c.red() < 170 && c.green() < 170 && c.blue() < 170;
}

bool isWhite(const QColor& c)
{
    return c.red() >= 250 && c.green() >= 250 && c.blue() >= 250;
}

// The mean lightness (0 to 255) of `image` inside `area` (window points).
double lightness(const QImage& image, const QRect& area)
{
    const qreal ratio = image.devicePixelRatio();
    double sum = 0;
    qint64 count = 0;
    for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio); y += 2)
        for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio); x += 2)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
                sum += image.pixelColor(x, y).lightness();
                ++count;
            }
    return count ? sum / double(count) : 0;
}

} // namespace

// The flight histories and the detail pane as a user meets them, against the reference service:
// a past flight's own map with its airports and their callouts, the history of an aircraft whose
// flight in progress has no call sign, and the pane as the window changes size and idiom.
class TestHistoryEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }
    sv::Window* window() const { return app->delegate->window(); }
    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
    }
    // The history's screens, over the map screen or over the pane that opened them.
    sv::NavigationController* presentedStack() const
    {
        return qobject_cast<sv::NavigationController*>(container()->frontmostPresentedViewController());
    }

    // The live aircraft on the map, flying and with a flight number.
    std::vector<std::shared_ptr<TARNPlane>> flyingAircraft() const
    {
        std::vector<std::shared_ptr<TARNPlane>> found;
        for (const TARNAnnotationPtr& marker :
            TARNQuadTreeManager::sharedInstance().fetchObjectsWithLatLngBounds(sv::mapRectWorld()))
            if (marker->isPlane()) {
                auto plane = std::static_pointer_cast<TARNPlane>(marker);
                if (plane->altitude() > 10000 && !plane->fltno().isEmpty() && !plane->reg().isEmpty())
                    found.push_back(plane);
            }
        return found;
    }

    // A flying aircraft that its flight number names alone. A link by flight number selects the
    // first aircraft found with it, and a few numbers are flown by two aircraft at once (or
    // reported in two classes): another than the one meant may open.
    std::shared_ptr<TARNPlane> aircraftItsFlightNumberNames() const
    {
        QHash<QString, int> carriers;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNMarkerDictionary& markers : collection)
                for (const TARNAnnotationPtr& marker : markers)
                    if (marker->isPlane())
                        ++carriers[static_cast<const TARNPlane&>(*marker).fltno()];
        });
        for (const std::shared_ptr<TARNPlane>& plane : flyingAircraft())
            if (carriers.value(plane->fltno()) == 1)
                return plane;
        return nullptr;
    }

    TARNHistoryViewController* openHistory(const QString& hex)
    {
        container()->showPlaneHistoryForADSHEX(hex);
        return shownHistory();
    }

    // The history in front, once its flights are listed.
    TARNHistoryViewController* shownHistory()
    {
        TARNHistoryViewController* history = nullptr;
        [&] {
            WAITFOR_VERIFY(presentedStack()
                && (history = qobject_cast<TARNHistoryViewController*>(presentedStack()->viewControllers().first())));
            QTRY_VERIFY_WITH_TIMEOUT(history->hasLoaded(), kPollTimeout);
            WAITFOR_VERIFY(history->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(0, 0)));
        }();
        return history;
    }

    // The screens in front of the map go; a pane stays.
    void closeScreens()
    {
        sv::ViewController* under = pane() && container()->presentedViewController() == pane()
            ? static_cast<sv::ViewController*>(pane())
            : container();
        if (under->presentedViewController())
            under->dismissViewController(false);
        WAITFOR_VERIFY(!under->presentedViewController());
    }

    // Selects a flying aircraft the way a link does and waits for its pane to rest in `state`.
    std::shared_ptr<TARNPlane> openPaneOfAFlyingAircraft(PaneState state)
    {
        std::shared_ptr<TARNPlane> plane;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((plane = aircraftItsFlightNumberNames()), kPollTimeout);
            planes().setPlaneFltNoToSelect(plane->fltno(), true);
            planes().performFullPollInBackground(false);
            QTRY_VERIFY_WITH_TIMEOUT(
                pane() && pane()->currentState() == state && !pane()->paneIsMoving() && pane()->annotation() == plane,
                kPollTimeout);
        }();
        return plane;
    }

    // The tablet's pane at rest at its side and the map beside it drawn whole: what a picture
    // then shows beside the pane is the map.
    [[nodiscard]] bool settledBesideTheMap() const
    {
        return QTest::qWaitFor([this] { return pane() && !pane()->paneIsMoving(); }, kSettleTimeout)
            && waitfor::windowAtRest(window())
            && QTest::qWaitFor([this] { return container()->mapVC()->mapView()->isFullyLoaded(); }, kPollTimeout);
    }

    void closePane()
    {
        container()->mapVC()->glMapView()->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), kSettleTimeout);
    }

    // The past flight of a flying aircraft, opened from its history, that can be replayed:
    // the newest listed under another number than the one flown now (told in `liveNumber`).
    // `open` opens an aircraft's history as the test's user does; by default the map screen
    // opens it.
    TARNHistoryDetailViewController* pastFlightToReplay(QString* liveNumber = nullptr,
        TARNHistoryViewController* (TestHistoryEndToEnd::*open)(const std::shared_ptr<TARNPlane>&) = nullptr)
    {
        // After a replay the live aircraft come back with the first full poll.
        if (!QTest::qWaitFor([this] { return flyingAircraft().size() > 100; }, kPollTimeout))
            return nullptr;
        for (const auto& plane : flyingAircraft()) {
            TARNHistoryViewController* history = open ? (this->*open)(plane) : openHistory(plane->adshex());
            if (!history)
                return nullptr;
            std::optional<sv::IndexPath> past;
            for (int section = 0; section < history->flights().size() && !past; ++section)
                for (int row = 0; row < history->flights().at(section).second.size(); ++row)
                    if (history->flights().at(section).second.at(row).designator() != plane->fltno()) {
                        past = sv::IndexPath::forRow(row, section);
                        break;
                    }
            if (past) {
                history->tableViewDidSelectRowAtIndexPath(*history->tableView(), *past);
                TARNHistoryDetailViewController* detail = nullptr;
                if (!QTest::qWaitFor(
                        [&] {
                            return (detail = qobject_cast<TARNHistoryDetailViewController*>(
                                        presentedStack()->topViewController()))
                                && detail->hasLoaded();
                        },
                        kPollTimeout))
                    return nullptr;
                if (detail->playbackButtonItem() && detail->airportLocations().size() == 2) {
                    if (liveNumber)
                        *liveNumber = plane->fltno();
                    return detail;
                }
            }
            closeScreens();
        }
        return nullptr;
    }

    // The history of `plane` as its pane opens it: the user selects the aircraft, opens its
    // pane whole and clicks History beside its type.
    TARNHistoryViewController* historyFromThePaneOpenedWhole(const std::shared_ptr<TARNPlane>& plane)
    {
        container()->mapVC()->glMapView()->selectAnnotation(plane);
        PlaneDetailViewController* content = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    return pane() && pane()->annotation() == plane && !pane()->paneIsMoving()
                        && pane()->currentState() != PaneState::Closed
                        && (content = dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController()))
                        && !content->loading();
                },
                kPollTimeout))
            return nullptr;
        if (pane()->currentState() != PaneState::Open) {
            QTest::mouseClick(pane()->tabBarView()->collapseButton(), Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(); },
                    kSettleTimeout))
                return nullptr;
        }
        const std::optional<int> section = content->indexOfSection(DetailSections::aircraft);
        if (!section)
            return nullptr;
        const sv::IndexPath typeRow(*section, 1);
        sv::CollectionView* list = content->detailCollectionView();
        list->scrollToItemAtIndexPathAtScrollPosition(
            typeRow, sv::CollectionView::ScrollPosition::CenteredVertically, false);
        PlaneDetailTwoColumnCell* cell = nullptr;
        if (!waitfor::listAtRest(list) || !QTest::qWaitFor([&] {
                cell = dynamic_cast<PlaneDetailTwoColumnCell*>(list->cellForItemAtIndexPath(typeRow));
                return cell && cell->columnTwoButton()->isVisible() && cell->columnTwoButton()->isEnabled();
            }))
            return nullptr;
        QTest::mouseClick(cell->columnTwoButton(), Qt::LeftButton);
        return shownHistory();
    }

    // The pane of the replayed flight, once it has come to rest with its detail loaded.
    PlaneDetailViewController* replayedFlightsPane()
    {
        PlaneDetailViewController* content = nullptr;
        [&] {
            WAITFOR_VERIFY(planes().playbackActive());
            // A pane presented rests closed for a moment before it rises, and its button, out
            // of sight, would take it only as far as its preview.
            QTRY_VERIFY_WITH_TIMEOUT(pane() && pane()->currentState() != PaneState::Closed && !pane()->paneIsMoving()
                    && pane()->annotation() && pane()->annotation()->isPlane()
                    && (content = dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController())),
                kPollTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(!content->loading() && content->titleLabel()->isVisible(), kPollTimeout);
        }();
        return content;
    }

    // A row for each idiom the window plays: a tablet's, and a phone's (see playingPhone).
    static void addIdiomRows()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("tablet") << false;
        QTest::newRow("phone") << true;
    }

    // With `phone`, the window plays a phone in the size `--idiom phone` gives it (430 by 900)
    // until the guard this answers goes; then it is the tablet it was, as wide as it was. Either
    // way the window plays the idiom asked for once this returns.
    [[nodiscard]] auto playingPhone(bool phone)
    {
        const QSize wide = window()->size();
        auto restore = qScopeGuard([this, wide] {
            sv::Window::setForcedIdiom(std::nullopt);
            window()->resize(wide);
        });
        if (phone) {
            sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
            window()->resize(430, 900);
        }
        [&] {
            WAITFOR_VERIFY(window()->traitCollection().idiom
                == (phone ? sv::UserInterfaceIdiom::Phone : sv::UserInterfaceIdiom::Pad));
        }();
        return restore;
    }

    // Replays a past flight from its page and opens its pane whole (the phone's opens on its
    // preview; its button opens it whole); null when that does not come.
    PlaneDetailViewController* replayInOpenPane(TARNHistoryDetailViewController& history, bool phone)
    {
        history.playbackButtonItem()->trigger();
        PlaneDetailViewController* content = replayedFlightsPane();
        if (!content)
            return nullptr;
        const QPointer<DetailPresentationViewController> clicked = pane();
        const TARNAnnotationPtr shown = clicked->annotation();
        const PaneState before = clicked->currentState();
        if (phone && before != PaneState::Open)
            QTest::mouseClick(clicked->tabBarView()->collapseButton(), Qt::LeftButton);
        const bool open = QTest::qWaitFor(
            [this] { return pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(); }, kSettleTimeout);
        if (!open)
            qWarning() << "the pane did not open: it was" << int(before) << "and is"
                       << (pane() ? int(pane()->currentState()) : -1) << "moving" << (pane() && pane()->paneIsMoving())
                       << "the same pane" << (pane() == clicked) << "the same aircraft"
                       << (pane() && pane()->annotation() == shown) << "content the same"
                       << (pane() && pane()->contentViewController() == content);
        return open ? content : nullptr;
    }

    // Runs the replay at the strip's fastest until the aircraft is off the ground and fast enough
    // to be reckoned on, then holds it there as the strip's pause button does.
    bool replayUntilAirborneThenHold(const TARNPlane& plane)
    {
        auto* strip = qobject_cast<TARNPlaybackViewController*>(container()->playbackVC());
        if (!strip)
            return false;
        strip->speedSlider()->setValue(strip->speedSlider()->maxValue());
        const bool airborne = QTest::qWaitFor(
            [&] {
                const PlaneDetailAircraft now = PlaneDetailAircraft::of(plane);
                return now.altitude > 5000 && now.speed > 200;
            },
            kPollTimeout);
        strip->playButtonPressed();
        return airborne && planes().playbackPaused();
    }

    // The values of a row of the pane's list as they read on screen, as far as each is drawn
    // ("Unknown" for a value not known), scrolled into view; empty while the row is not there.
    static QString rowOf(PlaneDetailViewController& content, int section, int item)
    {
        sv::CollectionView* list = content.detailCollectionView();
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(section, item), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        QCoreApplication::processEvents();
        auto* cell
            = dynamic_cast<PlaneDetailThreeColumnCell*>(list->cellForItemAtIndexPath(sv::IndexPath(section, item)));
        if (!cell || !cell->isVisible())
            return {};
        QStringList values;
        for (int column = 1; column <= 3; ++column)
            values << qobject_cast<sv::TruncatingLabel*>(cell->columnValue(column))->shownText();
        return values.join(QStringLiteral(" | "));
    }

    // The recorded path of a replayed flight as the service gives it, by the time of each point.
    QHash<qint64, QJsonArray> recordedPath(int64_t flightId) const
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(serviceURL
            + QStringLiteral("APPAPIv4/playback/planeFlightPath.php?flight_id=%1&timestamp=0").arg(flightId)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QHash<qint64, QJsonArray> points;
        if (!finished.wait(kPollTimeout))
            return points;
        for (const QJsonValue point :
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("path")).toArray())
            points.insert(qint64(point.toArray().at(4).toDouble()), point.toArray());
        return points;
    }

    template <typename Cell> Cell* visibleCell() const
    {
        for (Cell* cell : window()->findChildren<Cell*>())
            if (cell->isVisible())
                return cell;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        serviceURL = service.start();
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(serviceURL);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        // The poll's aircraft reach the marker collection a moment after it is applied.
        QTRY_VERIFY_WITH_TIMEOUT(flyingAircraft().size() > 100, kPollTimeout);
    }

    void cleanupTestCase() { app.reset(); }

    // Each starts from the bare map and live traffic, whatever the one before left open.
    void init()
    {
        closeScreens();
        if (container()->detailPresentationVC())
            closePane();
        if (planes().playbackActive()) {
            planes().stopPlayback();
            QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        }
    }

    void pastFlightsMapMarksItsAirportsAndNamesThemInACallout()
    {
        // The flight's track comes slowly, as from a busy service: the page stands with its
        // spinner until it comes.
        QVERIFY(
            setServiceFaults(serviceURL, QStringLiteral("slow,slow=2,path=/APPAPIv3/playback/getHistoricFlightData")));
        const auto healed = qScopeGuard([this] { setServiceFaults(serviceURL, QString()); });
        // A flight of two known airports: the first of the aircraft's history whose route does.
        TARNHistoryDetailViewController* detail = nullptr;
        for (const auto& plane : flyingAircraft()) {
            TARNHistoryViewController* history = openHistory(plane->adshex());
            QVERIFY(history);
            sv::TableViewCell* first = history->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(0, 0));
            QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
            WAITFOR_VERIFY(
                (detail = qobject_cast<TARNHistoryDetailViewController*>(presentedStack()->topViewController())));
            if (detail->airportLocations().size() == 2)
                break;
            detail = nullptr;
            closeScreens();
        }
        QVERIFY(detail);
        sv::MapView* map = detail->mapView();
        const QList<TARNAnnotationView*> markers = map->findChildren<TARNAnnotationView*>();
        QCOMPARE(markers.size(), 2);

        // The moment the track has come, a click on the arrival airport opens its callout with
        // the airport's name and place: the spinner that fades out then takes no clicks.
        QTRY_VERIFY_WITH_TIMEOUT(detail->hasLoaded(), kPollTimeout);
        TARNAnnotationView* arrival = markers.last();
        // Inside the map, so that the click lands on the marker rather than the page beside it.
        QVERIFY(map->rect().contains(arrival->geometry().center()));
        QVERIFY(clickPinnedView(*map, *arrival, detail->airportLocations().last()));
        const QString code = detail->markers().last().code;
        const AirportNames place = TARNFlightDataManager::sharedInstance().getAirportFullNameArray(code).value();
        WAITFOR_VERIFY(map->calloutView() && map->calloutView()->isVisible());
        sv::MapCalloutView* callout = map->calloutView();
        QCOMPARE(callout->titleLabel()->text(), place.name);
        QCOMPARE(callout->subtitleLabel()->text(), QStringLiteral("%1, %2").arg(place.city, place.country));
        QTRY_VERIFY_WITH_TIMEOUT(map->isFullyLoaded(), kPollTimeout);
        QVERIFY(waitfor::windowAtRest(window()));
        WAITFOR_VERIFY(!map->isMoving());
        QImage shown = window()->grab().toImage();
        QVERIFY(shown.save(screenshotPath(QStringLiteral("skyvane-history-callout.png"))));
        // The bubble is drawn over the map: white, with the name in it.
        const QRect bubble(callout->mapTo(window(), QPoint()), callout->size());
        QVERIFY(pixelsWhere(shown, bubble, isWhite) > bubble.width() * bubble.height() / 3);
        const QRect title(callout->titleLabel()->mapTo(window(), QPoint()), callout->titleLabel()->size());
        QVERIFY(pixelsWhere(shown, title, isText) > 10);
        // The map beside the marker closes it again.
        QVERIFY(clickEmptyMap(*map, map->rect()));
        WAITFOR_VERIFY(!map->calloutView());

        // The page at rest, and its map with it: the markers are where the airports are.
        WAITFOR_VERIFY(!map->isMoving());
        shown = window()->grab().toImage();

        // The strip names both airports whole: the first name starts left of its dot.
        const QList<QLabel*> names = detail->routeView()->airportLabels();
        QCOMPARE(names.size(), 2);
        for (QLabel* name : names) {
            QVERIFY(!name->text().isEmpty());
            QCOMPARE(name->visibleRegion().boundingRect(), name->rect());
        }
        const QRect firstLetter(names.first()->mapTo(window(), QPoint(0, 0)), QSize(7, names.first()->height()));
        QVERIFY2(pixelsWhere(shown, firstLetter, isText) > 3, qPrintable(names.first()->text()));

        // Each airport is the airport marker's image where the airport is.
        const auto airportBlue = [](const QColor& c) { return c.blue() > 150 && c.blue() - c.red() > 120; };
        for (int i = 0; i < markers.size(); ++i) {
            TARNAnnotationView* marker = markers.at(i);
            QCOMPARE(marker->size(), QSize(TARNAnnotationView::kSide, TARNAnnotationView::kSide));
            QVERIFY(marker->canShowCallout());
            const QPointF at = map->pointForCoordinate(detail->airportLocations().at(i));
            QVERIFY(std::abs(marker->geometry().center().x() + 0.5 - at.x()) <= 1);
            QVERIFY(std::abs(marker->geometry().center().y() + 0.5 - at.y()) <= 1);
            const QRect drawn(marker->mapTo(window(), QPoint(0, 0)), marker->size());
            const QRect mapArea(map->mapTo(window(), QPoint()), map->size());
            QVERIFY2(pixelsWhere(shown, drawn.intersected(mapArea), airportBlue) > 10,
                qPrintable(marker->annotation()->title()));
        }
        closeScreens();
    }

    void historyListsTheFlightInProgressOfAnAircraftThatSendsNoCallsign()
    {
        std::shared_ptr<TARNPlane> silent;
        for (const auto& plane : flyingAircraft())
            if (plane->callsign().isEmpty() && plane->route().contains(QLatin1Char('-'))) {
                silent = plane;
                break;
            }
        if (!silent)
            QSKIP("no aircraft flies without a call sign at the service's instant");
        TARNHistoryViewController* history = openHistory(silent->adshex());
        QVERIFY(history);
        // The newest flight comes first: the one it flies now, by its number and its route.
        sv::TableViewCell* first = history->tableView()->cellForRowAtIndexPath(sv::IndexPath::forRow(0, 0));
        QVERIFY2(first->textLabel()->text().startsWith(silent->fltno() + QStringLiteral(" at ")),
            qPrintable(first->textLabel()->text() + QStringLiteral(" / ") + silent->fltno()));
        const QStringList codes = silent->route().split(QLatin1Char('-'));
        for (const QString& code : codes)
            QVERIFY2(first->detailTextLabel()->text().contains(QStringLiteral("(%1)").arg(code)),
                qPrintable(first->detailTextLabel()->text()));
        closeScreens();
    }

    // A past flight of an aircraft replayed from its history: the pane that opens on it tells
    // of that flight, not of the one the aircraft flies now.
    void replayedFlightsPaneTellsOfThatFlight()
    {
        QString liveNumber;
        TARNHistoryDetailViewController* detail = pastFlightToReplay(&liveNumber);
        QVERIFY(detail);
        const QString replayed = detail->flight().designator();
        const QString departure = detail->markers().first().code;
        const QString arrival = detail->markers().last().code;
        detail->playbackButtonItem()->trigger();
        PlaneDetailViewController* content = replayedFlightsPane();
        QVERIFY(content);
        QTRY_VERIFY_WITH_TIMEOUT(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(), kSettleTimeout);
        const QString title = content->titleLabel()->attributedText().string();
        QVERIFY2(title.contains(replayed) && !title.contains(liveNumber), qPrintable(title + u'/' + liveNumber));
        PlaneDetailHeaderCell* header = nullptr;
        WAITFOR_VERIFY((header = visibleCell<PlaneDetailHeaderCell>()));
        WAITFOR_COMPARE(header->departureAirportCode()->text(), departure);
        QCOMPARE(header->arrivalAirportCode()->text(), arrival);
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-replayed-flight-pane.png"))));
        closePane();
        planes().stopPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }

    // Once the replayed aircraft is in the air, what its pane says it has flown is measured from
    // where the map draws it (not reckoned on from the past to today), adds up to its route with
    // what it has still to fly, and the two route bars show the same share of it.
    void replayedFlightsDistancesAddUpToItsRoute_data() { addIdiomRows(); }

    void replayedFlightsDistancesAddUpToItsRoute()
    {
        QFETCH(bool, phone);
        const auto restore = playingPhone(phone);
        TARNHistoryDetailViewController* detail = pastFlightToReplay();
        QVERIFY(detail);
        const sv::Coordinate2D from = detail->airportLocations().first();
        const sv::Coordinate2D to = detail->airportLocations().last();
        const double route = sv::geometryDistance(from, to) / 1609.344;
        QVERIFY(replayInOpenPane(*detail, phone));
        const auto plane = std::static_pointer_cast<TARNPlane>(pane()->annotation());
        // The replay held where it is: the pane's next refresh measures from where the map draws
        // the aircraft then.
        QVERIFY(replayUntilAirborneThenHold(*plane));
        PlaneDetailHeaderCell* header = nullptr;
        PlaneDetailExpandedOverviewCell* overview = nullptr;
        WAITFOR_VERIFY((header = visibleCell<PlaneDetailHeaderCell>())
            && (overview = visibleCell<PlaneDetailExpandedOverviewCell>()));
        const auto miles = [](const sv::LiveLabel& label) {
            QString number = label.text();
            number.remove(QLatin1Char(','));
            return QLocale::c().toDouble(number.section(QLatin1Char(' '), 0, 0));
        };
        sv::Coordinate2D drawn;
        TARNQuadTreeManager::sharedInstance().performWithMarkers(
            [&] { drawn = sv::coordinateForMapPoint(plane->mapPoint()); });
        const double drawnFlown = sv::geometryDistance(from, drawn) / 1609.344;
        WAITFOR_VERIFY2(std::abs(miles(*overview->distanceTravelled()) - drawnFlown) < 1,
            qPrintable(overview->distanceTravelled()->text() + u'/' + QString::number(drawnFlown, 'f', 1)));
        QVERIFY(window()->grab().save(screenshotPath(phone ? QStringLiteral("skyvane-replayed-distances-phone.png")
                                                           : QStringLiteral("skyvane-replayed-distances.png"))));
        const QString read = overview->distanceTravelled()->text() + u'/' + overview->distanceRemaining()->text() + u'/'
            + QString::number(route, 'f', 1);
        QVERIFY2(std::abs(miles(*overview->distanceTravelled()) + miles(*overview->distanceRemaining()) - route)
                < 2 + route / 100,
            qPrintable(read));
        QVERIFY2(
            std::abs(overview->progressView()->progressValue() - miles(*overview->distanceTravelled()) / route) < 0.02,
            qPrintable(read));
        QCOMPARE(header->progressView()->progressValue(), overview->progressView()->progressValue());
        closePane();
        planes().stopPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }

    // A past flight replayed from the history that an aircraft's pane opened (the History beside
    // its type): once the history's screens have gone, the replayed aircraft's pane stands as a
    // selection shows it, the phone's on its strip over a map that is neither dimmed nor stopped,
    // the tablet's at its side. The phone's pane, closing for the live aircraft when the replay
    // selected its own, was carried off the top of the screen: the map stayed dimmed under a bar.
    void playbackFromThePanesHistoryLeavesTheMapInSight_data() { addIdiomRows(); }

    void playbackFromThePanesHistoryLeavesTheMapInSight()
    {
        QFETCH(bool, phone);
        const auto restore = playingPhone(phone);
        sv::AnimationDriver& clock = sv::AnimationDriver::shared();
        const auto clockBack = qScopeGuard([&] { clock.setManualClock(false); });
        QString liveNumber;
        TARNHistoryDetailViewController* detail
            = pastFlightToReplay(&liveNumber, &TestHistoryEndToEnd::historyFromThePaneOpenedWhole);
        QVERIFY(detail);
        const TARNAnnotationPtr live = pane()->annotation();
        const QString replayed = detail->flight().designator();
        QWidget* playback = detail->playbackButtonItem()->widget();
        QVERIFY(playback && waitfor::windowAtRest(window()));
        // On a fast machine the service's replay comes before the pane that closes for the live
        // aircraft has gone, and the replay's aircraft is presented to it while it is still high
        // on its way down. The test meets the same order on any machine: the panes' clock stands
        // still from the click until the replay's aircraft is presented.
        clock.setManualClock(true, sv::currentMediaTime());
        QTest::mouseClick(playback, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(planes().playbackActive() && pane() && pane()->annotation() != live
                && pane()->currentState() != PaneState::Closed,
            kPollTimeout);
        clock.setManualClock(false);

        PlaneDetailViewController* content = replayedFlightsPane();
        QVERIFY(content);
        // Its title tells of the replayed flight, wherever the list stood for the live one.
        WAITFOR_VERIFY2(content->titleLabel()->attributedText().string().contains(replayed)
                && !content->titleLabel()->attributedText().string().contains(liveNumber),
            qPrintable(content->titleLabel()->attributedText().string() + u'/' + replayed));
        const PaneState selected = phone ? PaneState::Preview : PaneState::Open;
        QTRY_VERIFY_WITH_TIMEOUT(pane()->currentState() == selected && !pane()->paneIsMoving(), kSettleTimeout);
        QVERIFY(settledBesideTheMap());
        const QRect card(pane()->paneView()->mapTo(window(), QPoint()), pane()->paneView()->size());
        QVERIFY2(window()->rect().contains(card.topLeft()), "the pane went off the screen");
        QVERIFY(!container()->mapVC()->glMapView()->renderingPaused());
        const QImage shown = window()->grab().toImage();
        QVERIFY(shown.save(screenshotPath(phone ? QStringLiteral("skyvane-replay-from-pane-phone.png")
                                                : QStringLiteral("skyvane-replay-from-pane-tablet.png"))));
        // The map beside the pane is shown as bright as the map draws itself.
        sv::MapView* map = container()->mapVC()->mapView();
        const QRect beside = phone ? QRect(0, 0, card.width(), card.top() - 100)
            : card.left() > window()->width() / 2
            ? QRect(0, 0, card.left() - 40, window()->height())
            : QRect(card.right() + 40, 0, window()->width() - card.right() - 40, window()->height());
        const double drawn = lightness(map->grab().toImage(), beside.translated(-map->mapTo(window(), QPoint())));
        QVERIFY2(lightness(shown, beside) > drawn * 0.9,
            qPrintable(QStringLiteral("%1 of %2").arg(lightness(shown, beside)).arg(drawn)));
        // The phone's pane shows its white strip, not only its bar, and its dimming is gone.
        if (phone) {
            QCOMPARE(qobject_cast<DetailPassthroughView*>(pane()->view())->backdropView()->alpha(), 0.0);
            QCOMPARE(card.top(), window()->height() - 170);
            const QRect strip(0, card.top() + 40, card.width(), 80);
            QVERIFY(pixelsWhere(shown, strip, isWhite) > strip.width() * strip.height() / 2);
        }
        closePane();
        planes().stopPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
    }

    // The extended live data of a flight replayed from the day before, whose detail the service
    // knows as of its own clock (long landed): once the aircraft is in the air, the pane shows
    // the vertical rate and track of the replayed minute as the flight's recorded path has them,
    // and none of the service's values of another moment. A live aircraft's pane after the replay
    // shows the service's values again.
    void replayedFlightsExtendedDataIsOfTheReplayedMoment_data() { addIdiomRows(); }

    void replayedFlightsExtendedDataIsOfTheReplayedMoment()
    {
        QFETCH(bool, phone);
        const auto restore = playingPhone(phone);
        TARNHistoryDetailViewController* history = pastFlightToReplay();
        QVERIFY(history);
        PlaneDetailViewController* content = replayInOpenPane(*history, phone);
        QVERIFY(content);
        QVERIFY(showExtendedLiveData(*content, true));
        const int extended = content->indexOfSection(DetailSections::liveExtended).value_or(-1);
        const auto plane = std::static_pointer_cast<TARNPlane>(pane()->annotation());
        QVERIFY(replayUntilAirborneThenHold(*plane));

        // The replayed minute as the flight's recorded path has it.
        const std::optional<int64_t> flightId = PlaneDetailAircraft::of(*plane).flightId;
        QVERIFY(flightId);
        const QHash<qint64, QJsonArray> path = recordedPath(*flightId);
        const qint64 from = qint64(planes().playbackStartTS());
        const qint64 to = qint64(planes().playbackTargetTS());
        QVERIFY2(path.contains(from) && path.contains(to), qPrintable(QStringLiteral("%1 %2").arg(from).arg(to)));
        const double climb = (path[to].at(2).toDouble() - path[from].at(2).toDouble()) / (double(to - from) / 60.0);
        const double track = sv::geometryHeading({ path[from].at(0).toDouble(), path[from].at(1).toDouble() },
            { path[to].at(0).toDouble(), path[to].at(1).toDouble() });
        const QString rate = TARNFlightDataManager::sharedInstance().formattedVertRateWithValue(climb);

        const QString unknown = QStringLiteral("Unknown");
        WAITFOR_COMPARE(rowOf(*content, extended, 0), QStringList({ unknown, unknown, unknown }).join(" | "));
        WAITFOR_COMPARE(rowOf(*content, extended, 1), QStringList({ rate, unknown, unknown }).join(" | "));
        const QStringList headings = rowOf(*content, extended, 2).split(QStringLiteral(" | "));
        QCOMPARE(headings.mid(0, 2), QStringList({ unknown, unknown }));
        const double shownTrack = headings.value(2).toDouble();
        QVERIFY2(std::abs(std::remainder(shownTrack - track, 360.0)) <= 1,
            qPrintable(headings.value(2) + u'/' + QString::number(track)));
        QCOMPARE(rowOf(*content, extended, 3), QStringList({ unknown, unknown, unknown }).join(" | "));
        QCOMPARE(rowOf(*content, extended, 4).section(QStringLiteral(" | "), 0, 0), unknown);
        QVERIFY(window()->grab().save(screenshotPath(phone ? QStringLiteral("skyvane-replayed-extended-phone.png")
                                                           : QStringLiteral("skyvane-replayed-extended.png"))));
        // In the air at the replayed moment, the flight has not yet arrived, whatever the service
        // knows of it now.
        sv::CollectionView* list = content->detailCollectionView();
        list->scrollToItemAtIndexPathAtScrollPosition(
            sv::IndexPath(1, 0), sv::CollectionView::ScrollPosition::CenteredVertically, false);
        PlaneDetailExpandedOverviewCell* overview = nullptr;
        WAITFOR_VERIFY((overview
            = dynamic_cast<PlaneDetailExpandedOverviewCell*>(list->cellForItemAtIndexPath(sv::IndexPath(1, 0)))));
        QVERIFY2(QStringList({ QStringLiteral("ESTIMATED"), QStringLiteral("EST") })
                     .contains(overview->arrivalActualLabel()->text()),
            qPrintable(overview->arrivalActualLabel()->text()));
        closePane();
        planes().stopPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);

        // Live again: a flying aircraft's pane shows the service's values of now.
        openPaneOfAFlyingAircraft(phone ? PaneState::Preview : PaneState::Open);
        if (phone)
            QTest::mouseClick(pane()->tabBarView()->collapseButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(), kSettleTimeout);
        auto* live = dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController());
        QVERIFY(live);
        QTRY_VERIFY_WITH_TIMEOUT(!live->loading(), kPollTimeout);
        QVERIFY(live->indexOfSection(DetailSections::liveExtended));
        const int liveExtended = *live->indexOfSection(DetailSections::liveExtended);
        // What the service said of the aircraft's speed through the air now (it leaves the whole
        // "dynamic" part out of a few details).
        const std::optional<QString> trueAirSpeed
            = live->data().info()->stringValue(QStringLiteral("dynamic"), QStringLiteral("trueAirSpeed"));
        const QString shownSpeed = trueAirSpeed
            ? TARNFlightDataManager::sharedInstance().formattedSpeedWithKnots(trueAirSpeed->toDouble())
            : unknown;
        WAITFOR_COMPARE(rowOf(*live, liveExtended, 0).section(QStringLiteral(" | "), 0, 0), shownSpeed);
        closePane();
    }

    void paneReturnsToItsSideWhenTheWindowIsNarrowedAndWidenedAgain()
    {
        const QSize wide = window()->size();
        QVERIFY(wide.width() >= 1000);
        openPaneOfAFlyingAircraft(PaneState::Open);
        QVERIFY(pane()->iPad());
        const QRect side = pane()->paneView()->geometry();
        QCOMPARE(side.width(), 375);

        // Narrow: the window plays a phone, whose pane spans its width.
        window()->resize(420, wide.height());
        QTRY_COMPARE_WITH_TIMEOUT(pane()->paneView()->geometry().width(), 420, kSettleTimeout);
        QCOMPARE(pane()->paneView()->geometry().left(), 0);

        // Wide again: back at its side, the map beside it.
        window()->resize(wide);
        QTRY_COMPARE_WITH_TIMEOUT(pane()->paneView()->geometry(), side, kSettleTimeout);
        QVERIFY(settledBesideTheMap());
        const QImage shown = window()->grab().toImage();
        QVERIFY(shown.save(screenshotPath(QStringLiteral("skyvane-pane-after-resizing.png"))));
        const QRect beside = side.left() > wide.width() / 2
            ? QRect(0, 60, side.left() - 40, wide.height() - 120)
            : QRect(side.right() + 40, 60, wide.width() - side.right() - 40, wide.height() - 120);
        QVERIFY2(pixelsWhere(shown, beside, isWhite) < beside.width() * beside.height() / 4,
            "the pane still covers the map");
        for (PlaneDetailHeaderCell* header : window()->findChildren<PlaneDetailHeaderCell*>())
            if (header->isVisible())
                QVERIFY(header->width() <= 375);
        closePane();
    }

    void paneOpenedInANarrowWindowMovesToTheSideWhenTheWindowWidens()
    {
        const QSize wide = window()->size();
        window()->resize(420, wide.height());
        WAITFOR_VERIFY(window()->traitCollection().idiom == sv::UserInterfaceIdiom::Phone);
        const std::shared_ptr<TARNPlane> plane = openPaneOfAFlyingAircraft(PaneState::Preview);
        QVERIFY(!pane()->iPad());
        QTest::mouseClick(pane()->tabBarView()->collapseButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(), kSettleTimeout);

        // Wide: the window plays a tablet, and the same aircraft's pane lies at the side.
        window()->resize(wide);
        QTRY_VERIFY_WITH_TIMEOUT(pane() && pane()->iPad() && pane()->currentState() == PaneState::Open
                && !pane()->paneIsMoving() && pane()->annotation() == plane,
            kSettleTimeout);
        QCOMPARE(container()->mapVC()->glMapView()->selectedAnnotation(), TARNAnnotationPtr(plane));
        const QRect side = pane()->paneView()->geometry();
        QCOMPARE(side.width(), 375);
        QVERIFY(settledBesideTheMap());
        const QImage shown = window()->grab().toImage();
        QVERIFY(shown.save(screenshotPath(QStringLiteral("skyvane-pane-after-widening.png"))));
        const QRect beside = side.left() > wide.width() / 2
            ? QRect(0, 60, side.left() - 40, wide.height() - 120)
            : QRect(side.right() + 40, 60, wide.width() - side.right() - 40, wide.height() - 120);
        QVERIFY2(pixelsWhere(shown, beside, isWhite) < beside.width() * beside.height() / 4,
            "the pane still covers the map");
        closePane();
    }

    void phonePaneInPreviewShowsTheCitiesAboveItsBar()
    {
        const QSize wide = window()->size();
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        window()->resize(400, 800);
        WAITFOR_VERIFY(window()->traitCollection().idiom == sv::UserInterfaceIdiom::Phone);
        openPaneOfAFlyingAircraft(PaneState::Preview);
        QVERIFY(!pane()->iPad());
        PlaneDetailHeaderCell* header = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (PlaneDetailHeaderCell* cell : window()->findChildren<PlaneDetailHeaderCell*>())
                    if (cell->isVisible() && !cell->departureAirportCity()->text().isEmpty())
                        header = cell;
                return header != nullptr;
            }(),
            kPollTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!pane()->paneIsMoving(), kSettleTimeout);
        QVERIFY(waitfor::windowAtRest(window()));
        const QImage shown = window()->grab().toImage();
        QVERIFY(shown.save(screenshotPath(QStringLiteral("skyvane-phone-pane-preview.png"))));
        const int barTop = pane()->tabBarView()->mapTo(window(), QPoint()).y();
        for (QLabel* city : { header->departureAirportCity(), header->arrivalAirportCity() }) {
            const QRect drawn(city->mapTo(window(), QPoint()), city->size());
            QVERIFY2(drawn.bottom() < barTop, qPrintable(city->text()));
            QVERIFY2(pixelsWhere(shown, drawn, isText) > 5, qPrintable(city->text()));
        }
        closePane();
        sv::Window::setForcedIdiom(std::nullopt);
        window()->resize(wide);
        WAITFOR_VERIFY(window()->traitCollection().idiom == sv::UserInterfaceIdiom::Pad);
    }
};

QTEST_MAIN(TestHistoryEndToEnd)
#include "tst_historyendtoend.moc"
