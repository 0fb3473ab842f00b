#include "TARNAppDelegate.h"

#include "MenuAndAccountLaunch.h"
#include "SkyvaneStartup.h"
#include "TARNLaunchServices.h"
#include "TARNScreenFactories.h"

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNLaunchExtras.h>
#include <Application/TARNSettingsManager.h>
#include <DataManagers/CoreSpotlightIndexer.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Device/ShellSearchProvider.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Http/NetworkReachabilityManager.h>
#include <Platform/Http/URLCache.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Appearance.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

Q_LOGGING_CATEGORY(lcAppDelegate, "skyvane.application")

namespace {
TARNAppDelegate* g_sharedDelegate = nullptr;

const QColor kTintColour(89, 119, 230);
const QColor kTableBackground(249, 249, 249);
const QColor kSeparatorColour(205, 211, 227);
const QString kRootNavigationClass = QStringLiteral("TARNRootNavigationController");

// The desktop window's size: a tablet's screen, or a phone's when the idiom asks for one,
// never larger than the screen it opens on.
QSize initialWindowSize()
{
    const bool phone = sv::Window::forcedIdiom() == sv::UserInterfaceIdiom::Phone;
    QSize size = phone ? QSize(390, 844) : QSize(1280, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}
} // namespace

TARNAppDelegate::TARNAppDelegate()
{
    g_sharedDelegate = this;
}

TARNAppDelegate::~TARNAppDelegate()
{
    // A poll still in flight holds its manager; it must not call back into a delegate that went.
    if (m_messagingManager)
        m_messagingManager->setDelegate(nullptr);
    m_searchProvider.reset();
    QObject::disconnect(m_returnToTheMapAfterAlert);
    m_mapContainerVC = nullptr;
    m_window.reset();
    if (g_sharedDelegate == this)
        g_sharedDelegate = nullptr;
}

TARNAppDelegate* TARNAppDelegate::sharedDelegate()
{
    return g_sharedDelegate;
}

TARNMapViewController* TARNAppDelegate::mapVC() const
{
    return m_mapContainerVC ? m_mapContainerVC->mapVC() : nullptr;
}

bool TARNAppDelegate::didFinishLaunchingWithOptions(const QVariantMap& launchOptions)
{
    sv::URLCache::installDefaultSharedCache();
    installPlatformHooks();
    TARNLaunchServices::shared().configureAnalytics();
    // Background fetch does not exist on the desktop: there is nothing to switch off.
    TARNCoreDataManager::sharedInstance();
    // The stored active filters apply from the first poll on.
    TARNFilterDataManager::sharedInstance();

    registerScreenFactories();
    m_window = std::make_unique<sv::Window>();
    m_window->setWindowTitle(QStringLiteral("Skyvane"));
    m_window->resize(initialWindowSize());
    m_mapContainerVC = new TARNMapContainerViewController;
    m_window->setRootViewController(new TARNRootNavigationController(m_mapContainerVC));

    applyAppearance();

    // The map view is a GL widget: it must join the window before the window is first shown,
    // or the native window is made again. So the map is loaded before the window shows.
    TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    m_mapContainerVC->loadMapWithProvider(settings.mapProvider(), {});
    m_window->makeKeyAndVisible();
    if (sv::Application* application = sv::Application::shared())
        application->watchWindow(m_window.get());
    // Without its store the application still runs; the user hears that nothing is kept.
    if (const QString problem = TARNCoreDataManager::sharedInstance().storeProblem(); !problem.isEmpty())
        reportStoreProblem(problem);

    TARNLaunchServices::shared().configureRatingPrompt();
    TARNLaunchServices::shared().ratingPromptApplicationLaunched(true);

    sv::DispatchQueue::main().async([this, launchOptions] { runLaunchExtras(launchOptions); });
    QTimer::singleShot(kFastPollDelayMilliseconds, m_mapContainerVC, [] {
        if (TARNAppDelegate* delegate = sharedDelegate())
            delegate->performFastPollIfNecessary();
    });
    return true;
}

void TARNAppDelegate::reportStoreProblem(const QString& problem)
{
    SkyvaneStartup::reportProblem(problem, false);
    auto alert = std::make_unique<sv::AlertController>(
        sv::localizedString("Data not saved"), problem, sv::AlertController::Style::Alert);
    alert->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, {} });
    m_mapContainerVC->presentAlert(std::move(alert));
}

