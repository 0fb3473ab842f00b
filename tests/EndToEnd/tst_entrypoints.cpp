// The outside entry points against the reference service, as a user meets them: a second
// `skyvane` with a link or a shortcut hands it to the running window, a clicked desktop
// notification opens its flight, the desktop search finds a flying flight over D-Bus and opens
// it, a newer server message shows its page once, and a position replay moves the dot.

#include "AppHarness.h"
#include "WaitFor.h"

#include <Platform/Device/TestNotificationServer.h>

#include <Application/TARNMessagingManager.h>
#include <Application/TARNSettingsManager.h>
#include <DataManagers/CoreSpotlightIndexer.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Device/ShellSearchProvider.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/SingleInstance.h>
#include <Platform/UI/Window.h>
#include <SkyvaneEntry.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSurfaceFormat>

using Screen = TARNMapContainerViewController::Screen;

namespace {
// In milliseconds. It bounds the waits that depend on live data from the service: the first full
// poll, and a selection that needs a poll's reply. The waits return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kPollTimeout = 90000;
// The directory comes from the build as a string literal and is joined to the rest at compile
// time. The last test relies on what the walk holds: a longitude of -130 and a latitude that rises
// steadily.
const QString kWalk = QStringLiteral(SKYVANE_FIXTURES_DIR "/Location/walk.nmea");

// Stands in for the search with nothing that can be open: no controller counts as its container,
// so closeSearch has nothing to dismiss and runs the completion at once. The completion must not
// be empty, since calling an empty std::function throws.
class TestSearch : public TARNSearchManaging {
public:
    // The bar is a child of the map screen's view and is deleted with it. The QPointer then reads
    // null, which focusSearchBar checks before it touches the bar.
    QPointer<QLineEdit> bar;
    // Counted before the bar is looked at, so a request is noted whether or not the keyboard focus
    // really moves.
    int focusRequests = 0;
    QWidget* searchBar() const override { return bar; }
    bool isSearchContainer(const sv::ViewController*) const override { return false; }
    void closeSearch(std::function<void()> completion) override { completion(); }
    void focusSearchBar() override
    {
        ++focusRequests;
        if (bar)
            bar->setFocus(Qt::ShortcutFocusReason);
    }
};

// Waits by running the event loop instead of blocking. The object that answers lives in this same
// process and thread of control, so a blocking wait would hold up the very reply it waits for.
// After ten seconds, or on an error reply, the result is nullopt.
template <typename T> std::optional<T> waitFor(const QDBusPendingCall& call)
{
    QDBusPendingCallWatcher watcher(call);
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000))
        return std::nullopt;
    // The watcher is itself a pending call, so the typed reply can be read from it. A reply whose
    // signature does not match T counts as invalid, just like an error from the other side.
    QDBusPendingReply<T> reply = watcher;
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}
} // namespace

