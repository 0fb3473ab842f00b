#include "Platform/Http/TestServer.h"

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapAnnotationView.h>
#include <Platform/Map/MapShapes.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapFeatures/TARNFlightHistoryViewControllers.h>
#include <ViewControllers/MapFeatures/TARNHistoricFlightCell.h>
#include <ViewControllers/MapFeatures/TARNHistoryDetailViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>
#include <ViewControllers/MapFeatures/TARNRouteProgressView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <algorithm>

#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

namespace {

constexpr qint64 kTakeOff = 1765600000;

QByteArray previousFlights()
{
    return QStringLiteral(
        "[{\"timestamp\":%1,\"flightno\":\"BA 117\",\"flightid\":\"7101\",\"bestStart\":%2,\"reg\":\"G-XWBA\","
        "\"type\":\"A35K\",\"alertType\":null,\"eventColour\":null,\"eventText\":null},"
        "{\"timestamp\":%3,\"flightno\":\"BA 117\",\"flightid\":\"f/2&x=1\",\"bestStart\":null,\"reg\":\"G-XWBB\","
        "\"type\":\"A35K\",\"alertType\":1,\"eventColour\":\"red\",\"eventText\":\"Diverted\"}]")
        .arg(kTakeOff)
        .arg(kTakeOff + 60)
        .arg(kTakeOff - 86400)
        .toUtf8();
}

const QByteArray kPlaneHistory
    = "{\"flights\":[{\"flightno\":\"BAW117\",\"flightno_new\":\"BA117\",\"route\":\"LHR-JFK\",\"timestamp\":\"2025-12-"
      "13 09:30:00\","
      "\"primary_key\":\"p1\",\"bestStart\":null,\"alertType\":null,\"eventColour\":null,\"eventText\":null},"
      "{\"flightno\":\"BA117\",\"flightno_new\":\"BA117\",\"route\":\"LHR-JFK\",\"timestamp\":\"2025-12-13 09:35:00\","
      "\"primary_key\":\"p2\"},"
      "{\"flightno\":\"BAW118\",\"flightno_new\":\"\",\"route\":null,\"timestamp\":\"2025-12-12 18:00:00\","
      "\"primary_key\":\"p3\",\"alertType\":2,\"eventColour\":\"#FF9500\",\"eventText\":\"Squawked 7600 (radio "
      "failure)\"}]}";

// The previous flights of BA 117 as a list that names no aircraft, only the flight's route.
QByteArray previousFlightsByRoute()
{
    return QStringLiteral("[{\"timestamp\":%1,\"flightno\":\"BA 117\",\"flightid\":null,\"bestStart\":%2,"
                          "\"reg\":\"\",\"type\":\"A35K\",\"route\":\"LHR-JFK\",\"alertType\":null}]")
        .arg(kTakeOff)
        .arg(kTakeOff + 60)
        .toUtf8();
}

// A replay's two snapshots from `utc` with two aircraft flying `flightNo` at once: 4CA123
// (G-XWBA, flight 7101, London to New York), the one the lists name, and 4CA999 on the way
// back. The one filed under the FAA flag is read out of the marker collection first;
// `namedFirst` files the named one there.
QByteArray twoAircraftOnOneNumber(qint64 utc, const QString& flightNo, bool namedFirst)
{
    const auto row = [&](const char* route, const char* reg, int flightId, double longitude) {
        return QStringLiteral("[\"A35K\",\"%1\",\"%2\",\"BAW117\",51.5,%3,35000,270,480,%4,\"2000\",\"%5\",%6]")
            .arg(QLatin1String(route), QLatin1String(reg))
            .arg(longitude)
            .arg(utc)
            .arg(flightNo)
            .arg(flightId);
    };
    const QString named = QStringLiteral("\"4CA123\":") + row("LHR-JFK", "G-XWBA", 7101, -10);
    const QString other = QStringLiteral("\"4CA999\":") + row("JFK-LHR", "G-XWBZ", 7199, -20);
    const QString planes = QStringLiteral("{\"planes\":{\"0\":{%1},\"1\":{%2}}}")
                               .arg(namedFirst ? other : named, namedFirst ? named : other);
    return QStringLiteral("[[%1,%3],[%2,%3]]").arg(utc).arg(utc + 60).arg(planes).toUtf8();
}

const QByteArray kTrack = "{\"timestamp\":1765600300,\"locations\":{\"location\":[{\"lat\":51.5,\"lon\":-1.0},"
                          "{\"lat\":0,\"lon\":0},{\"lat\":52.0,\"lon\":-10.0},{\"lat\":50.0,\"lon\":-40.0}]}}";

} // namespace