void TARNAppDelegate::applyAppearance()
{
    sv::Appearance& appearance = sv::Appearance::shared();
    m_window->setTintColor(kTintColour);
    appearance.tintColor = kTintColour;
    appearance.switchTintColor = kTintColour;
    appearance.switchOnTintColor = kTintColour;
    const QImage background = sv::imageNamed(QStringLiteral("navBackground"));
    appearance.navigationBar().backgroundImage = background;
    appearance.navigationBar(kRootNavigationClass).backgroundImage = QImage();
    appearance.navigationBar(kRootNavigationClass).shadowImage = QImage();
    appearance.toolbar().backgroundImage = background;
    appearance.toolbar(kRootNavigationClass).backgroundImage = QImage();
    appearance.tabBarBackgroundImage = background;
    appearance.tableBackgroundColor = kTableBackground;
    appearance.tableHeaderFooterTintColor = kTableBackground;
    appearance.tableSeparatorColor = kSeparatorColour;
}

void TARNAppDelegate::runLaunchExtras(const QVariantMap& launchOptions)
{
    sv::NetworkReachabilityManager::sharedManager().startMonitoring();
    TARNLaunchServices::shared().registerUserNotificationSettings();
    startDesktopPush(*this);
    TARNLaunchExtras::startCrashReporter();
    TARNLaunchExtras::addDefaultBookmarks();
    TARNLaunchExtras::localNag();
    TARNLaunchServices::shared().registerAppIndexing();
    registerSearchProvider();
    TARNLaunchServices::shared().socialKitDidFinishLaunching(launchOptions);
}

void TARNAppDelegate::performFastPollIfNecessary()
{
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    if (planes.hasReceivedFullPoll())
        return;
    qCInfo(lcAppDelegate) << "Performing fast start";
    planes.networkQueue().cancelAllOperations();
    planes.performDeltaPollInBackground(false);
    planes.performFullPollInBackground(false);
}

void TARNAppDelegate::applicationDidBecomeActive()
{
    if (TARNMapViewController* map = mapVC(); map && map->glMapView())
        map->glMapView()->startRendering();
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    planes.setHasReceivedFullPoll(false);
    planes.setLastTimerUpdateTS(sv::currentUnixTime());
    planes.performFullPollInBackground(false);
    messagingManager().fetchLatestMessage();
    TARNLaunchServices::shared().socialKitActivateApp();
    // The desktop search's flights; the indexer's own guard keeps this to once in 300 s.
    CoreSpotlightIndexer::fetchIndex(false, {});
}

void TARNAppDelegate::applicationWillResignActive()
{
    if (TARNMapViewController* map = mapVC(); map && map->glMapView())
        map->glMapView()->stopRendering();
}

void TARNAppDelegate::applicationWillEnterForeground()
{
    TARNLaunchServices::shared().ratingPromptApplicationEnteredForeground(true);
    if (TARNMapViewController* map = mapVC(); map && map->glMapView())
        map->glMapView()->startRendering();
}

void TARNAppDelegate::applicationWillTerminate()
{
    TARNSettingsManager::sharedInstance().setValueForSetting(true, QStringLiteral("kHasShownIntroView"));
}

void TARNAppDelegate::applicationDidReceiveMemoryWarning()
{
    if (const auto cache = sv::URLCache::sharedURLCache())
        cache->removeAllCachedResponses();
}

bool TARNAppDelegate::isSlowDeviceIdentifier(const QString& identifier)
{
    static const QStringList slow = { QStringLiteral("iPhone1,1"), QStringLiteral("iPhone1,2"),
        QStringLiteral("iPhone2,1"), QStringLiteral("iPhone3,1"), QStringLiteral("iPhone3,2"),
        QStringLiteral("iPhone3,3"), QStringLiteral("iPhone4,1"), QStringLiteral("iPod1,1"), QStringLiteral("iPod2,1"),
        QStringLiteral("iPod2,2"), QStringLiteral("iPod3,1"), QStringLiteral("iPod4,1"), QStringLiteral("iPad1,1"),
        QStringLiteral("iPad2,1"), QStringLiteral("iPad2,2"), QStringLiteral("iPad2,3"), QStringLiteral("iPad2,4"),
        QStringLiteral("iPad3,1"), QStringLiteral("iPad3,2"), QStringLiteral("iPad3,3"), QStringLiteral("iPad3,4"),
        QStringLiteral("iPad3,5"), QStringLiteral("iPad3,6") };
    return slow.contains(identifier);
}

bool TARNAppDelegate::isSlowDevice()
{
    // The hardware identifier of a desktop is on no list of old devices.
    static const bool slow = isSlowDeviceIdentifier(QSysInfo::currentCpuArchitecture());
    return slow;
}

QString TARNAppDelegate::applicationDocumentsDirectory()
{
    return sv::ApplicationPaths::documents();
}