// One application runs through the whole class, and Qt Test calls the slots in the order they are
// declared. The selection, the recorded panes and the focus count therefore carry over from one
// test to the next, and the tests compare against earlier values or clear what they need.
class TestEntryPoints : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the service outlives the application that polls it,
    // even when a test run ends early.
    ReferenceServiceProcess service;
    std::unique_ptr<TestNotificationServer> notifications;
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<sv::SingleInstance> instance;
    TestSearch search;
    QList<QVariant> webPages;
    QList<TARNAnnotationPtr> panes;
    // The directory that holds this run's preferences. A second process gets it as its data
    // directory, so that both runs mean the same instance and the second finds the window already
    // running.
    QString dataRoot;
    // QDBusConnection has no default constructor, so the member starts as a name with no
    // connection behind it, and initTestCase puts the real one in its place.
    QDBusConnection shell { QStringLiteral("none") };

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNMapViewController* mapVC() const { return app->delegate->mapVC(); }
    // Null when nothing is selected or when the selection is no aircraft, such as an airport. The
    // static cast relies on the isPlane check before it. The map is asked anew on each call, so a
    // polling wait sees the selection change.
    std::shared_ptr<TARNPlane> selectedPlane() const
    {
        const TARNAnnotationPtr selected = mapVC()->glMapView()->selectedAnnotation();
        return selected && selected->isPlane() ? std::static_pointer_cast<TARNPlane>(selected) : nullptr;
    }

    // Flying aircraft with a flight number and a callsign, in a stable order.
    QList<std::shared_ptr<TARNPlane>> flyingPlanes() const
    {
        QList<std::shared_ptr<TARNPlane>> planes;
        TARNQuadTreeManager& tree = TARNQuadTreeManager::sharedInstance();
        const TARNMarkerCollection collection = tree.fetchAllObjects();
        // The markers are read inside this call, and the closure has to have run by the time it
        // returns, since the list is sorted straight afterwards. The shared pointers in the list
        // keep the planes alive when a later poll drops them.
        tree.performWithMarkers([&] {
            for (const TARNMarkerDictionary& markers : collection)
                for (const TARNAnnotationPtr& marker : markers)
                    if (marker->isPlane()) {
                        auto plane = std::static_pointer_cast<TARNPlane>(marker);
                        // The tests recognise a flight by its number or its callsign, so a plane
                        // that lacks either is of no use. The altitude bound is strict: a plane at
                        // exactly 20000 is left out.
                        if (!plane->fltno().isEmpty() && !plane->callsign().isEmpty() && plane->altitude() > 20000)
                            planes.append(plane);
                    }
        });
        // Ordering by hex address makes an index a repeatable choice. With 30 planes the link test
        // takes index 15 and the notification test index 10, whatever order the markers came in.
        std::sort(planes.begin(), planes.end(), [](const auto& a, const auto& b) { return a->adshex() < b->adshex(); });
        return planes;
    }

    // A second `skyvane`, as the desktop starts one; its exit status.
    int runSecondSkyvane(const QStringList& arguments)
    {
        QProcess second;
        second.setProgram(QStringLiteral(SKYVANE_BUILD_DIR "/app/skyvane"));
        // The data directory goes in front of the caller's arguments, so no test can forget it and
        // reach an instance the user has running.
        second.setArguments(QStringList { QStringLiteral("--data-dir"), dataRoot } + arguments);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start();
        // The running window answers on this event loop.
        if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000))
            return -1;
        // A crash gives -1, as does a run still going after a minute. In that last case the
        // QProcess goes out of scope on return and kills the child.
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    void setActive(bool active) { app->setWindowShown(active); }

