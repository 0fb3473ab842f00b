// The device's position and the permissions to use it and the camera: what the user is asked,
// what each state answers, the alerts that explain a refusal, and requests that never end.

#include <DataManagers/LocationManager.h>
#include <DataManagers/PermissionsManager.h>

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/DeviceLocationManager.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using sv::AuthorizationStatus;
using sv::DeviceAuthorization;
using sv::ProtectedResource;
using Permission = PermissionsManager::Permission;

namespace {
const QString kWalk = QStringLiteral(SKYVANE_FIXTURES_DIR "/Location/walk.nmea");
const QString kNoFix = QStringLiteral(SKYVANE_FIXTURES_DIR "/Location/nofix.nmea");

class SettingsDelegate : public sv::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(const QVariantMap&) override { return true; }
    void applicationOpenSettings() override { ++settingsOpened; }
    int settingsOpened = 0;
};

struct Outcome {
    std::optional<QGeoPositionInfo> location;
    std::optional<sv::Error> error;
};

// The user's answers to the questions, and the questions asked in order.
struct User {
    QMap<ProtectedResource, bool> answers;
    QList<ProtectedResource> asked;
};
} // namespace

class TestLocationPermissions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    SettingsDelegate delegate;
    std::unique_ptr<sv::Application> application;
    std::unique_ptr<sv::Window> window;
    sv::ViewController* root = nullptr;
    User user;
    bool cameraPresent = true;

    LocationManager& locations() { return LocationManager::sharedManager(); }

    void answer(ProtectedResource resource, bool granted)
    {
        user.answers[resource] = granted;
        bool done = false;
        DeviceAuthorization::request(resource, QStringLiteral("why"), [&done](bool) { done = true; });
        QTRY_VERIFY(done);
        user.asked.clear();
    }

    void fetch(QList<Outcome>& outcomes)
    {
        locations().fetchLocation(
            [&outcomes](std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error) {
                outcomes.append({ location, error });
            });
    }

    sv::AlertController* presentedAlert() const
    {
        return qobject_cast<sv::AlertController*>(root->presentedViewController());
    }

    static QStringList actionTitles(const sv::AlertController& alert)
    {
        QStringList titles;
        for (const auto& action : alert.actions())
            titles.append(action.title);
        return titles;
    }

