/*
 * Clicks one row of an airport's board in a detail pane over a real map screen and checks which
 * aircraft the click picks out. A local server answers the board request with the fixed reply
 * `kBoard`, so the outcome depends just on the aircraft put on the map beforehand. Each data row
 * files its markers, opens the pane, fetches the board again so its flights are matched against
 * those markers, and then clicks. The click ends in a selected marker or in an alert whose last
 * choice opens a web page. Markers, factories and settings are process-wide, so the markers must
 * be emptied between rows.
 */
#include "LiveTraffic/ApplyBatch.h"
#include "Platform/Http/TestServer.h"
#include "ViewControllers/DetailPaneView/DetailPaneTestSupport.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Heathrow's board: FR1587 landing from Shannon, FR1588 leaving for Shannon.
const QByteArray kBoard = R"({"success":true,"payload":{"arrivals":[
    {"flightNumber":"FR1587","depApt":"SNN","arrApt":"LHR","scheduledArrivalTime":1765600000,"offset":0,"cancelled":false}],
    "departures":[
    {"flightNumber":"FR1588","depApt":"LHR","arrApt":"SNN","scheduledDepartureTime":1765603600,"offset":0,"cancelled":false}]}})";

std::shared_ptr<TARNAirport> heathrow()
{
    // The list is read by position: the fourth entry, LHR, is the code that `kBoard` uses for this
    // airport.
    return std::make_shared<TARNAirport>(
        QVariantList { "Heathrow", "London", "United Kingdom", "LHR", "EGLL", 51.47, -0.45, true, QString(), true });
}

// An aircraft on the map flying `flightNo` on `route`. One first seen under the FAA flag is
// filed in the class the marker collection is read out of first.
std::shared_ptr<TARNPlane> aircraft(const char* hex, const char* flightNo, const char* route, bool readFirst)
{
    // Registration and callsign are the same for each aircraft made here, so hex, flight number
    // and route are what tell two of them apart.
    return panetest::makePlane(QString::fromLatin1(hex), "EI-ABC", "RYR1", flightNo, route,
        readFirst ? TARNMarkerKind::faaPlane : TARNMarkerKind::plane);
}

} // namespace