private slots:
    void initTestCase()
    {
        // Set before anything opens the system bus, because the address is read on connecting.
        // Pointing it at a path that does not exist keeps the machine's real system services out
        // of the test.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        // QtDBus can only turn the answer to GetResultMetas, a list of dictionaries, into this
        // type once it is registered. Otherwise the reply would count as invalid.
        qDBusRegisterMetaType<QList<QVariantMap>>();
        const QString url = service.start({ QStringLiteral("--aircraft"), QStringLiteral("3000"),
            QStringLiteral("--message-id"), QStringLiteral("7") });
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        notifications = std::make_unique<TestNotificationServer>();
        QVERIFY(notifications->start());
        app = std::make_unique<AppHarness>(url);
        dataRoot = QFileInfo(sv::ApplicationPaths::preferences()).absolutePath();

        // The user saw message 6 on an earlier run; the service now has 7.
        sv::UserDefaults::standard().setInteger(6, QString::fromLatin1(TARNMessagingManager::kLastMessageKey));
        // Written to disk before the launch, so the application starts from a stored 6. Being
        // lower than the service's 7 is what makes the first test's page due.
        QVERIFY(sv::UserDefaults::standard().synchronize());
        TARNMapContainerViewController::setScreenFactory(Screen::WebPage, [this](const QVariant& page) {
            webPages.append(page);
            auto* screen = new sv::ViewController;
            screen->setObjectName(QStringLiteral("web"));
            return screen;
        });
        // This machine replays a walk, and the user allowed the application to use it.
        sv::LocationConfiguration::shared().setNmeaFile(kWalk);
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
        // The closure holds a reference to this local, so the answer must have arrived before the
        // function goes on and returns; the wait below sees to that.
        bool allowed = false;
        sv::DeviceAuthorization::request(
            sv::ProtectedResource::Location, QStringLiteral("why"), [&](bool yes) { allowed = yes; });
        WAITFOR_VERIFY(allowed);

        // What main() does around the launch: the window takes later runs' requests.
        instance = std::make_unique<sv::SingleInstance>(sv::ApplicationPaths::preferences());
        // Anything but Primary would mean that another process already holds this data directory,
        // and the second runs started by the tests would hand their requests to that one.
        QCOMPARE(instance->claim(), sv::SingleInstance::Role::Primary);
        QVERIFY(app->launch());
        // The launch hands the map screen the real pane; these tests only note what it is asked
        // to show.
        TARNMapContainerViewController::setDetailPanePresenter(
            [this](TARNMapContainerViewController&, sv::ViewController* existing, const TARNAnnotationPtr& annotation) {
                // The existing pane is returned unchanged, so the map screen carries on with what
                // it had while the annotation is noted for the notification test.
                panes.append(annotation);
                return existing;
            });
        SkyvaneEntry::serveRequests(*instance, *app->application, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(app->delegate->window()));
        search.bar = new QLineEdit(container()->view());
        search.bar->setObjectName(QStringLiteral("searchBar"));
        search.bar->show();
        container()->setSearchManager(&search);
        // A connection of its own, with its own unique name on the bus. Calls made through it
        // reach the application as those of another client, not as calls it makes to itself.
        shell = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell"));
        // The tests choose their flights from the markers, which stay empty until the first full
        // poll has been taken in.
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
    }

    // The search manager is detached first, because the container is reached through the
    // application and holds a pointer to a member of this class. The instance goes before the
    // application it was told to serve, and the notification server outlasts both.
    void cleanupTestCase()
    {
        container()->setSearchManager(nullptr);
        instance.reset();
        app.reset();
        notifications.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
    }

    void aNewerServerMessageShowsItsPageOnceAndNeverAgain()
    {
        QTRY_COMPARE_WITH_TIMEOUT(webPages.size(), 1, 30000);
        const QVariantMap page = webPages.first().toMap();
        QCOMPARE(page.value(QStringLiteral("url")).toUrl().query(), QStringLiteral("kind=message&id=7"));
        QCOMPARE(page.value(QStringLiteral("closeButtonEnableDelay")).toInt(),
            TARNMessagingManager::kMessageCloseButtonDelay);
        sv::ViewController* root = app->delegate->window()->rootViewController();
        WAITFOR_VERIFY(root->presentedViewController());
        // Closed without animation, so that the later tests start with nothing in front of the
        // window.
        root->dismissViewController(false);
        WAITFOR_VERIFY(!root->presentedViewController());

        // The next activation asks again with 7 and the poll closes without a page.
        setActive(false);
        setActive(true);
        // The messaging manager lives as long as its poll, so its disappearance marks the point
        // where the server's answer has been dealt with.
        QTRY_VERIFY_WITH_TIMEOUT(!app->delegate->hasMessagingManager(), 30000);
        // A restart has only the stored file, which holds 7; the next manager reads just that.
        const sv::UserDefaults onDisk(sv::UserDefaults::standard().filePath());
        QCOMPARE(onDisk.integerForKey(QString::fromLatin1(TARNMessagingManager::kLastMessageKey)), 7);
        setActive(false);
        setActive(true);
        // Checked straight after the activation to prove that a new manager did start. Without
        // this the next wait would also succeed if nobody had asked the server at all.
        QVERIFY(app->delegate->hasMessagingManager());
        QTRY_VERIFY_WITH_TIMEOUT(!app->delegate->hasMessagingManager(), 30000);
        // Two further activations have asked by now and the count has not moved from the one page
        // of the launch.
        QCOMPARE(webPages.size(), 1);
    }

    void aLinkGivenToASecondSkyvaneSelectsAndCentresTheFlight()
    {
        const QList<std::shared_ptr<TARNPlane>> planes = flyingPlanes();
        // A guard against a nearly empty sky, where picking from the middle would say little about
        // finding one flight among many.
        QVERIFY(planes.size() > 10);
        const std::shared_ptr<TARNPlane> plane = planes.at(planes.size() / 2);
        const QByteArray data = QJsonDocument(
            QJsonObject { { QStringLiteral("target_url"),
                sv::ServiceConfiguration::shared().websiteURL() + QStringLiteral("/flight/") + plane->fltno() } })
                                    .toJson(QJsonDocument::Compact);
        // The JSON contains quotes, braces, colons and slashes. Percent-encoding keeps it together
        // as the value of one query item, and the command line carries it unchanged.
        const QString link = QStringLiteral("svskyvane://open?al_applink_data=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(data)));
        QCOMPARE(runSecondSkyvane({ link }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(selectedPlane() && selectedPlane()->fltno() == plane->fltno(), kPollTimeout);
        const sv::Coordinate2D centre = mapVC()->centerCoordinate();
        const sv::Coordinate2D position = selectedPlane()->position();
        // The aircraft keeps flying while the map settles, so the two positions need not match
        // exactly. A difference of 0.4 degrees passes and one of 0.6 fails, on either axis.
        QVERIFY2(std::fabs(centre.latitude - position.latitude) < 0.5
                && std::fabs(centre.longitude - position.longitude) < 0.5,
            qPrintable(QStringLiteral("centre %1,%2 plane %3,%4")
                           .arg(centre.latitude)
                           .arg(centre.longitude)
                           .arg(position.latitude)
                           .arg(position.longitude)));
        WAITFOR_VERIFY(!mapVC()->mapView()->isMoving());
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("skyvane-link-selected.png"))));
    }

    void theSearchShortcutOfASecondSkyvaneOpensTheSearch()
    {
        const int requestsBefore = search.focusRequests;
        // Exit status 0 says only that the running window accepted the request. The focus request
        // itself follows on this process's event loop and is waited for separately.
        QCOMPARE(runSecondSkyvane({ QStringLiteral("--shortcut"), QStringLiteral("OpenSearch") }), 0);
        // Asked of the search itself: which window holds the keyboard is the desktop's business
        // (other windows on a shared display take it).
        QTRY_COMPARE_WITH_TIMEOUT(search.focusRequests, requestsBefore + 1, 20000);
        // A shortcut nobody knows is refused, and says so.
        QCOMPARE(runSecondSkyvane({ QStringLiteral("--shortcut"), QStringLiteral("OpenEverything") }), 1);
    }

    void clickingADesktopNotificationOpensItsFlight()
    {
        const QList<std::shared_ptr<TARNPlane>> planes = flyingPlanes();
        const std::shared_ptr<TARNPlane> plane = planes.at(planes.size() / 3);
        // With the window away, the message goes to the desktop as a notification; an active
        // application would show an alert of its own instead.
        setActive(false);
        // The text is built from the key and its arguments: "%@ has departed" with BA123 gives
        // "BA123 has departed". The flight to open is read from the custom part, not from that
        // text.
        const QVariantMap payload {
            { QStringLiteral("aps"),
                QVariantMap { { QStringLiteral("alert"),
                    QVariantMap { { QStringLiteral("loc-key"), QStringLiteral("%@ has departed") },
                        { QStringLiteral("loc-args"), QVariantList { plane->fltno() } } } } } },
            { QStringLiteral("custom"), QVariantMap { { QStringLiteral("flightno"), plane->fltno() } } }
        };
        const qsizetype shownBefore = notifications->shown().size();
        app->delegate->deliverRemoteNotification(payload);
        WAITFOR_COMPARE(notifications->shown().size(), shownBefore + 1);
        const NotificationService::Shown shown = notifications->shown().last();
        QCOMPARE(shown.body, plane->fltno() + QStringLiteral(" has departed"));
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("net.tarnwick.Skyvane"));

        // Earlier selections have left panes behind. Clearing them here makes sure that the last
        // entry comes from this click.
        panes.clear();
        notifications->click(shown.id);
        QTRY_VERIFY_WITH_TIMEOUT(selectedPlane() && selectedPlane()->fltno() == plane->fltno(), kPollTimeout);
        WAITFOR_VERIFY(!panes.isEmpty());
        // Compares the pointers: the pane was asked for with the very object that the map has
        // selected, not with another marker of the same flight number.
        QCOMPARE(panes.last(), TARNAnnotationPtr(selectedPlane()));
        setActive(true);
    }

    void theDesktopSearchFindsAFlyingFlightAndOpensIt()
    {
        // The index was filled from the service at activation.
        QTRY_VERIFY_WITH_TIMEOUT(!CoreSpotlightIndexer::index().items().isEmpty(), 30000);
        std::shared_ptr<TARNPlane> plane;
        sv::SearchableItem chosen;
        // Looks for an indexed flight that is in the air now and not yet selected, since the
        // notification test left a selection behind and finding that same flight again would prove
        // nothing. A missing second keyword gives an empty string, which value() returns without
        // failing.
        for (const sv::SearchableItem& item : CoreSpotlightIndexer::index().items()) {
            const auto found = TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(
                item.attributeSet.keywords.value(1));
            if (found && found != selectedPlane() && found->altitude() > 20000) {
                plane = found;
                chosen = item;
                break;
            }
        }
        QVERIFY(plane);
        const QString flightNumber = chosen.attributeSet.keywords.first();
        // As the shell calls it: on the application's connection, from another one.
        const QString application = QDBusConnection::sessionBus().baseService();
        // The unique name of the application's own connection is the address, so no well-known
        // name has to be free on the bus. The call returns at once, and waitFor or a later wait
        // picks up the outcome.
        auto call = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage message
                = QDBusMessage::createMethodCall(application, QString::fromLatin1(sv::ShellSearchProvider::kObjectPath),
                    QString::fromLatin1(sv::ShellSearchProvider::kInterface), method);
            message.setArguments(arguments);
            return shell.asyncCall(message);
        };
        const std::optional<QStringList> results
            = waitFor<QStringList>(call(QStringLiteral("GetInitialResultSet"), { QStringList { flightNumber } }));
        QVERIFY(results);
        QVERIFY2(results->contains(chosen.uniqueIdentifier), qPrintable(results->join(QLatin1Char(' '))));
        const auto metas = waitFor<QList<QVariantMap>>(
            call(QStringLiteral("GetResultMetas"), { QStringList { chosen.uniqueIdentifier } }));
        QVERIFY(metas && metas->size() == 1);
        QCOMPARE(
            metas->first().value(QStringLiteral("name")).toString(), QStringLiteral("Live Flight - ") + flightNumber);

        // The search provider interface ends this call with an unsigned timestamp, so the zero
        // must be typed as uint for the signature to match. The reply is not awaited; the
        // selection that follows is the proof.
        call(QStringLiteral("ActivateResult"), { chosen.uniqueIdentifier, QStringList { flightNumber }, uint(0) });
        QTRY_VERIFY_WITH_TIMEOUT(selectedPlane() && selectedPlane()->callsign() == plane->callsign(), kPollTimeout);
    }

    void aPositionReplayMovesTheLocationDot()
    {
        // The dot's own colour, not darkened by the night side wherever the sun stands now.
        TARNSettingsManager::sharedInstance().setValueForSetting(false, QStringLiteral("kShowNightDayOverlay"));
        sv::MapView* map = mapVC()->mapView();
        // The dot may have followed the walk since the launch, which a busy machine can take
        // longer than the walk to reach this test: it starts it again from its first step.
        mapVC()->setShowingUserLocation(false);
        // The old following has to be over before it is switched on again, or the checks below
        // could pass on the state left from the launch.
        WAITFOR_VERIFY(!map->isFollowingDeviceLocation());
        container()->showUserLocation(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            map->showsUserLocation() && map->isFollowingDeviceLocation() && map->userLocation(), 10000);
        // The starting point of the measurement. A latitude of more than 0.0015 above it takes a
        // second step of 0.001, so a single late update is not enough.
        const sv::Coordinate2D first = *map->userLocation();
        QVERIFY(std::fabs(first.longitude + 130.0) < 1e-6);
        // The replay walks north a thousandth of a degree a second.
        QTRY_VERIFY_WITH_TIMEOUT(map->userLocation()->latitude > first.latitude + 0.0015, 15000);
        const sv::Coordinate2D later = *map->userLocation();
        mapVC()->setCenterCoordinate(later, false);
        QVERIFY(waitfor::mainQueueDrained());
        WAITFOR_VERIFY(!map->isMoving());
        // Asks for the current position again instead of using the one the map was centred on,
        // because the walk may have gone a step further meanwhile.
        const QPointF dot = map->pointForCoordinate(*map->userLocation());
        const QImage frame = map->grabFramebuffer();
        // The point is in logical units while the grabbed frame is in device pixels. At a ratio of
        // 2 the point 400,300 is found at pixel 800,600.
        const qreal ratio = frame.devicePixelRatio();
        const QColor centre = frame.pixelColor(QPoint(int(dot.x() * ratio), int(dot.y() * ratio)));
        QVERIFY2(centre.blue() > 200 && centre.red() < 60, qPrintable(centre.name()));
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("skyvane-location-dot.png"))));
    }
};

int main(int argc, char* argv[])
{
    // The default format has to be in place before the application object exists, so that contexts
    // created from then on, shared ones included, use what the map needs.
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    // Created after the application object and therefore destroyed before it, as widgets and
    // connections held by the test need it to be alive.
    TestEntryPoints test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entrypoints.moc"