private slots:
    void initTestCase()
    {
        // Whether this machine runs GeoClue is no business of the test: no system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        sv::ApplicationPaths::setRootForTesting(data.path());
        sv::Bundle::setInfoDictionaryForTesting(
            { { QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.tarnwick.Skyvane") },
                { QStringLiteral("NSLocationWhenInUseUsageDescription"), QStringLiteral("To show you") },
                { QStringLiteral("NSCameraUsageDescription"), QStringLiteral("To label aircraft") } });
        // No camera exists on a test machine; the question of whether there is one is the test's.
        DeviceAuthorization::setAvailabilityCheck(ProtectedResource::Camera, [this] { return cameraPresent; });
        DeviceAuthorization::setPrompt(
            [this](ProtectedResource resource, const QString&, DeviceAuthorization::PromptAnswer reply) {
                user.asked.append(resource);
                const bool granted = user.answers.value(resource, false);
                // The user answers a moment later.
                QTimer::singleShot(10, [reply, granted] { reply(granted); });
                return true;
            });
        application = std::make_unique<sv::Application>(&delegate);
        QVERIFY(application->launch());
        window = std::make_unique<sv::Window>();
        window->resize(800, 600);
        root = new sv::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void init()
    {
        cameraPresent = true;
        user = {};
        DeviceAuthorization::forgetAnswer(ProtectedResource::Camera);
        DeviceAuthorization::forgetAnswer(ProtectedResource::Location);
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(51.47, -0.4543));
        locations().setRequestTimeout(LocationManager::kDefaultTimeoutMilliseconds);
        if (root->presentedViewController())
            root->dismissViewController(false);
        QTRY_VERIFY(!root->presentedViewController());
    }

    void cleanup() { QTRY_VERIFY(!locations().isRequesting()); }

    // Location --------------------------------------------------------------------------------

    void requestsWaitingTogetherShareOneFixInOrder()
    {
        answer(ProtectedResource::Location, true);
        QList<Outcome> outcomes;
        QList<int> order;
        locations().fetchLocation([&](auto location, auto error) {
            order.append(1);
            outcomes.append({ location, error });
        });
        locations().fetchLocation([&](auto location, auto error) {
            order.append(2);
            outcomes.append({ location, error });
        });
        QVERIFY(locations().isRequesting());
        QCOMPARE(locations().waitingCount(), 2);
        QTRY_COMPARE(outcomes.size(), 2);
        QCOMPARE(order, (QList<int> { 1, 2 }));
        for (const Outcome& outcome : outcomes) {
            QVERIFY(outcome.location && !outcome.error);
            QCOMPARE(outcome.location->coordinate(), QGeoCoordinate(51.47, -0.4543));
        }
        QVERIFY(!locations().isRequesting());
    }

    void aRefusalAnswersAtOnceAndEveryWaitingRequest_data()
    {
        QTest::addColumn<bool>("noSource");
        QTest::newRow("denied by the user") << false;
        QTest::newRow("no position source is restricted") << true;
    }

    void aRefusalAnswersAtOnceAndEveryWaitingRequest()
    {
        QFETCH(bool, noSource);
        // One request waits on a receiver that gets no fix.
        answer(ProtectedResource::Location, true);
        sv::LocationConfiguration::shared().setNmeaFile(kNoFix);
        QList<Outcome> outcomes;
        fetch(outcomes);
        QTRY_COMPARE(locations().waitingCount(), 1);
        QVERIFY(outcomes.isEmpty());
        if (noSource) {
            sv::LocationConfiguration::shared().clear();
            QCOMPARE(sv::DeviceLocationManager::authorizationStatus(), AuthorizationStatus::Restricted);
        } else {
            DeviceAuthorization::forgetAnswer(ProtectedResource::Location);
            answer(ProtectedResource::Location, false);
            QCOMPARE(sv::DeviceLocationManager::authorizationStatus(), AuthorizationStatus::Denied);
        }
        fetch(outcomes);
        // At once, and the waiting request with it.
        QCOMPARE(outcomes.size(), 2);
        for (const Outcome& outcome : outcomes) {
            QVERIFY(!outcome.location);
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->domain, QString::fromLatin1(LocationManager::kErrorDomain));
            QCOMPARE(outcome.error->code, LocationManager::kErrorCodeRefused);
        }
    }

    void theFirstRequestAsksTheUserOnce_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }

    void theFirstRequestAsksTheUserOnce()
    {
        QFETCH(bool, allowed);
        user.answers[ProtectedResource::Location] = allowed;
        QList<Outcome> outcomes;
        fetch(outcomes);
        fetch(outcomes);
        QTRY_COMPARE(outcomes.size(), 2);
        QCOMPARE(user.asked, QList<ProtectedResource> { ProtectedResource::Location });
        for (const Outcome& outcome : outcomes)
            QCOMPARE(outcome.location.has_value(), allowed);
        QCOMPARE(sv::DeviceLocationManager::authorizationStatus(),
            allowed ? AuthorizationStatus::AuthorizedWhenInUse : AuthorizationStatus::Denied);
    }

    void aBuildWithoutAUsageDescriptionIsRefusedNotStopped()
    {
        const QVariantMap info = sv::Bundle::infoDictionary();
        sv::Bundle::setInfoDictionaryForTesting(
            { { QStringLiteral("CFBundleIdentifier"), QStringLiteral("net.tarnwick.Skyvane") } });
        QList<Outcome> outcomes;
        fetch(outcomes);
        sv::Bundle::setInfoDictionaryForTesting(info);
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(outcomes.first().error);
        QVERIFY(user.asked.isEmpty());
    }

    void aRequestWithoutAFixTimesOut()
    {
        answer(ProtectedResource::Location, true);
        sv::LocationConfiguration::shared().setNmeaFile(kNoFix);
        locations().setRequestTimeout(300);
        QList<Outcome> outcomes;
        fetch(outcomes);
        QTRY_COMPARE(outcomes.size(), 1);
        QVERIFY(!outcomes.first().location);
        QCOMPARE(outcomes.first().error->code, LocationManager::kErrorCodeTimedOut);
    }

    // The user withdraws the permission in the settings while a request waits for its fix: it
    // ends refused at once rather than at its time-out.
    void aPermissionWithdrawnWhileARequestWaitsEndsIt()
    {
        answer(ProtectedResource::Location, true);
        sv::LocationConfiguration::shared().setNmeaFile(kNoFix);
        QList<Outcome> outcomes;
        fetch(outcomes);
        QTRY_VERIFY(locations().isRequesting());
        QVERIFY(outcomes.isEmpty());
        DeviceAuthorization::setAnswer(ProtectedResource::Location, false);
        QTRY_COMPARE(outcomes.size(), 1);
        QVERIFY(!outcomes.first().location);
        QCOMPARE(outcomes.first().error->code, LocationManager::kErrorCodeRefused);
        QVERIFY(user.asked.isEmpty());
    }

    void anNmeaReplayGivesItsPositions()
    {
        answer(ProtectedResource::Location, true);
        sv::LocationConfiguration::shared().setNmeaFile(kWalk);
        QList<Outcome> outcomes;
        fetch(outcomes);
        QTRY_COMPARE(outcomes.size(), 1);
        QVERIFY(outcomes.first().location);
        QCOMPARE(outcomes.first().location->coordinate().latitude(), -45.0);
        QCOMPARE(outcomes.first().location->coordinate().longitude(), -130.0);
    }

    void authorizeSaysYesWithoutAskingWhileUndetermined()
    {
        std::optional<bool> answered;
        locations().authorize([&](bool yes) { answered = yes; });
        QCOMPARE(answered, std::optional<bool>(true));
        QVERIFY(user.asked.isEmpty());
        QVERIFY(PermissionsManager::authorizedForLocationServices());
        sv::LocationConfiguration::shared().clear();
        QVERIFY(!PermissionsManager::authorizedForLocationServices());
    }

    // Permissions -----------------------------------------------------------------------------

    void permissionsEndInOneAnswerAndAtMostOneAlert_data()
    {
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QString>("camera"); // absent, denied, granted, allow, refuse
        QTest::addColumn<QString>("location"); // none, denied, granted, allow, allowButNoFix
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("alertTitle");
        QTest::addColumn<QStringList>("alertActions");
        QTest::addColumn<QList<ProtectedResource>>("prompts");
        const QList<int> both { 0, 1 };
        const QStringList settings { "Open Settings", "Continue" };
        const QList<ProtectedResource> none;
        QTest::newRow("nothing asked") << QList<int> {} << "denied"
                                       << "denied" << true << "" << QStringList {} << none;
        QTest::newRow("both allowed") << both << "granted"
                                      << "granted" << true << "" << QStringList {} << none;
        QTest::newRow("no camera is a restriction")
            << both << "absent"
            << "granted" << false << "Unable to access camera" << QStringList { "Continue" } << none;
        QTest::newRow("both refused explains the camera only")
            << both << "denied"
            << "denied" << false << "Unable to access camera" << settings << none;
        QTest::newRow("location refused") << both << "granted"
                                          << "denied" << false << "Unable to access user location" << settings << none;
        QTest::newRow("no position source")
            << QList<int> { 1 } << "denied"
            << "none" << false << "Unable to access user location" << QStringList { "Continue" } << none;
        QTest::newRow("camera allowed when asked")
            << both << "allow"
            << "granted" << true << "" << QStringList {} << QList<ProtectedResource> { ProtectedResource::Camera };
        QTest::newRow("camera refused when asked") << both << "refuse"
                                                   << "granted" << false << "Unable to access camera" << settings
                                                   << QList<ProtectedResource> { ProtectedResource::Camera };
        QTest::newRow("camera asked once however often listed")
            << QList<int> { 0, 0 } << "allow"
            << "denied" << true << "" << QStringList {} << QList<ProtectedResource> { ProtectedResource::Camera };
        QTest::newRow("camera asked before location whatever the order")
            << QList<int> { 1, 0 } << "allow"
            << "allow" << true << "" << QStringList {}
            << QList<ProtectedResource> { ProtectedResource::Camera, ProtectedResource::Location };
        QTest::newRow("location allowed counts even when the first fix fails")
            << QList<int> { 1 } << "denied"
            << "allowButNoFix" << true << "" << QStringList {}
            << QList<ProtectedResource> { ProtectedResource::Location };
        QTest::newRow("unknown permissions are ignored") << QList<int> { 7, -1 } << "denied"
                                                         << "denied" << true << "" << QStringList {} << none;
    }

    void permissionsEndInOneAnswerAndAtMostOneAlert()
    {
        QFETCH(QList<int>, asked);
        QFETCH(QString, camera);
        QFETCH(QString, location);
        QFETCH(bool, granted);
        QFETCH(QString, alertTitle);
        QFETCH(QStringList, alertActions);
        QFETCH(QList<ProtectedResource>, prompts);

        cameraPresent = camera != QLatin1String("absent");
        if (camera == QLatin1String("granted") || camera == QLatin1String("denied"))
            answer(ProtectedResource::Camera, camera == QLatin1String("granted"));
        user.answers[ProtectedResource::Camera] = camera == QLatin1String("allow");
        if (location == QLatin1String("granted") || location == QLatin1String("denied"))
            answer(ProtectedResource::Location, location == QLatin1String("granted"));
        user.answers[ProtectedResource::Location] = location.startsWith(QLatin1String("allow"));
        if (location == QLatin1String("none"))
            sv::LocationConfiguration::shared().clear();
        if (location == QLatin1String("allowButNoFix")) {
            sv::LocationConfiguration::shared().setNmeaFile(kNoFix);
            locations().setRequestTimeout(200);
        }

        QList<bool> answers;
        PermissionsManager::fetchPermissionsFromViewControllerWithCallback(
            asked, root, [&](bool yes) { answers.append(yes); });
        // Never inside the call.
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), granted);
        QCOMPARE(user.asked, prompts);
        QCoreApplication::processEvents();
        sv::AlertController* alert = presentedAlert();
        QCOMPARE(alert ? alert->alertTitle() : QString(), alertTitle);
        if (alert)
            QCOMPARE(actionTitles(*alert), alertActions);
    }

    void openSettingsLeadsToTheApplicationsSettings()
    {
        PermissionsManager::showPermissionsErrorReasonFromViewController(
            QStringLiteral("t"), QStringLiteral("m"), root);
        QTRY_VERIFY(presentedAlert());
        const int before = delegate.settingsOpened;
        presentedAlert()->triggerAction(0);
        QTRY_COMPARE(delegate.settingsOpened, before + 1);
    }

    void theLocationErrorAlertNamesTheProblem()
    {
        LocationManager::showErrorFromViewController(root);
        QTRY_VERIFY(presentedAlert());
        QCOMPARE(presentedAlert()->alertTitle(), QStringLiteral("Unable to determine location"));
        QVERIFY(presentedAlert()->message().contains(QStringLiteral("Open Settings")));
    }
};

QTEST_MAIN(TestLocationPermissions)
#include "tst_locationpermissions.moc"