// A row of an airport's board over the real map: it selects the aircraft that flies the row's
// flight, not another one that carries the same number elsewhere (a real service may send two);
// with none flying it the row says the flight is not tracked and offers the help page.
class TestAirportBoardSelection : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    // Assigned anew for each data row; not to be used once `cleanup()` has dropped the window.
    TARNMapContainerViewController* m_container = nullptr;
    QList<QUrl> m_pages;

    TARNGLMapView* overlay() const { return m_container->mapVC()->glMapView(); }
    DetailPresentationViewController* pane() const
    {
        // Null while no pane is up, which is why the first wait in the test checks it before
        // asking for its content.
        return qobject_cast<DetailPresentationViewController*>(m_container->detailPresentationVC());
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        m_server->on(QStringLiteral("/api.php"), TestReply { 200, kBoard });
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QStringLiteral("/")));
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        // The airport gets its real screen but aircraft get the recording one, so a row that
        // selects an aircraft does not bring up the full aircraft screen.
        DetailPresentationViewController::setContentFactory(
            DetailContentKind::Airport, AirportDetailViewController::paneContentFactory());
        panetest::registerRecordingContent(DetailContentKind::Aircraft);
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
        // The page is noted and an empty controller returned, so the test can check the address
        // without loading it.
        TARNMapContainerViewController::setScreenFactory(
            TARNMapContainerViewController::Screen::WebPage, [this](const QVariant& url) {
                m_pages.append(url.toUrl());
                return new sv::ViewController;
            });
    }

    void cleanup()
    {
        // The markers outlive the window: an aircraft left from one row would still be flying
        // FR1587 in the "none" row after it. Events are run while the window still exists, before
        // its controllers go.
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
        QCoreApplication::processEvents();
        m_window.reset();
        sv::Window::setForcedIdiom(std::nullopt);
        m_pages.clear();
    }

    void aRowSelectsTheAircraftThatFliesItsFlight_data()
    {
        QTest::addColumn<bool>("arrivals");
        QTest::addColumn<QString>("flyingIt"); // "read first", "read second", "without a route" or "none"
        // Two boards by three placements give six rows. Filing the right aircraft both before and
        // after the other one catches a lookup that just takes the first match on the number.
        for (const bool arrivals : { true, false })
            for (const char* flyingIt : { "read first", "read second", "none" })
                QTest::addRow("%s, the aircraft flying it %s", arrivals ? "arrivals" : "departures", flyingIt)
                    << arrivals << QString::fromLatin1(flyingIt);
        // An aircraft that reports no route cannot contradict the row, so the number alone is
        // enough to select it.
        QTest::newRow("arrivals, an aircraft on the number without a route") << true << "without a route";
    }

    void aRowSelectsTheAircraftThatFliesItsFlight()
    {
        QFETCH(bool, arrivals);
        QFETCH(QString, flyingIt);
        // The other aircraft shares one end with the row's flight: SNN-HZB against SNN-LHR for
        // arrivals, STN-SNN against LHR-SNN for departures. Comparing only that end would wrongly
        // match it.
        const char* flightNo = arrivals ? "FR1587" : "FR1588";
        // The same number flown elsewhere (Shannon to Merville), and the row's own flight.
        std::vector<TARNAnnotationPtr> markers { aircraft(
            "4ca001", flightNo, arrivals ? "SNN-HZB" : "STN-SNN", flyingIt == QLatin1String("read second")) };
        // Stays null in the "none" rows, and the checks below take that to mean that nobody flies
        // the row. "without a route" replaces the list, so there the aircraft is alone on the map.
        std::shared_ptr<TARNPlane> flying;
        if (flyingIt == QLatin1String("without a route"))
            markers = { flying = aircraft("4ca002", flightNo, nullptr, false) };
        else if (flyingIt != QLatin1String("none"))
            markers.push_back(flying = aircraft("4ca002", flightNo, arrivals ? "SNN-LHR" : "LHR-SNN",
                                  flyingIt == QLatin1String("read first")));
        // The markers go in before the board is fetched, since the fetch is what marks the flights
        // as live.
        auto batch = std::make_shared<TARNMarkerBatch>();
        batch->add = markers;
        applyBatch(std::move(batch));

        // Set before the window is made, so the pane comes up as a phone's, resting on its strip
        // until something opens it.
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        m_window = std::make_unique<sv::Window>();
        m_window->resize(390, 844);
        m_container = new TARNMapContainerViewController;
        m_window->setRootViewController(new TARNRootNavigationController(m_container));
        m_container->loadMapWithProvider(MapProvider::platform);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_container->showDetailPaneForAnnotation(heathrow());
        // Held weakly: the board goes with the pane once a row has chosen an aircraft.
        QPointer<AirportDetailViewController> board;
        QTRY_VERIFY(pane() && (board = dynamic_cast<AirportDetailViewController*>(pane()->contentViewController())));
        QTRY_VERIFY(!board->loading());
        // Choosing a board also opens the pane from its strip. The wait that follows lets it come
        // to rest, as a row clicked while moving could be missed.
        QTest::mouseClick(arrivals ? board->arrivalsButton() : board->departuresButton(), Qt::LeftButton);
        QTRY_VERIFY(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving());

        // The row is marked live only where an aircraft may fly it.
        QSignalSpy marked(&board->data(), &AirportBoardData::activeFlightsMarked);
        // The first load may have sent this signal before the spy existed, so a second fetch
        // provides one that is sure to be seen.
        board->fetchData(false);
        QTRY_VERIFY(!marked.isEmpty());
        const auto& flights = board->data().board(arrivals ? AirportBoard::arrivals : AirportBoard::departures);
        // Checked before `flights[0]` is read, as an empty board would make that access invalid.
        QCOMPARE(flights.size(), std::size_t(1));
        QCOMPARE(flights[0]->activeFlight(), flying != nullptr);

        sv::TableViewCell* row = nullptr;
        // Looked up again on each try, and accepted only once visible, because the click needs a
        // cell that has been laid out.
        QTRY_VERIFY((row = board->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 1))) && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        if (flying) {
            // Compares the marker itself, so the other aircraft with the same number would fail
            // here.
            QTRY_COMPARE(overlay()->selectedAnnotation(), TARNAnnotationPtr(flying));
            return;
        }
        sv::AlertController* answer = nullptr;
        // Stops on either outcome: the board gone, or the alert up. `!board` comes first so that a
        // deleted board is not dereferenced, and a null `answer` afterwards means an aircraft was
        // chosen.
        QTRY_VERIFY(!board || (answer = qobject_cast<sv::AlertController*>(board->presentedViewController())));
        QVERIFY2(answer, "the board went, with an aircraft chosen");
        QVERIFY(!overlay()->selectedAnnotation());
        QCOMPARE(answer->alertTitle(), QStringLiteral("Not currently tracked"));
        QStringList choices;
        for (const sv::AlertController::Action& action : answer->actions())
            choices << action.title;
        QCOMPARE(choices, QStringList({ "Continue", "Create Alert", "Playback", "FAQ" }));
        // Index 3 is "FAQ", by the order just compared.
        answer->triggerAction(3);
        QTRY_COMPARE(m_pages.size(), 1);
        QCOMPARE(m_pages.first().toString(QUrl::FullyEncoded),
            m_server->base() + QStringLiteral("/APPAPIv3/playback/notfoundfaq.php?flightno=") + flightNo);
    }
};

// Runs `initTestCase()` once, then `cleanup()` after each data row, so the server and factories
// last for the whole run while the window does not.
QTEST_MAIN(TestAirportBoardSelection)
#include "tst_airportboardselection.moc"
