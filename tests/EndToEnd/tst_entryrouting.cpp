// Where each outside entry point leads in the running application: links and app links, the
// desktop search's results and continued activities, the three shortcuts from any screen,
// notifications in the active and the inactive state, the settings and the server's pages.

#include "AppHarness.h"
#include "WaitFor.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/TestServer.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSurfaceFormat>

using Screen = TARNMapContainerViewController::Screen;
using Result = sv::BackgroundFetchResult;

namespace {
// A screen the test can tell apart by name.
sv::ViewController* namedScreen(const QString& name)
{
    auto* screen = new sv::ViewController;
    screen->setObjectName(name);
    return screen;
}

// The search subsystem as far as the entry points use it.
class TestSearch : public TARNSearchManaging {
public:
    QPointer<QLineEdit> bar;
    // Set by a test that puts an open search on the screen. It reads null again once that
    // controller has been deleted, so later tests do not need to reset it.
    QPointer<sv::ViewController> container;
    // Counts the calls to closeSearch, which lets a test tell a search closed through its manager
    // from a screen that was simply dismissed.
    int closed = 0;

    QWidget* searchBar() const override { return bar; }
    bool isSearchContainer(const sv::ViewController* presented) const override
    {
        // The null check comes first for a reason: with no search open the container is null too,
        // and a bare map would otherwise pass for an open search.
        return presented && presented == container;
    }
    void closeSearch(std::function<void()> completion) override
    {
        ++closed;
        // An open search hands the completion on to its dismissal, so the next step waits until
        // the screen has gone. With no search open it runs at once, and an empty completion is
        // tolerated in that branch.
        if (container)
            container->dismissViewController(false, std::move(completion));
        else if (completion)
            completion();
    }
    void focusSearchBar() override
    {
        if (bar)
            bar->setFocus(Qt::ShortcutFocusReason);
    }
};

QUrl appLink(const QString& target)
{
    const QByteArray json
        = QJsonDocument(QJsonObject { { QStringLiteral("target_url"), target } }).toJson(QJsonDocument::Compact);
    return QUrl(QStringLiteral("svskyvane://open?al_applink_data=")
        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json))));
}

// The visible text and the data to act on are kept apart: the alert reads "BA123 has departed" by
// default, whatever the custom part says. A test that needs another flight in the text passes its
// own arguments.
QVariantMap notification(const QVariantMap& custom, const QVariantList& locArgs = { QStringLiteral("BA123") })
{
    const QVariantMap alert { { QStringLiteral("loc-key"), QStringLiteral("%@ has departed") },
        { QStringLiteral("loc-args"), locArgs } };
    const QVariantMap aps { { QStringLiteral("alert"), alert } };
    return { { QStringLiteral("aps"), aps }, { QStringLiteral("custom"), custom } };
}
} // namespace

// One application serves the whole class, and init puts it back to a known state before each test
// and each data row. Because live polls fail here, a selection is not used up by arriving
// aircraft, and the tests can read what a link or a notification left waiting.
class TestEntryRouting : public QObject {
    Q_OBJECT

private:
    // Declared before the application, so that it is still answering while the application shuts
    // down.
    TestServer server;
    std::unique_ptr<AppHarness> app;
    TestSearch search;
    QList<QVariant> webPages;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }
    // Counts over the whole request log on every call, so the tests take a number beforehand and
    // compare. A request for planeUpdate.php that carries bounds covers one area of the map and is
    // left out.
    int fullPolls() const
    {
        int count = 0;
        for (const TestRequest& request : server.requests())
            if (request.path.endsWith(QLatin1String("planeUpdate.php"))
                && !request.query.hasQueryItem(QStringLiteral("bounds")))
                ++count;
        return count;
    }
    // Follows the chain of presented controllers to its end, since an alert may stand over another
    // screen. On a bare map the end is the map screen itself and the cast gives null, as it does
    // when the frontmost screen is something other than an alert.
    sv::AlertController* presentedAlert() const
    {
        sv::ViewController* top = container();
        while (top->presentedViewController())
            top = top->presentedViewController();
        return qobject_cast<sv::AlertController*>(top);
    }
    // The nearby list is shown inside a navigation controller, so the name is taken from the first
    // controller within it. A bare map gives an empty string, which the data rows use for "nothing
    // showing".
    QString presentedName() const
    {
        sv::ViewController* presented = container()->presentedViewController();
        if (auto* navigation = qobject_cast<sv::NavigationController*>(presented))
            return navigation->viewControllers().isEmpty() ? QString()
                                                           : navigation->viewControllers().first()->objectName();
        return presented ? presented->objectName() : QString();
    }
    void setActive(bool active)
    {
        app->setWindowShown(active);
        // Checks that the window's visibility really moved the application state, as the
        // notification tests depend on it. A failure here is recorded but leaves just this helper,
        // not the calling test.
        QCOMPARE(app->application->applicationState() == sv::Application::State::Active, active);
    }
    // The airport or aircraft identifier and the flight number are held separately, so both must
    // be emptied or one test's leftover would show up in the next.
    void clearPending()
    {
        planes().setAnnotationIdentifierToSelect(QString());
        planes().setPlaneFltNoToSelect(QString());
    }
    sv::ViewController* root() const { return app->delegate->window()->rootViewController(); }
    void backToTheBareMap()
    {
        // Two controllers can present here: the map screen shows the application's screens, and
        // the window's root shows the server's message pages. The cast gives both list entries one
        // type, which the loop needs.
        for (sv::ViewController* presenter : { static_cast<sv::ViewController*>(container()), root() })
            if (presenter->presentedViewController())
                presenter->dismissViewController(false);
        // A dismissal need not be finished when the call returns. Waiting here keeps a closing
        // screen from being mistaken for one that the next test opened.
        WAITFOR_VERIFY(!container()->presentedViewController() && !root()->presentedViewController());
    }