// The flight-history screens against a real server: previous flights of a number and how a
// chosen one is replayed, an aircraft's history by day, and a past flight's own map.
class TestHistoryScreens : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Window> m_window;
    TARNMapContainerViewController* m_container = nullptr;

    template <typename T> T* presentedRoot() const
    {
        auto* navigation = qobject_cast<NavigationController*>(m_container->presentedViewController());
        return navigation && !navigation->viewControllers().isEmpty()
            ? qobject_cast<T*>(navigation->viewControllers().first())
            : nullptr;
    }

    ViewController* topPresented() const
    {
        ViewController* top = m_container;
        while (top->presentedViewController())
            top = top->presentedViewController();
        return top;
    }

private slots:
    void initTestCase()
    {
        ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        m_server->on(QStringLiteral("/APPAPIv3/playback/previousFlights.php"), TestReply { 200, previousFlights() });
        m_server->on(QStringLiteral("/APPAPIv3/playback/singleFlight.php"), TestReply { 200, "[0]" });
        m_server->on(QStringLiteral("/APPAPIv3/playback/getPlaneHistory.php"), TestReply { 200, kPlaneHistory });
        m_server->on(QStringLiteral("/APPAPIv3/playback/getHistoricFlightData.php"), TestReply { 200, kTrack });
        QVERIFY(!ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
        using Screen = TARNMapContainerViewController::Screen;
        TARNMapContainerViewController::setScreenFactory(Screen::PreviousFlights,
            [](const QVariant& number) { return new TARNPreviousFlightsViewController(number.toString()); });
        TARNMapContainerViewController::setScreenFactory(
            Screen::PlaneHistory, [](const QVariant& hex) { return new TARNHistoryViewController(hex.toString()); });
        TARNMapContainerViewController::setScreenFactory(Screen::PlaybackControls,
            [](const QVariant& date) { return new TARNPlaybackViewController(date.toDateTime()); });
    }

    void init() { openMap(UserInterfaceIdiom::Pad); }

    void openMap(UserInterfaceIdiom idiom)
    {
        Window::setForcedIdiom(idiom);
        m_window = std::make_unique<Window>();
        m_window->resize(idiom == UserInterfaceIdiom::Phone ? QSize(390, 844) : QSize(1024, 768));
        m_container = new TARNMapContainerViewController;
        m_window->setRootViewController(new TARNRootNavigationController(m_container));
        m_container->loadMapWithProvider(MapProvider::platform);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        TARNPlaneDataManager::sharedInstance().stopPlayback();
        m_window.reset();
        Window::setForcedIdiom(std::nullopt);
    }

    static void layoutRows()
    {
        QTest::addColumn<UserInterfaceIdiom>("idiom");
        QTest::newRow("tablet") << UserInterfaceIdiom::Pad;
        QTest::newRow("phone") << UserInterfaceIdiom::Phone;
    }

    // The aircraft history's first flight opened on its own map, its track in.
    TARNHistoryDetailViewController* openFirstHistoricFlight()
    {
        m_container->showPlaneHistoryForADSHEX(QStringLiteral("4CA123"));
        TARNHistoryViewController* history = nullptr;
        TARNHistoryDetailViewController* detail = nullptr;
        [&] {
            QTRY_VERIFY((history = presentedRoot<TARNHistoryViewController>()));
            QTRY_VERIFY(history->hasLoaded());
            history->tableViewDidSelectRowAtIndexPath(*history->tableView(), IndexPath::forRow(0, 0));
            QTRY_VERIFY((detail = qobject_cast<TARNHistoryDetailViewController*>(
                             history->navigationController()->topViewController())));
            QTRY_VERIFY(detail->hasLoaded());
        }();
        return detail;
    }

    void previousFlightWithABestStartPlaysFromItsTakeOff()
    {
        m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
        TARNPreviousFlightsViewController* screen = nullptr;
        QTRY_VERIFY((screen = presentedRoot<TARNPreviousFlightsViewController>()));
        QCOMPARE(screen->title(), QStringLiteral("Previous Flights for BA 117"));
        QTRY_VERIFY(screen->hasLoaded());
        QCOMPARE(screen->tableView()->numberOfRowsInSection(0), 2);
        // The flight number went into the query encoded.
        const auto requests = m_server->requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(),
            [](const TestRequest& r) { return r.rawQuery == QStringLiteral("flightno=BA%20117"); }));
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), IndexPath::forRow(0, 0));
        QTRY_VERIFY(!m_container->presentedViewController());
        QTRY_VERIFY(TARNPlaneDataManager::sharedInstance().playbackActive());
        QCOMPARE(TARNPlaneDataManager::sharedInstance().playbackStartTS(), double(kTakeOff));
    }

    void flightThatCannotBeReplayedSaysSoAndKeepsTheScreen()
    {
        m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
        TARNPreviousFlightsViewController* screen = nullptr;
        QTRY_VERIFY((screen = presentedRoot<TARNPreviousFlightsViewController>()));
        QTRY_VERIFY(screen->hasLoaded());
        const int before = m_server->hits(QStringLiteral("/APPAPIv3/playback/singleFlight.php"));
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), IndexPath::forRow(1, 0));
        AlertController* alert = nullptr;
        QTRY_VERIFY((alert = qobject_cast<AlertController*>(topPresented())));
        QCOMPARE(alert->message(), QStringLiteral("Cannot display this flight"));
        QCOMPARE(m_server->hits(QStringLiteral("/APPAPIv3/playback/singleFlight.php")), before + 1);
        // The list's photos may still be asked for after it: the replay's request is the last of its path.
        const auto requests = m_server->requests();
        const auto replay = std::find_if(requests.rbegin(), requests.rend(),
            [](const auto& request) { return request.path == QStringLiteral("/APPAPIv3/playback/singleFlight.php"); });
        QVERIFY(replay != requests.rend());
        QCOMPARE(replay->rawQuery, QStringLiteral("flightid=f%2F2%26x%3D1&flightno=BA%20117"));
        QVERIFY(!TARNPlaneDataManager::sharedInstance().playbackActive());
    }

    void emptyListSaysNoFlightsFound()
    {
        m_server->on(QStringLiteral("/APPAPIv3/playback/previousFlights.php"), TestReply { 200, "[]" });
        m_container->showPreviousFlightsForFlightNo(QStringLiteral("XX1"));
        TARNPreviousFlightsViewController* screen = nullptr;
        QTRY_VERIFY((screen = presentedRoot<TARNPreviousFlightsViewController>()));
        QTRY_VERIFY(screen->hasLoaded());
        QVERIFY(screen->statusLabel()->isVisible());
        QCOMPARE(screen->statusLabel()->text(), QStringLiteral("No flights found"));
        m_server->on(QStringLiteral("/APPAPIv3/playback/previousFlights.php"), TestReply { 200, previousFlights() });
    }

    void historyScreensOpenOverAScreenTheMapAlreadyPresents_data()
    {
        QTest::addColumn<bool>("aircraftHistory");
        QTest::newRow("aircraft history") << true;
        QTest::newRow("previous flights") << false;
    }

    // The aircraft's detail pane is presented by the map screen: its history opens over it.
    void historyScreensOpenOverAScreenTheMapAlreadyPresents()
    {
        QFETCH(bool, aircraftHistory);
        auto* pane = new ViewController;
        m_container->presentViewController(pane, false);
        QCOMPARE(m_container->presentedViewController(), pane);
        if (aircraftHistory)
            m_container->showPlaneHistoryForADSHEX(QStringLiteral("4CA123"));
        else
            m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
        QTRY_VERIFY(qobject_cast<NavigationController*>(pane->presentedViewController()));
        auto* navigation = qobject_cast<NavigationController*>(pane->presentedViewController());
        QVERIFY(!navigation->viewControllers().isEmpty());
        QWidget* screen = navigation->viewControllers().first()->view();
        QVERIFY(aircraftHistory
                ? qobject_cast<TARNHistoryViewController*>(navigation->viewControllers().first()) != nullptr
                : qobject_cast<TARNPreviousFlightsViewController*>(navigation->viewControllers().first()) != nullptr);
        QTRY_VERIFY(screen->isVisible());
        m_container->dismissViewController(false);
    }

    // The lists name days and times as the locale's medium styles write them.
    void historyListsUseTheMediumDateAndTimeStyles()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_container->showPlaneHistoryForADSHEX(QStringLiteral("4CA123"));
        TARNHistoryViewController* history = nullptr;
        QTRY_VERIFY((history = presentedRoot<TARNHistoryViewController>()));
        QTRY_VERIFY(history->hasLoaded());
        QCOMPARE(history->tableViewTitleForHeaderInSection(*history->tableView(), 0), QStringLiteral("Dec 13, 2025"));
        QTRY_VERIFY(history->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
        QCOMPARE(history->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0))->textLabel()->text(),
            QStringLiteral("BA117 at 9:30:00 AM"));
        m_container->dismissViewController(false);

        m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
        TARNPreviousFlightsViewController* previous = nullptr;
        QTRY_VERIFY((previous = presentedRoot<TARNPreviousFlightsViewController>()));
        QTRY_VERIFY(previous->hasLoaded());
        QTRY_VERIFY(previous->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
        // Medium date, short time: "Dec 13, 2025 4:26 AM" in whatever zone the test runs.
        const QString shown
            = previous->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0))->textLabel()->text();
        static const QRegularExpression medium(QStringLiteral("^Dec 1[234], 2025 \\d{1,2}:\\d{2} [AP]M$"));
        QVERIFY2(medium.match(shown).hasMatch(), qPrintable(shown));
        m_container->dismissViewController(false);
        QLocale::setDefault(before);
    }

    void aircraftHistoryOpensAFlightOnItsOwnMapAndPlaysItBack()
    {
        m_container->showPlaneHistoryForADSHEX(QStringLiteral("4CA123"));
        TARNHistoryViewController* history = nullptr;
        QTRY_VERIFY((history = presentedRoot<TARNHistoryViewController>()));
        QTRY_VERIFY(history->hasLoaded());
        // The second record is the first filed again: two days, one flight each.
        QCOMPARE(history->tableView()->numberOfSections(), 2);
        QCOMPARE(history->flights().at(1).second.first().designator(), QStringLiteral("BAW118"));
        QVERIFY(history->navigationItem()->leftBarButtonItem());

        history->tableViewDidSelectRowAtIndexPath(*history->tableView(), IndexPath::forRow(0, 0));
        TARNHistoryDetailViewController* detail = nullptr;
        QTRY_VERIFY((detail
            = qobject_cast<TARNHistoryDetailViewController*>(history->navigationController()->topViewController())));
        QCOMPARE(detail->title(), QStringLiteral("BA117"));
        QTRY_VERIFY(detail->hasLoaded());
        QCOMPARE(detail->markers().size(), 2);
        QCOMPARE(detail->routeView()->airportLabels().size(), 2);
        // The line runs from the last airport through the track (less its point at 0) to the first.
        QVERIFY(detail->trackLine());
        const auto line = detail->trackLine()->coordinates();
        QCOMPARE(line.size(), 5);
        QCOMPARE(line.first(), detail->airportLocations().last());
        QCOMPARE(line.last(), detail->airportLocations().first());
        QVERIFY(detail->playbackButtonItem());

        detail->startPlayback();
        QTRY_VERIFY(!m_container->presentedViewController());
        QTRY_VERIFY(TARNPlaneDataManager::sharedInstance().playbackActive());
        QCOMPARE(TARNPlaneDataManager::sharedInstance().playbackStartTS(), 1765600300.0);
    }

    void theReplaySelectsTheAircraftOfTheFlightChosen_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("namedFirst");
        for (const char* list : { "previous flights", "aircraft history", "previous flights naming only the route" })
            for (const bool namedFirst : { false, true })
                QTest::addRow("%s, the named aircraft read %s", list, namedFirst ? "first" : "second")
                    << QString::fromLatin1(list) << namedFirst;
    }

    // Another aircraft may fly the same flight number at the moment replayed: the replay selects
    // the aircraft the chosen flight was flown by (the service's number of the flight, the
    // history's own aircraft, or where the list names no aircraft the one on the flight's route),
    // whichever of the two the map meets first.
    void theReplaySelectsTheAircraftOfTheFlightChosen()
    {
        QFETCH(QString, list);
        QFETCH(bool, namedFirst);
        const bool aircraftHistory = list == QLatin1String("aircraft history");
        TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
        planes.setApplicationAPIBaseURL(QUrl(m_server->base()));
        const bool hadFullPoll = planes.hasReceivedFullPoll();
        planes.setHasReceivedFullPoll(true);
        const auto restore = qScopeGuard([&] {
            planes.setHasReceivedFullPoll(hadFullPoll);
            m_server->on(
                QStringLiteral("/APPAPIv3/playback/previousFlights.php"), TestReply { 200, previousFlights() });
        });
        if (list.endsWith(QLatin1String("route")))
            m_server->on(
                QStringLiteral("/APPAPIv3/playback/previousFlights.php"), TestReply { 200, previousFlightsByRoute() });
        const QString flightNo = aircraftHistory ? QStringLiteral("BA117") : QStringLiteral("BA 117");
        m_server->on(QStringLiteral("/APPAPIv4/playback/planeUpdate.php"), [=](const QHttpServerRequest& request) {
            const qint64 utc = request.query().queryItemValue(QStringLiteral("utc")).toLongLong();
            return TestReply { 200, twoAircraftOnOneNumber(utc, flightNo, namedFirst) };
        });
        if (aircraftHistory) {
            TARNHistoryDetailViewController* detail = openFirstHistoricFlight();
            QVERIFY(detail && detail->playbackButtonItem());
            detail->startPlayback();
        } else {
            m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
            TARNPreviousFlightsViewController* screen = nullptr;
            QTRY_VERIFY((screen = presentedRoot<TARNPreviousFlightsViewController>()));
            QTRY_VERIFY(screen->hasLoaded());
            screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), IndexPath::forRow(0, 0));
        }
        TARNGLMapView* map = m_container->mapVC()->glMapView();
        QTRY_VERIFY(planes.playbackActive() && map->selectedAnnotation());
        QCOMPARE(map->selectedAnnotation()->uniqueID(), QStringLiteral("4CA123"));
    }

    void pastFlightsMapShowsItsAirportsWholeClearOfItsEdges_data() { layoutRows(); }

    // London to New York is wider than the map is tall on either layout: the airports' markers
    // still stand whole inside the map, with room between them and its edges.
    void pastFlightsMapShowsItsAirportsWholeClearOfItsEdges()
    {
        QFETCH(UserInterfaceIdiom, idiom);
        m_window.reset();
        openMap(idiom);
        TARNHistoryDetailViewController* detail = openFirstHistoricFlight();
        QVERIFY(detail);
        MapView* map = detail->mapView();
        QTRY_VERIFY(map->isVisible() && !map->isMoving());
        QCOMPARE(detail->airportLocations().size(), 2);
        const QList<MapAnnotationView*> markers = map->findChildren<MapAnnotationView*>();
        QCOMPARE(markers.size(), 2);
        for (MapAnnotationView* marker : markers) {
            const QRect clear = map->rect().adjusted(
                marker->width() / 2, marker->height() / 2, -marker->width() / 2, -marker->height() / 2);
            QVERIFY2(clear.contains(marker->geometry()),
                qPrintable(QStringLiteral("marker at %1,%2 in a map of %3x%4")
                               .arg(marker->x())
                               .arg(marker->y())
                               .arg(map->width())
                               .arg(map->height())));
        }
        m_container->dismissViewController(false);
    }

    void flightWithAnEventSaysWhatItWas_data()
    {
        QTest::addColumn<bool>("aircraftHistory");
        QTest::addColumn<IndexPath>("eventRow");
        QTest::addColumn<IndexPath>("plainRow");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("previous flights") << false << IndexPath::forRow(1, 0) << IndexPath::forRow(0, 0)
                                          << QStringLiteral("Diverted") << QColor(Qt::red);
        QTest::newRow("aircraft history")
            << true << IndexPath::forRow(0, 1) << IndexPath::forRow(0, 0)
            << QStringLiteral("Squawked 7600 (radio failure)") << QColor(0xFF, 0x95, 0x00);
    }

    // A flight that carries an event shows the lists' warning image, and a line under its detail
    // that says what the event was, in the event's colour; the other rows have no such line.
    void flightWithAnEventSaysWhatItWas()
    {
        QFETCH(bool, aircraftHistory);
        QFETCH(IndexPath, eventRow);
        QFETCH(IndexPath, plainRow);
        QFETCH(QString, event);
        QFETCH(QColor, colour);
        TableView* table = nullptr;
        if (aircraftHistory) {
            m_container->showPlaneHistoryForADSHEX(QStringLiteral("4CA123"));
            TARNHistoryViewController* history = nullptr;
            QTRY_VERIFY((history = presentedRoot<TARNHistoryViewController>()));
            QTRY_VERIFY(history->hasLoaded());
            table = history->tableView();
        } else {
            m_container->showPreviousFlightsForFlightNo(QStringLiteral("BA 117"));
            TARNPreviousFlightsViewController* previous = nullptr;
            QTRY_VERIFY((previous = presentedRoot<TARNPreviousFlightsViewController>()));
            QTRY_VERIFY(previous->hasLoaded());
            table = previous->tableView();
        }
        TARNHistoricFlightCell* row = nullptr;
        TARNHistoricFlightCell* plain = nullptr;
        QTRY_VERIFY((row = qobject_cast<TARNHistoricFlightCell*>(table->cellForRowAtIndexPath(eventRow))));
        QTRY_VERIFY((plain = qobject_cast<TARNHistoricFlightCell*>(table->cellForRowAtIndexPath(plainRow))));
        QTRY_VERIFY(row->isVisible() && plain->isVisible());
        // The warning image stays where the lists put it: in place of the photo, or beside the row.
        const QImage warning
            = aircraftHistory ? qobject_cast<ImageView*>(row->accessoryView())->image() : row->imageView()->image();
        QVERIFY(!warning.isNull());
        QVERIFY(row->eventLabel()->isVisible());
        QCOMPARE(row->eventLabel()->text(), event);
        QCOMPARE(row->eventLabel()->palette().color(QPalette::WindowText), colour);
        // Its own line, under the detail and inside the row.
        const QRect line = row->eventLabel()->geometry();
        QVERIFY(line.top() >= row->detailTextLabel()->geometry().bottom());
        QVERIFY(row->contentView()->rect().contains(line));
        QVERIFY(row->textLabel()->geometry().top() >= 0);
        // Drawn: the event's colour is there on screen.
        const QImage shown = row->grab().toImage();
        const QRect area(row->eventLabel()->mapTo(row, QPoint()), line.size());
        int coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel
                    = shown.pixelColor(x * shown.width() / row->width(), y * shown.height() / row->height());
                coloured += pixel.red() > 200 && pixel.blue() < 120 && pixel.green() < 200;
            }
        QVERIFY2(coloured > 10, qPrintable(QString::number(coloured)));
        QVERIFY(!plain->eventLabel()->isVisible());
        m_container->dismissViewController(false);
    }
};

QTEST_MAIN(TestHistoryScreens)
#include "tst_historyscreens.moc"
