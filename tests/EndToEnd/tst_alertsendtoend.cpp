// Alerts and links as a user meets them, against the reference service: an airline alert made
// in the editor brings the flights under way in one alert that is never stacked and never comes
// back; a burst while the window is in the background is one desktop notification; the share
// sheet of an aircraft offers "Add Alert"; an airport link opens the airport; links that find
// nothing are answered one at a time, each naming its flight; a link to a flight the filters hide
// says so.

#include "AppHarness.h"
#include "ScreenWalk.h"
#include "StoredAirlineFilter.h"

#include <Platform/Device/TestNotificationServer.h>

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MenuAndAccount/PlaneAlertActivity.h>
#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAutocompleteBarView.h>
#include <MenuAndAccount/TARNCategoryInputView.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNTokenButton.h>
#include <Platform/Map/MapView.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QApplication>
#include <QLabel>
#include <QSurfaceFormat>

using Item = TARNMenuViewController::Item;

namespace {
// Milliseconds allowed for anything that hangs on a full poll of the traffic: the first poll at
// start-up and the later ones after which a link is taken up. Steps that do not wait for such a
// poll give shorter limits of their own.
constexpr int kPollTimeout = 90000;
} // namespace

// The slots run in the order written, on one service and one running app, so what a test leaves
// behind reaches the next: the airline alert BAW stays stored, the last notification ID goes on
// rising. The tests therefore compare with a value taken just before the step, and several begin
// by closing what is still open. The helpers read through `app`, so they can be called once
// initTestCase() has made it.
class TestAlertsEndToEnd : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the app goes before the service it talks to.
    ReferenceServiceProcess service;
    std::unique_ptr<TestNotificationServer> notifications;
    std::unique_ptr<AppHarness> app;

    sv::Window* window() const { return app->delegate->window(); }
    sv::ViewController* root() const { return window()->rootViewController(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNMapViewController* mapVC() const { return app->delegate->mapVC(); }
    static TARNPlaneDataManager& planes() { return TARNPlaneDataManager::sharedInstance(); }
    static TARNAlertManager& alertManager() { return TARNAlertManager::sharedInstance(); }

    // Every alert on screen, bottom first.
    QList<sv::AlertController*> alertsOnScreen() const
    {
        QList<sv::AlertController*> alerts;
        // Each step asks what is presented within the screen before it, until there is nothing
        // more. Screens that are not alerts, and alerts not visible, are left out of the list but
        // still walked through, so an alert above them is found too.
        for (sv::ViewController* shown = presentedWithin(root()); shown; shown = presentedWithin(shown)) {
            auto* alert = qobject_cast<sv::AlertController*>(shown);
            if (alert && alert->isViewLoaded() && alert->view()->isVisible())
                alerts.append(alert);
        }
        return alerts;
    }

    // The layers that dim the window behind what they present.
    int presentationLayers() const
    {
        int layers = 0;
        // A layer on its way out is not counted, so an alert being replaced does not look like
        // two. One alert gives 1; a second one stacked on it would give 2.
        for (sv::PresentationHost* host : window()->findChildren<sv::PresentationHost*>())
            layers += host->isVisible() && !host->isDismissing() ? 1 : 0;
        return layers;
    }

    void setActive(bool active) { app->setWindowShown(active); }

    // The leading `::` picks the free function of the same name. Without it the call would find
    // this method, which takes no argument, and would not compile.
    void closeEverything() { ::closeEverything(root()); }

    // Asks the alert server for what is due and waits until its answer has been handled and
    // whatever it brought has been offered to the window.
    bool pollForNotifications()
    {
        TARNAlertManager& manager = alertManager();
        // A poll already under way is allowed to end first, so that the answer waited for below
        // belongs to the request made here. Each of the two waits has 30 seconds, so a call can
        // take up to a minute.
        if (!QTest::qWaitFor([&] { return !manager.isPollInFlight(); }, 30000))
            return false;
        manager.pollDueNotifications();
        // The poll has to be in flight right after it was asked for. If it is not, no request went
        // out, and the wait would be over at once and pass for an answer; the method returns false
        // instead.
        if (!manager.isPollInFlight() || !QTest::qWaitFor([&] { return !manager.isPollInFlight(); }, 30000))
            return false;
        // The alerts are put up once the event loop comes round.
        QCoreApplication::processEvents();
        // Delivers what handling those events has itself posted, so that callers can count alerts
        // as soon as this returns.
        QCoreApplication::sendPostedEvents();
        return true;
    }

    bool openWebLink(const QString& path)
    {
        // The path is put straight behind the website's address, so it has to bring its own
        // leading slash, as in "/airport/LHR". The result tells whether the application took the
        // request, not whether the link found anything; that shows later, and the tests wait for
        // it.
        sv::UserActivity activity;
        activity.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
        activity.webpageURL = QUrl(sv::ServiceConfiguration::shared().websiteURL() + path);
        // As `skyvane LINK` hands it to the running window.
        return app->application->handleOutsideRequest(sv::OutsideRequest::userActivity(activity));
    }

    PlaneDetailViewController* detail() const
    {
        // Null while there is no pane, and also while the pane shows something other than an
        // aircraft, such as an airport. Callers test for null before they go on.
        auto* pane = qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
        return pane ? dynamic_cast<PlaneDetailViewController*>(pane->contentViewController()) : nullptr;
    }

    // An airliner in cruise, by its hex address.
    std::shared_ptr<TARNPlane> airlinerInCruise() const
    {
        // Stays null when no aircraft qualifies, which callers have to check. The shared pointer
        // keeps the chosen aircraft alive after the collection is gone.
        std::shared_ptr<TARNPlane> found;
        TARNQuadTreeManager& tree = TARNQuadTreeManager::sharedInstance();
        const TARNMarkerCollection collection = tree.fetchAllObjects();
        tree.performWithMarkers([&] {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                auto plane = std::static_pointer_cast<TARNPlane>(marker);
                // A flight number is required because the filter test builds its link from it.
                // Exactly 25000 does not qualify. Among those that do, the smallest hex address
                // wins, so the choice does not depend on the order of the markers.
                if (!plane->fltno().isEmpty() && plane->altitude() > 25000
                    && (!found || plane->adshex() < found->adshex()))
                    found = plane;
            }
        });
        return found;
    }

private slots:
    void initTestCase()
    {
        // Points the system bus at a socket under /nonexistent, so the run does not depend on the
        // system services of the machine. It is set before the app starts because the address is
        // read when a connection is made.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        notifications = std::make_unique<TestNotificationServer>();
        // Started before the app is made, so that it is ready for whatever the app posts from its
        // launch on.
        QVERIFY(notifications->start());
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(1100, 800);
        setActive(true);
        // The links and airlinerInCruise() need live traffic, so no test starts before the first
        // full poll is in.
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kPollTimeout);
        WAITFOR_VERIFY(container()->menuBarButtonItem() && container()->menuBarButtonItem()->widget()
            && container()->menuBarButtonItem()->widget()->isVisible());
        WAITFOR_VERIFY(!alertManager().storedDeviceToken().isEmpty());
    }

    void cleanupTestCase()
    {
        // The order matters: screens are closed while the app still exists, then the app goes,
        // then the objects it left to deleteLater() are deleted by hand, as no event loop will
        // come round to do it. The notification server goes last of these, so it outlives the app
        // that posts to it.
        closeEverything();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        notifications.reset();
    }

    void anAirlineAlertTellsItsFlightsInOneAlertThatIsNeverStackedNorRepeated()
    {
        // Menu, Alerts, Add; "BA" typed and British Airways chosen among the suggestions; Save.
        TARNAlertViewController* alerts = nullptr;
        // Also hands back the list the editor was opened from. After Save the test compares it
        // with the screen shown, which proves that the user returns to that same list and not to a
        // new one.
        TARNAlertCreateViewController* editor = openNewAlertEditor(container(), root(), &alerts);
        QVERIFY(editor);
        QCOMPARE(editor->categoryInputView()->cachedTitle(), QStringLiteral("Airline"));
        typeInto(editor->alertTextField(), QStringLiteral("BA"));
        TARNTokenButton* britishAirways = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The suggestions come in while the test waits, so the bar is searched afresh at
                // each try.
                for (TARNTokenButton* token : editor->autocompleteBar()->suggestions())
                    if (token->currentTitle().startsWith(QLatin1String("British Airways")))
                        britishAirways = token;
                return britishAirways && britishAirways->isVisible();
            }(),
            20000);
        QTest::mouseClick(britishAirways, Qt::LeftButton);
        // Choosing the suggestion replaces the two letters typed with the airline's three-letter
        // code, the one the notification lines below have to name.
        WAITFOR_COMPARE(editor->alertTextField()->text(), QStringLiteral("BAW"));
        QTest::mouseClick(editor->navigationItem()->rightBarButtonItem()->widget(), Qt::LeftButton);
        WAITFOR_VERIFY(!alertsOnScreen().isEmpty() && alertsOnScreen().last()->alertTitle() == QStringLiteral("Save"));
        QVERIFY(clickAlertButton(alertsOnScreen().last(), QStringLiteral("OK")));
        WAITFOR_VERIFY(shownScreen<TARNAlertViewController>(root()) == alerts);
        WAITFOR_COMPARE(alerts->alertsInSection(2).size(), std::size_t(1));
        // The ID is not valid straight after saving. The first poll waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(alerts->alertsInSection(2).front()->alertID().isValid(), 20000);
        closeEverything();

        // The server finds the airline's flights under way and tells them; polled again and
        // again, the window shows one alert that gathers them.
        QVERIFY(pollForNotifications());
        WAITFOR_COMPARE(alertsOnScreen().size(), 1);
        sv::AlertController* shown = alertsOnScreen().first();
        QCOMPARE(shown->alertTitle(), QStringLiteral("Alert"));
        const QStringList lines = shown->message().split(QLatin1Char('\n'));
        // One line for each flight up to the limit, and a last one, "and … more", for the rest.
        // The test therefore needs more flights under way than the limit; with fewer there would
        // be no last line and the count would differ.
        QCOMPARE(lines.size(), TARNAppDelegate::kGatheredNotificationLines + 1);
        for (const QString& line : lines.mid(0, TARNAppDelegate::kGatheredNotificationLines))
            QVERIFY2(line.startsWith(QLatin1String("BA")) && line.endsWith(QLatin1String(" matches your alert BAW")),
                qPrintable(line));
        QVERIFY2(lines.last().startsWith(QLatin1String("and ")) && lines.last().endsWith(QLatin1String(" more")),
            qPrintable(lines.last()));
        const qint64 told = alertManager().lastNotificationID();
        QVERIFY(told > 0);
        // The alert is left standing while the server is asked three more times. Alerts and
        // dimming layers are counted separately, since a layer too many would darken the window
        // even with a single alert on screen.
        for (int poll = 0; poll < 3; ++poll) {
            QVERIFY(pollForNotifications());
            QCOMPARE(alertsOnScreen().size(), 1);
            QCOMPARE(presentationLayers(), 1);
        }
        auto* message = shown->view()->findChild<QLabel*>(QStringLiteral("alertMessage"));
        const QImage picture = window()->grab().toImage();
        QVERIFY(drawnOnScreen(message, picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-alert-burst.png"))));

        // Cancelled, the flights told are not told again: whatever waited comes in one more
        // alert at most, then nothing, however often the server is asked.
        sv::AlertQueue& queue = app->delegate->notificationAlerts();
        // The polls above may have left flights waiting behind the alert shown. Two rounds are
        // allowed: the alert now on screen and one more that gathers what waited. A third fails
        // the test.
        int rounds = 0;
        while (queue.shownAlert() || queue.waitingCount() > 0) {
            QVERIFY(++rounds <= 2);
            WAITFOR_COMPARE(alertsOnScreen().size(), 1);
            QCOMPARE(presentationLayers(), 1);
            // Becomes null when the alert is destroyed, so the wait below ends when this very
            // alert is gone. Counting would not tell, as the next alert may already have taken its
            // place and the count would be 1 again.
            QPointer<sv::AlertController> cancelled(alertsOnScreen().first());
            QVERIFY(clickAlertButton(cancelled, QStringLiteral("Cancel")));
            WAITFOR_VERIFY(!cancelled);
        }
        QVERIFY(alertsOnScreen().isEmpty());
        // Kept to show at the end that the server brought nothing new: the same ID after three
        // more polls means no notification came, not merely that the window kept one to itself.
        const qint64 allTold = alertManager().lastNotificationID();
        for (int poll = 0; poll < 3; ++poll) {
            QVERIFY(pollForNotifications());
            QVERIFY(!app->delegate->notificationAlerts().shownAlert());
            QCOMPARE(app->delegate->notificationAlerts().waitingCount(), 0);
            QVERIFY(alertsOnScreen().isEmpty());
        }
        QCOMPARE(alertManager().lastNotificationID(), allTold);
    }

    void aBurstWhileTheWindowIsInTheBackgroundIsOneDesktopNotification()
    {
        // Another alert: every A320 under way.
        TARNCoreDataManager& store = TARNCoreDataManager::sharedInstance();
        // Put straight into the store, without the editor. The box runs from -180 to 180 both
        // ways, wider than the latitudes of -90 to 90, so it leaves out no place on the globe.
        auto alert = store.managedObjectContext()->insertNewObject<TARNAlert>();
        alert->setAlertType(4);
        alert->setAlertValue(QStringLiteral("A320"));
        alert->setAlertName(QStringLiteral("A320"));
        alert->setAlertMaxLat(180.0);
        alert->setAlertMinLat(-180.0);
        alert->setAlertMaxLon(180.0);
        alert->setAlertMinLon(-180.0);
        // saveContext() yields something that counts as false when the save went well, hence the
        // negation. The alert is saved before syncAlerts() is called.
        QVERIFY(!store.saveContext());
        alertManager().syncAlerts();
        QTRY_VERIFY_WITH_TIMEOUT(alert->alertID().isValid(), 20000);

        setActive(false);
        // The server's list is not cleared between tests, so the test counts from here. A burst of
        // many flights has to add exactly one entry.
        const qsizetype before = notifications->shown().size();
        const qint64 told = alertManager().lastNotificationID();
        QVERIFY(pollForNotifications());
        // A risen ID shows that the poll did bring something. If the count below then fails, the
        // fault lies in the showing and not in a lack of flights.
        QVERIFY(alertManager().lastNotificationID() > told);
        WAITFOR_COMPARE(notifications->shown().size(), before + 1);
        const QString body = notifications->shown().last().body;
        QVERIFY2(body.contains(QLatin1String(" matches your alert A320")) && body.endsWith(QLatin1String(" more")),
            qPrintable(body));
        QVERIFY(alertsOnScreen().isEmpty());
        // The tests that follow click on visible widgets, so the window has to be back.
        setActive(true);

        store.managedObjectContext()->deleteObject(alert);
        QVERIFY(!store.saveContext());
        // Taken off the server as well as out of the store, so that it tells no flights during the
        // later tests. The ID and the uuid are read after the removal from the store, which is why
        // `alert` is still held here.
        alertManager().deleteAlertWithID(alert->alertID().toLongLong(), alert->alertuuid());
    }

    void anAircraftsShareSheetOffersAddAlertOnItsHexCode()
    {
        closeEverything();
        const std::shared_ptr<TARNPlane> plane = airlinerInCruise();
        QVERIFY(plane);
        mapVC()->selectAnnotation(plane, 8.0f, true);
        // The pane opens some time after the selection. The conditions stand in this order because
        // detail() is null until then, and the plane is compared so that a pane for another
        // aircraft does not count.
        QTRY_VERIFY_WITH_TIMEOUT(
            detail() && detail()->plane() == plane && detail()->shareButton() && detail()->shareButton()->isVisible(),
            20000);
        QTest::mouseClick(detail()->shareButton(), Qt::LeftButton);
        sv::Button* addAlert = nullptr;
        // The button is looked up by its object name, "activity:" followed by the activity's type,
        // and again at each try, since the sheet is still being built after the click.
        QTRY_VERIFY_WITH_TIMEOUT(
            (addAlert = window()->findChild<sv::Button*>(
                 QStringLiteral("activity:%1").arg(QLatin1String(PlaneAlertActivity::kActivityType))))
                && addAlert->isVisible(),
            10000);
        QCOMPARE(addAlert->currentTitle(), QStringLiteral("Add Alert"));
        QTest::mouseClick(addAlert, Qt::LeftButton);
        TARNAlertCreateViewController* editor = nullptr;
        WAITFOR_VERIFY((editor = shownScreen<TARNAlertCreateViewController>(root())));
        QCOMPARE(editor->alertTextField()->text(), plane->adshex());
        QCOMPARE(editor->categoryInputView()->cachedTitle(), QStringLiteral("Hex"));
        QVERIFY(editor->navigationItem()->leftBarButtonItem());
        QCOMPARE(editor->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-share-add-alert.png"))));
        QTest::mouseClick(editor->navigationItem()->leftBarButtonItem()->widget(), Qt::LeftButton);
        WAITFOR_VERIFY(!shownScreen<TARNAlertCreateViewController>(root()));
        closeEverything();
        container()->dismissDetailPane();
    }

    void anAirportLinkOpensTheAirport()
    {
        closeEverything();
        QVERIFY(openWebLink(QStringLiteral("/airport/LHR")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The link names the airport LHR, while the marker is known by EGLL, so the code
                // has to be translated on the way. isPlane() rules out an aircraft selected in its
                // place.
                const TARNAnnotationPtr selected = mapVC()->glMapView()->selectedAnnotation();
                return selected && !selected->isPlane() && selected->uniqueID() == QLatin1String("EGLL");
            }(),
            kPollTimeout);
        DetailPresentationViewController* pane = nullptr;
        // An open pane that is still sliding is not enough: the labels and the screenshot below
        // need it at rest.
        QTRY_VERIFY_WITH_TIMEOUT(
            (pane = qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC()))
                && pane->currentState() != PaneState::Closed && !pane->paneIsMoving(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QLabel* label : pane->view()->findChildren<QLabel*>())
                    if (label->isVisible() && label->text().contains(QLatin1String("Heathrow")))
                        return true;
                return false;
            }(),
            20000);
        // An airport that was found must not also be answered with an alert.
        QVERIFY(alertsOnScreen().isEmpty());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-airport-link.png"))));
        container()->dismissDetailPane();
    }

    void linksThatFindNothingAreAnsweredOneAtATimeEachNamingItsFlight()
    {
        closeEverything();
        QVERIFY(openWebLink(QStringLiteral("/flight/ZZ9991")));
        QTRY_VERIFY_WITH_TIMEOUT(alertsOnScreen().size() == 1, kPollTimeout);
        QCOMPARE(alertsOnScreen().first()->alertTitle(), QStringLiteral("Not currently tracked"));
        QCOMPARE(alertsOnScreen().first()->message(),
            QStringLiteral("Flight ZZ9991 is out of range or not currently tracked."));
        QVERIFY(drawnOnScreen(alertsOnScreen().first()->view()->findChild<QLabel*>(QStringLiteral("alertMessage")),
            window()->grab().toImage()));

        // The next link is taken up after its full poll; its answer waits for the first.
        QVERIFY(openWebLink(QStringLiteral("/flight/ZZ9992")));
        // The flight number is kept here until the link is taken up and is then cleared. An empty
        // value is thus the sign that the second link has been dealt with, even though its answer
        // cannot be seen yet behind the first.
        QCOMPARE(planes().planeFltNoToSelect(), QStringLiteral("ZZ9992"));
        QTRY_VERIFY_WITH_TIMEOUT(planes().planeFltNoToSelect().isEmpty(), kPollTimeout);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Events have been delivered by now, so a second alert put up too early would be counted
        // here.
        QCOMPARE(alertsOnScreen().size(), 1);
        QCOMPARE(presentationLayers(), 1);
        QVERIFY(alertsOnScreen().first()->message().contains(QLatin1String("ZZ9991")));

        QVERIFY(clickAlertButton(alertsOnScreen().first(), QStringLiteral("Continue")));
        // Just after the click the old alert may still be there, or none at all. Size and text are
        // therefore tested together, the size first so that first() is not called on an empty
        // list.
        WAITFOR_VERIFY(
            alertsOnScreen().size() == 1 && alertsOnScreen().first()->message().contains(QLatin1String("ZZ9992")));
        QCOMPARE(presentationLayers(), 1);
        QVERIFY(clickAlertButton(alertsOnScreen().first(), QStringLiteral("Continue")));
        WAITFOR_VERIFY(alertsOnScreen().isEmpty());
    }

    // A link to a flight in the air while a filter for another airline is on: the flight is
    // tracked, the filter keeps it off the map, and the answer says so rather than opening it
    // for a moment or calling it untracked.
    void aLinkToAFlightTheFiltersHideSaysSo()
    {
        closeEverything();
        const std::shared_ptr<TARNPlane> plane = airlinerInCruise();
        QVERIFY(plane);
        QString fltno;
        QString callsign;
        // Both texts are copied while the markers are held, so the copies can be used freely
        // afterwards.
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            fltno = plane->fltno();
            callsign = plane->callsign();
        });
        // A filter for another airline.
        const bool klm = fltno.contains(QLatin1String("KL")) || callsign.contains(QLatin1String("KLM"));
        StoredAirlineFilter filter(klm ? QStringLiteral("BAW") : QStringLiteral("KLM"));
        QVERIFY(filter.stored());
        const auto hidden = [&] {
            bool passes = true;
            TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { passes = plane->passesFilter(); });
            return !passes;
        };
        // The filter has to have reached this aircraft before the link is opened. Otherwise the
        // link could find it still showing and rightly select it.
        QTRY_VERIFY_WITH_TIMEOUT(hidden(), kPollTimeout);

        QVERIFY(openWebLink(QStringLiteral("/flight/") + fltno));
        // Taken up after the next full poll: answered, or (wrongly) selected.
        TARNGLMapView* overlay = mapVC()->glMapView();
        // Waits for either outcome, so that a wrong selection ends the wait and fails the next
        // check with a clear message, instead of running into the time limit.
        QTRY_VERIFY_WITH_TIMEOUT(!alertsOnScreen().isEmpty() || overlay->selectedAnnotation(), kPollTimeout);
        QVERIFY2(!overlay->selectedAnnotation(), "the hidden aircraft was selected off the map");
        WAITFOR_COMPARE(alertsOnScreen().size(), 1);
        sv::AlertController* alert = alertsOnScreen().first();
        QCOMPARE(alert->alertTitle(), QStringLiteral("Hidden by filters"));
        QCOMPARE(
            alert->message(), QStringLiteral("Flight %1 is tracked but hidden by your active filters.").arg(fltno));
        QVERIFY(drawnOnScreen(
            alert->view()->findChild<QLabel*>(QStringLiteral("alertMessage")), window()->grab().toImage()));
        QStringList buttons;
        // Hidden buttons are passed over, as the user does not see them. The list is joined into
        // the failure message, so a failed run tells which buttons were there.
        for (QAbstractButton* button : alert->view()->findChildren<QAbstractButton*>())
            if (button->isVisible())
                buttons << button->text();
        QVERIFY2(!buttons.contains(QStringLiteral("FAQ")), qPrintable(buttons.join(" | ")));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-link-hidden-by-filters.png"))));
        QVERIFY(clickAlertButton(alert, QStringLiteral("Continue")));
        WAITFOR_VERIFY(alertsOnScreen().isEmpty());
    }
};

// Written out, and not left to QTEST_MAIN, because the default surface format should be set before
// the application object exists, so that the OpenGL contexts made later share it. The result of
// qExec() becomes the exit code: 0 when no test failed.
int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestAlertsEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alertsendtoend.moc"