private slots:
    void initTestCase()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        // Live polls fail: what the routing left pending stays to be looked at.
        server.on(QStringLiteral("/APPAPIv5/planeUpdate.php"), TestReply { 500, "{}" });
        app = std::make_unique<AppHarness>(server.base() + QLatin1Char('/'));
        QVERIFY(app->launch());
        // Stand-ins for the screens, put over those the application registers as it launches.
        TARNMapContainerViewController::setScreenFactory(
            Screen::NearbyPlanes, [](const QVariant&) { return namedScreen("nearby"); });
        TARNMapContainerViewController::setScreenFactory(
            Screen::AR, [](const QVariant&) { return namedScreen("camera"); });
        TARNMapContainerViewController::setScreenFactory(
            Screen::Settings, [](const QVariant&) { return namedScreen("settings"); });
        // Keeps the argument for the tests to inspect and returns a plain named screen, so no page
        // is loaded.
        TARNMapContainerViewController::setScreenFactory(Screen::WebPage, [this](const QVariant& page) {
            webPages.append(page);
            return namedScreen(QStringLiteral("web"));
        });
        QVERIFY(QTest::qWaitForWindowExposed(app->delegate->window()));
        search.bar = new QLineEdit(container()->view());
        search.bar->setObjectName(QStringLiteral("searchBar"));
        search.bar->show();
        // The container is given the address of a member of this class, which is why
        // cleanupTestCase takes it back before the application goes.
        container()->setSearchManager(&search);
    }

    void cleanupTestCase()
    {
        container()->setSearchManager(nullptr);
        app.reset();
    }

    // Screens are closed first, then the leftover selection is dropped, and the window is made
    // active for the tests that do not choose a state. The recorded pages are emptied last, so
    // that anything opened along the way does not count.
    void init()
    {
        backToTheBareMap();
        clearPending();
        setActive(true);
        webPages.clear();
    }

    // Links -------------------------------------------------------------------------------------

    void ownSchemeSetsTheProviderOnlyForLaterReaders_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<MapProvider>("provider");
        QTest::newRow("vector map") << "svskyvane://open?setmaptype=1" << MapProvider::vectorKit;
        QTest::newRow("any other value is the platform map")
            << "svskyvane://open?setmaptype=2" << MapProvider::platform;
        // The host differs from the other rows as well: the scheme and the query item are enough
        // for the link to be taken.
        QTest::newRow("beta scheme") << "svskyvanebeta://x?setmaptype=1" << MapProvider::vectorKit;
    }

    void ownSchemeSetsTheProviderOnlyForLaterReaders()
    {
        QFETCH(QString, url);
        QFETCH(MapProvider, provider);
        TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
        // Starts from the provider that the row does not expect, so the link has to change
        // something. For the "vector map" row the setting goes from platform to vectorKit.
        settings.setMapProvider(provider == MapProvider::vectorKit ? MapProvider::platform : MapProvider::vectorKit);
        // Read after the starting value was set, so the later comparison is about the link alone:
        // it may change the value in memory but must leave the stored one as it was.
        const QVariant stored = sv::UserDefaults::standard().objectForKey(QStringLiteral("kMapProvider"));
        int posted = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(kSettingUpdatedNotification), nullptr, nullptr,
            [&](const sv::Notification&) { ++posted; });
        QVERIFY(app->delegate->openURL(QUrl(url), {}, {}));
        QCOMPARE(settings.mapProvider(), provider);
        QCOMPARE(sv::UserDefaults::standard().objectForKey(QStringLiteral("kMapProvider")), stored);
        // With no change announced, the map screen already on display has no cause to rebuild, and
        // the check after this one finds it still on the platform map.
        QCOMPARE(posted, 0);
        QCOMPARE(container()->mapProvider(), MapProvider::platform);
    }

    void appLinksSelectFromTheirTarget_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("airport");
        QTest::addColumn<QString>("flight");
        QTest::addColumn<bool>("polls");
        // The columns are the link, the identifier expected to be waiting, the flight number
        // expected to be waiting, and whether a full poll must follow. An airport and a flight are
        // not left waiting together in these rows.
        QTest::newRow("flight") << appLink("https://example.org/flight/BA123") << ""
                                << "BA123" << true;
        // An airport is named by its IATA or its ICAO code; its marker is known by the ICAO code.
        QTest::newRow("airport") << appLink("https://example.org/airport/LHR") << "EGLL"
                                 << "" << true;
        // Both markers occur in the path and the airport wins, even though the flight comes first
        // in it.
        QTest::newRow("both markers: the airport") << appLink("https://example.org/flight/x/airport/JFK") << "KJFK"
                                                   << "" << true;
        QTest::newRow("markers in any case") << appLink("https://example.org/AIRPORT/lhr") << "EGLL"
                                             << "" << true;
        // The path holds BA%20123 and the waiting flight number is "BA 123", with a real space, so
        // the name is decoded before it is kept.
        QTest::newRow("encoded flight is decoded") << appLink("https://example.org/flight/BA%20123") << ""
                                                   << "BA 123" << true;
        QTest::newRow("airport by its ICAO code") << appLink("https://example.org/airport/egll") << "EGLL"
                                                  << "" << true;
        QTest::newRow("neither still polls") << appLink("https://example.org/help") << ""
                                             << "" << true;
        // The value decodes to an opening brace followed by "nope", which the JSON parser rejects.
        // The next two rows decode to [1] and {}: valid JSON, but with no object or no target to
        // read.
        QTest::newRow("data that is no JSON") << QUrl("svskyvane://open?al_applink_data=%7Bnope") << ""
                                              << "" << false;
        QTest::newRow("JSON that is no object") << QUrl("svskyvane://open?al_applink_data=%5B1%5D") << ""
                                                << "" << false;
        QTest::newRow("no target") << QUrl("svskyvane://open?al_applink_data=%7B%7D") << ""
                                   << "" << false;
    }

    void appLinksSelectFromTheirTarget()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, airport);
        QFETCH(QString, flight);
        QFETCH(bool, polls);
        const int before = fullPolls();
        // True is expected in every row, those with unusable data included: the link is accepted
        // for its scheme, and bad contents just leave nothing selected.
        QVERIFY(app->delegate->openURL(url, {}, {}));
        QCOMPARE(planes().annotationIdentifierToSelect(), airport);
        QCOMPARE(planes().planeFltNoToSelect(), flight);
        // A row with false makes no claim about polling. The periodic polls of the running
        // application could raise the count by themselves, so its staying still cannot be tested.
        if (polls)
            WAITFOR_VERIFY(fullPolls() > before);
    }

    void otherLinksAreLeftToTheKit()
    {
        // A plain web address is not taken through this entry, although the same address selects
        // its flight when it arrives as a continued web activity. The false result leaves it to
        // the caller.
        QVERIFY(!app->delegate->openURL(QUrl(QStringLiteral("https://example.org/flight/BA1")), {}, {}));
        QVERIFY(planes().planeFltNoToSelect().isEmpty());
        QVERIFY(!app->delegate->openURL(QUrl(), {}, {}));
    }

    // Continued activities ------------------------------------------------------------------------

    void activitiesSelectWhatTheyName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<QString>("webpage");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("airport");
        QTest::addColumn<QString>("flight");
        const QString spotlight = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
        const QString identifier = QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier);
        // A search result carries the address of its flight page as its identifier, so it is read
        // the same way as a web link: this one leaves BAW1 waiting.
        QTest::newRow("desktop search result")
            << spotlight << QVariantMap { { identifier, "https://example.org/flight/BAW1" } } << "" << true << ""
            << "BAW1";
        QTest::newRow("desktop search result without identifier") << spotlight << QVariantMap {} << "" << false << ""
                                                                  << "";
        // The hand-off names both and the airport wins, as in links. Its IATA code LHR becomes
        // EGLL, the identifier of the marker.
        QTest::newRow("hand-off with both: the airport")
            << "net.skyvane.activity.selectedplane" << QVariantMap { { "airport", "LHR" }, { "flight", "BA1" } } << ""
            << true << "EGLL"
            << "";
        // The activity type is unknown, yet the flight key in the user info is enough for it to be
        // taken.
        QTest::newRow("hand-off of a flight, whatever the type")
            << "other" << QVariantMap { { "flight", "BA1" } } << "" << true << ""
            << "BA1";
        QTest::newRow("web page") << QString::fromLatin1(sv::UserActivity::kBrowsingWebType) << QVariantMap {}
                                  << "https://example.org/airport/CDG" << true << "LFPG"
                                  << "";
        QTest::newRow("nothing to go by") << "other" << QVariantMap {} << "" << false << ""
                                          << "";
    }

    void activitiesSelectWhatTheyName()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, userInfo);
        QFETCH(QString, webpage);
        QFETCH(bool, taken);
        QFETCH(QString, airport);
        QFETCH(QString, flight);
        sv::UserActivity activity { type, userInfo, QUrl(webpage) };
        // The result tells the caller whether the activity was used. In the rows where it is false
        // both waiting values must be empty as well, which the following checks confirm.
        QCOMPARE(app->delegate->continueUserActivity(activity), taken);
        QCOMPARE(planes().annotationIdentifierToSelect(), airport);
        QCOMPARE(planes().planeFltNoToSelect(), flight);
    }

    // Links in a row that the polls have not caught up with: each replaces what the one before
    // it left waiting, whatever its kind, so that the last is what the map selects. An airport
    // named earlier outranked a flight named after it.
    void eachLinkReplacesTheSelectionLeftWaitingBeforeIt()
    {
        const auto web = [](const QString& url) {
            sv::UserActivity activity;
            activity.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
            activity.webpageURL = QUrl(url);
            return sv::OutsideRequest::userActivity(activity);
        };
        sv::UserActivity handoff;
        handoff.activityType = QStringLiteral("net.skyvane.activity.selectedplane");
        handoff.userInfo.insert(QStringLiteral("airport"), QStringLiteral("LHR"));
        sv::UserActivity choice;
        choice.activityType = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
        choice.userInfo.insert(QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier),
            QStringLiteral("https://example.org/flight/KL1199"));
        // The kinds alternate between flight and airport and come in through different entry
        // points, so each step has to empty the field that the step before it filled. After the
        // AMS link EHAM waits and no flight; after the next one KL1161 waits and no airport.
        const struct {
            sv::OutsideRequest request;
            QString airport;
            QString flight;
        } links[] = {
            { web(QStringLiteral("https://example.org/flight/KL1037")), QString(), QStringLiteral("KL1037") },
            { web(QStringLiteral("https://example.org/airport/AMS")), QStringLiteral("EHAM"), QString() },
            { sv::OutsideRequest::openURL(appLink(QStringLiteral("https://example.org/flight/KL1161"))), QString(),
                QStringLiteral("KL1161") },
            { sv::OutsideRequest::userActivity(handoff), QStringLiteral("EGLL"), QString() },
            { sv::OutsideRequest::userActivity(choice), QString(), QStringLiteral("KL1199") },
        };
        // Nothing is cleared between the steps, on purpose: what the earlier link left waiting is
        // the condition under test.
        for (const auto& link : links) {
            app->application->handleOutsideRequest(link.request);
            QCOMPARE(planes().annotationIdentifierToSelect(), link.airport);
            QCOMPARE(planes().planeFltNoToSelect(), link.flight);
            // Naming a target also asks the map to move to it. A selection without this would be
            // made outside the visible area.
            QVERIFY(planes().shouldPanToAnnotationOfInterest());
        }
    }

    // What a link names is shown on the map, where no other screen may stand in front of its
    // pane: the screen gives way, as for a notification's flight. A link that names nothing
    // leaves the screen as it is. An alert in front (the answer to an earlier link, the nearby
    // list's word on the position) is the user's to read: the link never closes it, and the
    // screen under it gives way once the user has closed it.
    void linksThatSelectBringBackTheBareMap_data()
    {
        QTest::addColumn<QString>("showing");
        QTest::addColumn<QString>("alertFrom"); // who presents an alert in front: "", "list" or "map screen"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        // False marks the row in which the screen must stay. Where an alert stands in front, true
        // means that the screen gives way after the alert has been closed.
        QTest::addColumn<bool>("givesWay");
        QTest::newRow("web link to an airport") << "nearby"
                                                << ""
                                                << "web"
                                                << "https://example.org/airport/GLA" << true;
        QTest::newRow("app link to a flight") << "nearby"
                                              << ""
                                              << "app"
                                              << "https://example.org/flight/BA123" << true;
        QTest::newRow("desktop search result") << "nearby"
                                               << ""
                                               << "search"
                                               << "https://example.org/flight/BAW1" << true;
        QTest::newRow("hand-off of an airport") << "nearby"
                                                << ""
                                                << "handoff"
                                                << "LHR" << true;
        QTest::newRow("web link over an open search") << "search"
                                                      << ""
                                                      << "web"
                                                      << "https://example.org/flight/BA1" << true;
        // The page is neither a flight nor an airport, so nothing is selected and there is no
        // reason to take the nearby list away.
        QTest::newRow("web link to neither") << "nearby"
                                             << ""
                                             << "web"
                                             << "https://example.org/help" << false;
        QTest::newRow("web link under the list's alert") << "nearby"
                                                         << "list"
                                                         << "web"
                                                         << "https://example.org/airport/GLA" << true;
        QTest::newRow("desktop search result under the list's alert") << "nearby"
                                                                      << "list"
                                                                      << "search"
                                                                      << "https://example.org/flight/BAW1" << true;
        QTest::newRow("clicked notification under the list's alert") << "nearby"
                                                                     << "list"
                                                                     << "notification"
                                                                     << "BA123" << true;
        QTest::newRow("web link under an earlier link's answer over the list")
            << "nearby"
            << "map screen"
            << "web"
            << "https://example.org/airport/GLA" << true;
        // The name of the screen is empty here because the alert is presented directly by the map
        // screen; no screen lies between them that could give way.
        QTest::newRow("web link under an earlier link's answer over the bare map")
            << ""
            << "map screen"
            << "web"
            << "https://example.org/airport/GLA" << true;
    }

    void linksThatSelectBringBackTheBareMap()
    {
        QFETCH(QString, showing);
        QFETCH(QString, alertFrom);
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(bool, givesWay);
        if (showing == QLatin1String("search")) {
            // Registering the controller as the search's container makes the map screen treat it
            // as an open search, which has to be closed through the search manager.
            search.container = namedScreen(QStringLiteral("search"));
            container()->presentViewController(search.container, false);
        } else if (showing == QLatin1String("nearby")) {
            container()->showNearbyPlanes(nullptr);
        }
        // For a bare map the expected name is empty and this passes at once. For the others it
        // makes sure that the link meets a screen that is really up.
        WAITFOR_COMPARE(presentedName(), showing);
        // A QPointer, because the alert is deleted some time after it closes. If the link wrongly
        // closed it, the check further down finds null instead of a dangling pointer.
        QPointer<sv::AlertController> alert;
        if (!alertFrom.isEmpty()) {
            alert = new sv::AlertController(QStringLiteral("Alert"), QString(), sv::AlertController::Style::Alert);
            alert->addAction({ QStringLiteral("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
            // The nearby list raises its own from inside its navigation; the map screen says its
            // word over whatever it shows, the bare map too.
            sv::ViewController* presenter = container()->frontmostPresentedViewController();
            // Here the list's own controller, inside the navigation, is the presenter. That puts
            // the alert at a different place in the chain from one raised by the map screen, and
            // the link has to cope with both.
            if (alertFrom == QLatin1String("list")) {
                auto* nearby = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
                QVERIFY(nearby && !nearby->viewControllers().isEmpty());
                presenter = nearby->viewControllers().first();
            }
            presenter->presentViewController(alert, false);
            // Waits until the alert is fully up, so the link is tested against an alert the user
            // can read and not one still on its way in.
            WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        }
        const int closedBefore = search.closed;
        // Filled in for the three kinds that arrive as activities. An app link travels as a URL
        // and a notification as a payload, so for those it stays empty and unused.
        sv::UserActivity activity;
        if (kind == QLatin1String("web")) {
            activity.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
            activity.webpageURL = QUrl(target);
        } else if (kind == QLatin1String("search")) {
            activity.activityType = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
            activity.userInfo.insert(QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier), target);
        } else if (kind == QLatin1String("handoff")) {
            activity.activityType = QStringLiteral("net.skyvane.activity.selectedplane");
            activity.userInfo.insert(QStringLiteral("airport"), target);
        }
        if (kind == QLatin1String("notification")) {
            // Clicked on the desktop while the window was in the background.
            setActive(false);
            app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
                notification({ { "flightno", target } }), {});
            // The click brings the window back to the front, so the screen is judged in the active
            // state, as the user would find it.
            setActive(true);
        } else {
            app->application->handleOutsideRequest(kind == QLatin1String("app")
                    ? sv::OutsideRequest::openURL(appLink(target))
                    : sv::OutsideRequest::userActivity(activity));
        }
        // The selection is in place straight away, even while an alert holds back the closing of
        // the screen. The one is not waiting for the other.
        if (givesWay)
            QVERIFY(!planes().annotationIdentifierToSelect().isEmpty() || !planes().planeFltNoToSelect().isEmpty());
        // These are the cases in which the screen has to stay for now. Running the main queue dry
        // first gives a wrongly queued dismissal the chance to happen, so that the name check
        // means something.
        if (!givesWay || !alertFrom.isEmpty()) {
            QVERIFY(waitfor::mainQueueDrained());
            if (!showing.isEmpty())
                QCOMPARE(presentedName(), showing);
        }
        if (!alertFrom.isEmpty()) {
            // The pointer test comes first, as a closed alert may be gone altogether. An alert
            // that is still there but already on its way out counts as closed too.
            QVERIFY2(alert && !alert->isBeingDismissed(), "the link closed the alert");
            QCOMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
            // Plays the user pressing the alert's single button. From here on the screen
            // underneath is free to give way.
            alert->triggerAction(0);
        }
        if (!givesWay)
            return;
        WAITFOR_VERIFY(!container()->presentedViewController());
        // An open search must be closed through its manager, exactly once, so that it can tidy up;
        // any other screen must leave that count alone.
        QCOMPARE(search.closed, closedBefore + (showing == QLatin1String("search") ? 1 : 0));
    }

    // Shortcuts -------------------------------------------------------------------------------------

    void searchShortcutFocusesTheSearchBarFromAnyScreen_data()
    {
        QTest::addColumn<QString>("showing");
        QTest::newRow("bare map") << "";
        QTest::newRow("another screen") << "nearby";
        QTest::newRow("an open search") << "search";
    }

    void searchShortcutFocusesTheSearchBarFromAnyScreen()
    {
        QFETCH(QString, showing);
        const int closedBefore = search.closed;
        if (showing == QLatin1String("nearby")) {
            container()->showNearbyPlanes(nullptr);
        } else if (showing == QLatin1String("search")) {
            search.container = namedScreen(QStringLiteral("search"));
            container()->presentViewController(search.container, false);
        }
        WAITFOR_COMPARE(presentedName(), showing);
        // The bar may still hold the focus from an earlier row. Taking it away makes the later
        // focus check depend on this shortcut.
        search.bar->clearFocus();
        QVERIFY(app->application->handleOutsideRequest(
            sv::OutsideRequest::shortcut(TARNAppDelegate::shortcutType("OpenSearch"))));
        WAITFOR_VERIFY(!container()->presentedViewController());
        // Asks the window which of its widgets would have the focus. That holds even when another
        // window on the display has the keyboard.
        WAITFOR_COMPARE(app->delegate->window()->focusWidget(), search.bar.data());
        QCOMPARE(search.closed, closedBefore + (showing == QLatin1String("search") ? 1 : 0));
    }

    void otherShortcutsOpenTheirScreensOverTheBareMap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("screen");
        QTest::newRow("nearby aircraft") << "OpenNearbyPlanes"
                                         << "nearby";
        QTest::newRow("camera view after both permissions") << "OpenAR"
                                                            << "camera";
    }

    void otherShortcutsOpenTheirScreensOverTheBareMap()
    {
        QFETCH(QString, name);
        QFETCH(QString, screen);
        // The camera view asks for the camera and the position; this machine has both and the
        // user allows them.
        sv::DeviceAuthorization::setAvailabilityCheck(sv::ProtectedResource::Camera, [] { return true; });
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(51.47, -0.45));
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
        // The shortcut starts from an open screen, so the camera row proves that one screen is
        // exchanged for another and not just opened over a bare map.
        container()->showNearbyPlanes(nullptr);
        WAITFOR_COMPARE(presentedName(), QStringLiteral("nearby"));
        QVERIFY(app->delegate->handleShortcutWithType(TARNAppDelegate::shortcutType(name)));
        WAITFOR_COMPARE(presentedName(), screen);
        // The camera view takes the whole window, while the nearby list comes as a form sheet.
        QCOMPARE(container()->presentedViewController()->modalPresentationStyle(),
            screen == QLatin1String("camera") ? sv::ModalPresentationStyle::FullScreen
                                              : sv::ModalPresentationStyle::FormSheet);
    }

    void unknownShortcutsAreRefused()
    {
        QVERIFY(!app->delegate->handleShortcutWithType(QStringLiteral("net.tarnwick.Skyvane.OpenEverything")));
        // The bare name is refused although the shortcut exists. Callers have to pass the full
        // type, which TARNAppDelegate::shortcutType builds from the name.
        QVERIFY(!app->delegate->handleShortcutWithType(QStringLiteral("OpenSearch")));
        QVERIFY(!container()->presentedViewController());
    }

    // Notifications ----------------------------------------------------------------------------------

    void aNotificationSelectsItsAircraftOnceTheUserChoosesIt_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QVariantMap>("custom");
        QTest::addColumn<QString>("airport");
        QTest::addColumn<QString>("flight");
        // The payload names the aircraft in two ways and the flight number is preferred: BA123
        // waits and the hex address is not used. The next row shows the address serving when it is
        // all there is.
        QTest::newRow("inactive: at once, by flight number first")
            << false << QVariantMap { { "flightno", "BA123" }, { "adshex", "4CA87D" } } << ""
            << "BA123";
        QTest::newRow("inactive: by hex address") << false << QVariantMap { { "adshex", "4CA87D" } } << "4CA87D"
                                                  << "";
        QTest::newRow("active: after View") << true << QVariantMap { { "flightno", "BA123" } } << ""
                                            << "BA123";
    }

    void aNotificationSelectsItsAircraftOnceTheUserChoosesIt()
    {
        QFETCH(bool, active);
        QFETCH(QVariantMap, custom);
        QFETCH(QString, airport);
        QFETCH(QString, flight);
        container()->showNearbyPlanes(nullptr);
        WAITFOR_COMPARE(presentedName(), QStringLiteral("nearby"));
        setActive(active);
        const int polls = fullPolls();
        QList<Result> reports;
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            notification(custom), [&](Result result) { reports.append(result); });
        // Compared directly after the call, without a wait: the handler has been told before the
        // user decides anything, so an alert left unanswered does not hold it up.
        QCOMPARE(reports, QList<Result> { Result::NewData });
        if (active) {
            WAITFOR_VERIFY(presentedAlert());
            sv::AlertController* alert = presentedAlert();
            QCOMPARE(alert->alertTitle(), QStringLiteral("Alert"));
            QCOMPARE(alert->message(), QStringLiteral("BA123 has departed"));
            // The first action is View and the second cancels; the tests trigger them by index, so
            // their order matters.
            QCOMPARE(alert->actions().size(), std::size_t(2));
            // While the alert is open nothing may be waiting yet, or the next poll would move the
            // map before the user has agreed.
            QVERIFY(planes().planeFltNoToSelect().isEmpty());
            alert->triggerAction(0);
        }
        WAITFOR_COMPARE(planes().annotationIdentifierToSelect(), airport);
        WAITFOR_COMPARE(planes().planeFltNoToSelect(), flight);
        WAITFOR_VERIFY(!container()->presentedViewController());
        // The screen has given way and a new full poll is asked for, which is what would bring in
        // the chosen aircraft.
        WAITFOR_VERIFY(fullPolls() > polls);
        // The handler heard once, whatever the user did afterwards.
        QCOMPARE(reports.size(), 1);
    }

    void cancellingTheAlertSelectsNothingAndReportsNoMore()
    {
        QList<Result> reports;
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            notification({ { "adshex", "4CA87D" } }), [&](Result result) { reports.append(result); });
        WAITFOR_VERIFY(presentedAlert());
        // Index 1 is the cancelling action. Afterwards the hex address from the payload must not
        // be waiting, and the handler must not be told a second time.
        presentedAlert()->triggerAction(1);
        WAITFOR_VERIFY(!container()->presentedViewController());
        QVERIFY(planes().annotationIdentifierToSelect().isEmpty());
        QCOMPARE(reports, QList<Result> { Result::NewData });
    }

    void notFoundPagesOpenOnlyOnTheService_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<Result>("result");
        const QString faq = server.base() + QStringLiteral("/APPAPIv3/playback/notfoundfaq.php");
        // The flight comes from the alert's arguments and is added to the page's address, encoded:
        // "BA 1" turns into flightno=BA%201.
        QTest::newRow("inactive: the page with its flight")
            << false << faq << faq + "?flightno=BA%201" << Result::NewData;
        QTest::newRow("active: after View") << true << faq << faq + "?flightno=BA%201" << Result::NewData;
        QTest::newRow("another host is refused")
            << false << QStringLiteral("https://evil.example.net/x") << "" << Result::NoData;
        QTest::newRow("not a page at all") << false << QStringLiteral("javascript:alert(1)") << "" << Result::NoData;
    }

    void notFoundPagesOpenOnlyOnTheService()
    {
        QFETCH(bool, active);
        QFETCH(QString, page);
        QFETCH(QString, opened);
        QFETCH(Result, result);
        setActive(active);
        QList<Result> reports;
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            notification({ { "notfound", page } }, { "BA 1" }), [&](Result r) { reports.append(r); });
        // A refused page reports NoData even though the payload had an alert text, so the result
        // reflects whether there was something to open.
        QCOMPARE(reports, QList<Result> { result });
        // In the active state the page waits behind an alert, and View is pressed for the user. An
        // inactive application opens it directly.
        if (active && !opened.isEmpty()) {
            WAITFOR_VERIFY(presentedAlert());
            presentedAlert()->triggerAction(0);
        }
        if (opened.isEmpty()) {
            // A page asked for would have been handed over by then.
            QVERIFY(waitfor::mainQueueDrained());
            QVERIFY(webPages.isEmpty());
            return;
        }
        WAITFOR_COMPARE(webPages.size(), 1);
        // Fully encoded, because the default form of toString would show %20 as a space and the
        // comparison with the expected text would fail.
        QCOMPARE(webPages.first().toUrl().toString(QUrl::FullyEncoded), opened);
    }

    void aChartMessageShowsWhateverTheState()
    {
        // An inactive application acts on a flight notification without asking, but a chart
        // message has nothing to select. Its text is shown as an alert in this state too.
        setActive(false);
        QList<Result> reports;
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            notification({ { "chart", 1 }, { "message", "New charts" } }), [&](Result r) { reports.append(r); });
        QCOMPARE(reports, QList<Result> { Result::NewData });
        WAITFOR_VERIFY(presentedAlert());
        QCOMPARE(presentedAlert()->alertTitle(), QStringLiteral("Message"));
        QCOMPARE(presentedAlert()->message(), QStringLiteral("New charts"));
    }

    void aPayloadWithNothingToShowReportsNoData()
    {
        QList<Result> reports;
        // The alert text is there but the custom part is empty. The second payload has a string
        // where a dictionary belongs, and it is treated the same way: NoData and no alert.
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            notification({}), [&](Result r) { reports.append(r); });
        app->delegate->didReceiveRemoteNotificationFetchCompletionHandler(
            { { "custom", "not a dictionary" } }, [&](Result r) { reports.append(r); });
        // The extra parentheses keep the comma between the two results from being read as a
        // separator of the macro's arguments.
        QCOMPARE(reports, (QList<Result> { Result::NoData, Result::NoData }));
        QVERIFY(!container()->presentedViewController());
    }

    // Settings and the server's pages ------------------------------------------------------------------

    void openSettingsShowsTheApplicationsSettings()
    {
        container()->showNearbyPlanes(nullptr);
        WAITFOR_COMPARE(presentedName(), QStringLiteral("nearby"));
        // The address goes in through the application's general openURL, which recognises it and
        // shows the settings inside the window, replacing the nearby list.
        QVERIFY(app->application->openURL(QUrl(sv::Application::openSettingsURLString())));
        WAITFOR_COMPARE(presentedName(), QStringLiteral("settings"));
    }

    void serverMessagePagesOpenOnlyFromTheService()
    {
        // The address belongs to a host other than the service. The check follows without a wait
        // because an accepted page reaches the factory during the call, as the second half of the
        // test shows.
        app->delegate->messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
            QUrl(QStringLiteral("https://evil.example.net/")), true, 5);
        QVERIFY(webPages.isEmpty());
        const QUrl page(server.base() + QStringLiteral("/APPAPIv2/TARNPoll/page.php?kind=message&id=3"));
        app->delegate->messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(page, true, 5);
        QCOMPARE(webPages.size(), 1);
        // The page travels with its two options, so the screen can show the close button and keep
        // it disabled for the 5 given here.
        const QVariantMap shown = webPages.first().toMap();
        QCOMPARE(shown.value(QStringLiteral("url")).toUrl(), page);
        QCOMPARE(shown.value(QStringLiteral("showCloseButton")).toBool(), true);
        QCOMPARE(shown.value(QStringLiteral("closeButtonEnableDelay")).toInt(), 5);
        // Over whatever the window shows, from its root.
        WAITFOR_VERIFY(root()->presentedViewController());
        // Presented from the window's root and not from the map screen, which is why
        // backToTheBareMap has to clear both.
        QCOMPARE(root()->presentedViewController()->objectName(), QStringLiteral("web"));
    }
};

int main(int argc, char* argv[])
{
    // Comes before the application object so that every OpenGL context created later starts from
    // the format the map needs.
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    // Lives inside the lifetime of the application object, as its destructor may still have
    // widgets to release.
    TestEntryRouting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entryrouting.moc"
