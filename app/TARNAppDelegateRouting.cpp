// The application delegate's outside entry points: opened URLs and app links, continued
// activities (desktop search results, web links), shortcuts, remote notifications, the push
// token, and the server-message poll's page.

#include "TARNAppDelegate.h"

#include "NotificationPayload.h"
#include "TARNLaunchServices.h"

#include <Application/TARNLaunchExtras.h>
#include <Application/TARNSettingsManager.h>
#include <DataManagers/AirportManager.h>
#include <DataManagers/CoreSpotlightIndexer.h>
#include <DataManagers/LocationManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Device/DesktopNotifications.h>
#include <Platform/Device/ShellSearchProvider.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/PermissionPrompt.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <cctype>
#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAppDelegate)

namespace {
TARNAppDelegate::DeviceTokenHandler g_deviceTokenHandler;

const QString kAppLinkKey = QStringLiteral("al_applink_data");
const QString kTargetURLKey = QStringLiteral("target_url");
const QString kSetMapTypeKey = QStringLiteral("setmaptype");
const QString kCustom = QStringLiteral("custom");
const QString kFlightNumber = QStringLiteral("flightno");
const QString kHexAddress = QStringLiteral("adshex");
const QString kView = QStringLiteral("view");
const QString kPage = QStringLiteral("page");

using NotificationPayload::textOf;

// The text with its percent-encoding removed; nothing when a "%" starts no escape or the
// bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%')
            continue;
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes.at(i + 1))) || !isxdigit(uchar(bytes.at(i + 2))))
            return std::nullopt;
        i += 2;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString result = utf8.decode(decoded);
    if (utf8.hasError())
        return std::nullopt;
    return result;
}

// A link names an airport by its IATA code, the one people know it by, or by its ICAO code, in
// either case; its marker is known by its ICAO code.
QString airportIdentifier(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    if (const auto airport = AirportManager::sharedManager().fetchAirportWithIATA(upper);
        airport && !airport->uniqueID().isEmpty())
        return airport->uniqueID();
    return upper;
}

// A request from outside replaces whatever an earlier one left waiting for the polls, also
// when what it names cannot be read (the model drops the earlier request only for a new one).
void requestMarker(TARNPlaneDataManager& planes, const QString& identifier)
{
    planes.clearPendingSelection();
    planes.setAnnotationIdentifierToSelect(identifier, true);
}

void requestFlight(TARNPlaneDataManager& planes, const QString& flightNumber)
{
    planes.clearPendingSelection();
    planes.setPlaneFltNoToSelect(flightNumber, true);
}

// The selection of a link's path: its last component, percent-decoded.
QString lastPathComponent(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.constLast();
}
} // namespace

// Opened URLs ---------------------------------------------------------------------------------

QMap<QString, QString> TARNAppDelegate::parseQueryString(const QString& query)
{
    QMap<QString, QString> pairs;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // A part without "=" (also the empty one after a trailing "&") says nothing, and
        // neither does one whose encoding cannot be removed.
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() < 2)
            continue;
        const std::optional<QString> key = percentDecoded(pieces.at(0));
        const std::optional<QString> value = percentDecoded(pieces.at(1));
        if (key && value)
            pairs.insert(*key, *value);
    }
    return pairs;
}

bool TARNAppDelegate::openURL(const QUrl& url, const QString& sourceApplication, const QVariant& annotation)
{
    if (url.isEmpty())
        return false;
    const QMap<QString, QString> query = parseQueryString(url.query(QUrl::FullyEncoded));
    if (query.contains(kAppLinkKey)) {
        QJsonParseError error;
        const QJsonDocument data = QJsonDocument::fromJson(query.value(kAppLinkKey).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && data.isObject() && data.object().contains(kTargetURLKey))
            performActionBasedOnWebpageURL(QUrl(data.object().value(kTargetURLKey).toString(), QUrl::StrictMode));
    } else if (url.scheme() == QLatin1String(kOwnScheme) || url.scheme() == QLatin1String(kOwnBetaScheme)) {
        parseURLForLaunch(url);
        return true;
    }
    return TARNLaunchServices::shared().socialKitOpenURL(url, sourceApplication, annotation);
}

void TARNAppDelegate::parseURLForLaunch(const QUrl& url)
{
    const QMap<QString, QString> query = parseQueryString(url.query(QUrl::FullyEncoded));
    if (!query.contains(kSetMapTypeKey))
        return;
    // For components that read the provider later; the map on screen stays as it is.
    const qint64 value = sv::integerValue(query.value(kSetMapTypeKey));
    TARNSettingsManager::sharedInstance().setMapProvider(value == 1 ? MapProvider::vectorKit : MapProvider::platform);
}

void TARNAppDelegate::performActionBasedOnWebpageURL(const QUrl& url)
{
    const QString text = url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
    selectAfterFullPoll([&](TARNPlaneDataManager& planes) {
        if (text.contains(QLatin1String("/airport/"), Qt::CaseInsensitive)) {
            requestMarker(planes, airportIdentifier(lastPathComponent(url)));
            return true;
        }
        if (text.contains(QLatin1String("/flight/"), Qt::CaseInsensitive)) {
            requestFlight(planes, lastPathComponent(url));
            return true;
        }
        if (!url.isValid())
            planes.setAnnotationIdentifierToSelect(QString(), true);
        return false;
    });
}

void TARNAppDelegate::selectAfterFullPoll(const std::function<bool(TARNPlaneDataManager&)>& select)
{
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    planes.stopPlayback();
    if (select(planes))
        returnToTheMapOnceNoAlertStandsInFront();
    planes.performFullPollInBackground(false);
}

void TARNAppDelegate::returnToTheMapOnceNoAlertStandsInFront()
{
    // The screens in front of the map give way to the selection, whose pane would otherwise wait
    // behind them. An alert in front (the answer to an earlier link, the nearby list's word on
    // the position) is the user's to read and close: what stands there stays until it has gone.
    QObject::disconnect(m_returnToTheMapAfterAlert);
    sv::AlertController* alert = alertInFront();
    if (!alert) {
        popToMapView({});
        return;
    }
    // Heard as the alert leaves the screen, before the action chosen there runs: a screen that
    // action opens comes up over the bare map, not over what stood under the alert.
    m_returnToTheMapAfterAlert = QObject::connect(alert, &sv::ViewController::viewDisappeared, m_mapContainerVC,
        [this] { returnToTheMapOnceNoAlertStandsInFront(); });
}

// Continued activities ------------------------------------------------------------------------

bool TARNAppDelegate::continueUserActivity(const sv::UserActivity& activity)
{
    if (activity.activityType == QLatin1String(sv::UserActivity::kSearchableItemActionType)) {
        const QString identifier
            = textOf(activity.userInfo.value(QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier)));
        if (identifier.isEmpty())
            return false;
        performActionBasedOnWebpageURL(QUrl(identifier, QUrl::StrictMode));
        return true;
    }
    const QString airport = textOf(activity.userInfo.value(QStringLiteral("airport")));
    const QString flight = textOf(activity.userInfo.value(QStringLiteral("flight")));
    if (!airport.isNull() || !flight.isNull()) {
        selectAfterFullPoll([&](TARNPlaneDataManager& planes) {
            if (!airport.isNull())
                requestMarker(planes, airportIdentifier(airport));
            else
                requestFlight(planes, flight);
            return true;
        });
        return true;
    }
    if (!activity.webpageURL.isEmpty()) {
        performActionBasedOnWebpageURL(activity.webpageURL);
        return true;
    }
    return false;
}

// Shortcuts -----------------------------------------------------------------------------------

QString TARNAppDelegate::shortcutType(const QString& name)
{
    return sv::Bundle::bundleIdentifier() + QLatin1Char('.') + name;
}

void TARNAppDelegate::performActionForShortcutItem(const QString& type, std::function<void(bool)> completion)
{
    const bool handled = handleShortcutWithType(type);
    if (completion)
        completion(handled);
}

bool TARNAppDelegate::handleShortcutWithType(const QString& type)
{
    TARNMapContainerViewController* container = m_mapContainerVC;
    if (!container)
        return false;
    QPointer<TARNMapContainerViewController> weakContainer(container);
    if (type == shortcutType(QString::fromLatin1(kOpenSearchShortcut))) {
        popToMapView([weakContainer] {
            TARNSearchManaging* search = weakContainer ? weakContainer->searchManager() : nullptr;
            if (!search || !search->searchBar()) {
                qCInfo(lcAppDelegate) << "No search bar to focus";
                return;
            }
            // The manager opens the search too, also where the window does not take the focus.
            search->focusSearchBar();
        });
        return true;
    }
    if (type == shortcutType(QString::fromLatin1(kOpenARShortcut))) {
        popToMapView([weakContainer] {
            if (weakContainer)
                weakContainer->showAR(nullptr);
        });
        return true;
    }
    if (type == shortcutType(QString::fromLatin1(kOpenNearbyPlanesShortcut))) {
        popToMapView([weakContainer] {
            if (weakContainer)
                weakContainer->showNearbyPlanes(nullptr);
        });
        return true;
    }
    qCInfo(lcAppDelegate) << "Unknown shortcut" << type;
    return false;
}

void TARNAppDelegate::popToMapView(std::function<void()> completion)
{
    TARNMapContainerViewController* container = m_mapContainerVC;
    if (!container) {
        if (completion)
            completion();
        return;
    }
    QPointer<TARNNavigationController> navigation
        = qobject_cast<TARNNavigationController*>(container->navigationController());
    auto popToRoot = [navigation](std::function<void()> then) {
        if (navigation)
            navigation->popToRootViewControllerAnimated(false, std::move(then));
        else if (then)
            then();
    };
    sv::ViewController* presented = container->presentedViewController();
    if (!presented) {
        popToRoot(std::move(completion));
        return;
    }
    if (TARNSearchManaging* search = container->searchManager(); search && search->isSearchContainer(presented)) {
        search->closeSearch(std::move(completion));
        return;
    }
    container->dismissViewController(false, [popToRoot, completion = std::move(completion)] { popToRoot(completion); });
}

// Remote notifications ------------------------------------------------------------------------

QString TARNAppDelegate::notificationMessageText(const QVariantMap& payload)
{
    return NotificationPayload::messageText(payload);
}

QString TARNAppDelegate::notFoundPageURLText(const QVariantMap& payload)
{
    return NotificationPayload::notFoundPageURLText(payload);
}

bool TARNAppDelegate::isApplicationActive() const
{
    const sv::Application* application = sv::Application::shared();
    return application && application->applicationState() == sv::Application::State::Active;
}

sv::AlertController* TARNAppDelegate::alertInFront() const
{
    if (!m_window)
        return nullptr;
    // Every presented screen has its layer in the window, whoever presented it (the nearby list
    // presents its own alert from inside its navigation); the last layer is in front. An alert
    // on its way out may still stand over another.
    const QList<sv::PresentationHost*> layers
        = m_window->findChildren<sv::PresentationHost*>(Qt::FindDirectChildrenOnly);
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer)
        if (auto* alert = qobject_cast<sv::AlertController*>((*layer)->presented()); alert && !(*layer)->isDismissing())
            return alert;
    return nullptr;
}

sv::ViewController* TARNAppDelegate::topPresenter() const
{
    sv::ViewController* presenter = m_mapContainerVC;
    while (presenter && presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    return presenter;
}

void TARNAppDelegate::selectFromPayload(const QVariantMap& custom)
{
    selectAfterFullPoll([&](TARNPlaneDataManager& planes) {
        if (custom.contains(kFlightNumber))
            requestFlight(planes, textOf(custom.value(kFlightNumber)));
        else
            requestMarker(planes, textOf(custom.value(kHexAddress)));
        return true;
    });
}

sv::AlertQueue& TARNAppDelegate::notificationAlerts()
{
    if (!m_notificationAlerts) {
        m_notificationAlerts = std::make_unique<sv::AlertQueue>(
            sv::AlertQueue::Gathering::Gathered,
            [this](const QList<sv::AlertQueue::Item>& items) { return makeNotificationAlert(items); },
            [this](sv::AlertController* alert) {
                if (sv::ViewController* presenter = topPresenter())
                    presenter->presentViewController(alert, true);
                else
                    alert->deleteLater();
            });
    }
    return *m_notificationAlerts;
}

QString TARNAppDelegate::gatheredMessageText(const QStringList& messages)
{
    QStringList lines = messages.mid(0, kGatheredNotificationLines);
    if (messages.size() > kGatheredNotificationLines)
        lines.append(sv::stringWithFormat(
            sv::localizedString("and %@ more"), { QString::number(messages.size() - kGatheredNotificationLines) }));
    return lines.join(QLatin1Char('\n'));
}

void TARNAppDelegate::offerNotificationAlert(const QString& message, const QVariantMap& view)
{
    // The same news twice (one flight matching again, a server that repeats itself) is one alert.
    const QString key
        = message + QChar(0x1f) + QString::fromUtf8(QJsonDocument::fromVariant(view).toJson(QJsonDocument::Compact));
    notificationAlerts().offer({ key, QVariantMap { { QStringLiteral("message"), message }, { kView, view } } });
}

sv::AlertController* TARNAppDelegate::makeNotificationAlert(const QList<sv::AlertQueue::Item>& items)
{
    if (items.isEmpty() || !topPresenter())
        return nullptr;
    QStringList messages;
    for (const sv::AlertQueue::Item& item : items)
        messages.append(item.content.toMap().value(QStringLiteral("message")).toString());
    // "View" opens the first of them: a burst is told at once, not one alert after another.
    const QVariantMap view = items.constFirst().content.toMap().value(kView).toMap();
    auto* alert = new sv::AlertController(
        sv::localizedString("Alert"), gatheredMessageText(messages), sv::AlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("notificationAlert"));
    alert->addAction({ sv::localizedString("View"), sv::AlertController::ActionStyle::Default,
        [this, view] { viewNotification(view); } });
    alert->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    // One sound for each alert shown, however many notifications it tells.
    TARNLaunchExtras::playBong();
    return alert;
}

void TARNAppDelegate::viewNotification(const QVariantMap& view)
{
    if (view.contains(kPage)) {
        TARNPlaneDataManager::sharedInstance().stopPlayback();
        if (TARNMapViewController* map = mapVC())
            map->showURLFromAPNS(view.value(kPage).toString());
        return;
    }
    selectFromPayload(view.value(kCustom).toMap());
}

void TARNAppDelegate::didReceiveRemoteNotification(const QVariantMap& payload)
{
    if (!isApplicationActive())
        processAPNSWith(payload, {});
}

void TARNAppDelegate::didReceiveRemoteNotificationFetchCompletionHandler(
    const QVariantMap& payload, sv::FetchCompletionHandler handler)
{
    processAPNSWith(payload, std::move(handler));
}

void TARNAppDelegate::processAPNSWith(const QVariantMap& payload, sv::FetchCompletionHandler handler)
{
    auto report = [handler = std::move(handler)](sv::BackgroundFetchResult result) {
        if (handler)
            handler(result);
    };
    const QVariantMap custom = payload.value(kCustom).toMap();
    const QString message = notificationMessageText(payload);
    const bool active = isApplicationActive();
    QPointer<TARNMapContainerViewController> weakContainer(m_mapContainerVC);
    const auto mapVC
        = [weakContainer]() -> TARNMapViewController* { return weakContainer ? weakContainer->mapVC() : nullptr; };

    if (custom.contains(QStringLiteral("chart"))) {
        TARNLaunchExtras::playBong();
        if (TARNMapViewController* map = mapVC())
            map->showChartAPNSMessage(textOf(custom.value(QStringLiteral("message"))));
        report(sv::BackgroundFetchResult::NewData);
        return;
    }

    bool tookSomething = false;
    if (custom.contains(QStringLiteral("notfound"))) {
        const QString page = notFoundPageURLText(payload);
        // Only the service's own pages open inside the application.
        if (!sv::ServiceConfiguration::shared().isServiceURL(QUrl(page, QUrl::StrictMode))) {
            qCWarning(lcAppDelegate) << "Refused a notification page outside the service:" << page;
        } else if (!active) {
            if (TARNMapViewController* map = mapVC())
                map->showURLFromAPNS(page);
            tookSomething = true;
        } else {
            offerNotificationAlert(message, { { kPage, page } });
            tookSomething = true;
        }
    }

    if (!custom.contains(kHexAddress) && !custom.contains(kFlightNumber)) {
        report(tookSomething ? sv::BackgroundFetchResult::NewData : sv::BackgroundFetchResult::NoData);
        return;
    }
    if (!active) {
        selectFromPayload(custom);
    } else {
        offerNotificationAlert(message, { { kCustom, custom } });
    }
    report(sv::BackgroundFetchResult::NewData);
}

void TARNAppDelegate::setDeviceTokenHandler(DeviceTokenHandler handler)
{
    g_deviceTokenHandler = std::move(handler);
}

void TARNAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token)
{
    if (g_deviceTokenHandler)
        g_deviceTokenHandler(token);
}

void TARNAppDelegate::deliverRemoteNotification(const QVariantMap& payload)
{
    if (isApplicationActive()) {
        processAPNSWith(payload, {});
        return;
    }
    if (m_pendingDesktopNotifications.contains(payload))
        return;
    m_pendingDesktopNotifications.append(payload);
    // Everything handed over in this turn of the event loop goes into one notification.
    if (m_pendingDesktopNotifications.size() == 1)
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (TARNAppDelegate* delegate = sharedDelegate())
                delegate->showGatheredDesktopNotification();
        });
}

void TARNAppDelegate::showGatheredDesktopNotification()
{
    const QList<QVariantMap> payloads = std::exchange(m_pendingDesktopNotifications, {});
    if (payloads.isEmpty())
        return;
    QStringList messages;
    for (const QVariantMap& payload : payloads) {
        QString text = notificationMessageText(payload);
        if (text.isEmpty())
            text = textOf(payload.value(kCustom).toMap().value(QStringLiteral("message")));
        messages.append(text);
    }
    const QString name = sv::Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    // Its click opens the first, as the alert shown in the window does.
    sv::DesktopNotificationCenter::shared().show(name.isEmpty() ? QStringLiteral("Skyvane") : name,
        gatheredMessageText(messages), sv::localizedString("View"), payloads.constFirst());
}

void TARNAppDelegate::applicationOpenSettings()
{
    if (!m_mapContainerVC)
        return;
    if (!TARNMapContainerViewController::hasScreenFactory(TARNMapContainerViewController::Screen::Settings)) {
        qCInfo(lcAppDelegate) << "No settings screen to show";
        return;
    }
    // The settings open over the bare map on the permissions, where the phone's settings page
    // of the application would offer them.
    QPointer<TARNMapContainerViewController> weakContainer(m_mapContainerVC);
    popToMapView([weakContainer] {
        if (weakContainer)
            weakContainer->showSettings(
                nullptr, QString::fromLatin1(TARNSettingsViewController::kShowPermissionsArgument));
    });
}

// The server-message poll ---------------------------------------------------------------------

TARNMessagingManager& TARNAppDelegate::messagingManager()
{
    if (!m_messagingManager)
        m_messagingManager = TARNMessagingManager::create(this);
    return *m_messagingManager;
}

void TARNAppDelegate::messagingManagerDidClose()
{
    m_messagingManager.reset();
}

void TARNAppDelegate::messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
    const QUrl& url, bool withCloseButton, int timeOut)
{
    if (!sv::ServiceConfiguration::shared().isServiceURL(url)) {
        qCWarning(lcAppDelegate) << "Refused a server message page outside the service:" << url;
        return;
    }
    const QVariantMap page { { QStringLiteral("url"), url }, { QStringLiteral("showCloseButton"), withCloseButton },
        { QStringLiteral("closeButtonEnableDelay"), timeOut } };
    sv::ViewController* screen
        = TARNMapContainerViewController::makeScreen(TARNMapContainerViewController::Screen::WebPage, page);
    sv::ViewController* root = m_window ? m_window->rootViewController() : nullptr;
    if (!screen || !root) {
        qCInfo(lcAppDelegate) << "No web page screen to show" << url;
        delete screen;
        return;
    }
    sv::ViewController* presenter = root;
    while (presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    presenter->presentViewController(screen, true);
}

// Platform hooks --------------------------------------------------------------------------------

void TARNAppDelegate::installPlatformHooks()
{
    sv::installPermissionPrompt();
    TARNMapContainerViewController::setLocationFetcher([](TARNMapContainerViewController::LocationCallback callback) {
        LocationManager::sharedManager().fetchLocation(
            [callback = std::move(callback)](std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error) {
                if (location && !error) {
                    const QGeoCoordinate coordinate = location->coordinate();
                    callback(sv::Coordinate2D { coordinate.latitude(), coordinate.longitude() }, QString());
                    return;
                }
                callback(std::nullopt,
                    error ? (error->localizedDescription.isEmpty() ? error->domain : error->localizedDescription)
                          : QStringLiteral("no position"));
            });
    });
}

void TARNAppDelegate::registerSearchProvider()
{
    if (m_searchProvider)
        return;
    m_searchProvider = std::make_unique<sv::ShellSearchProvider>(CoreSpotlightIndexer::index());
    m_searchProvider->setIconName(sv::Bundle::bundleIdentifier());
    m_searchProvider->setActivateHandler([](const sv::SearchableItem& item) {
        sv::UserActivity activity;
        activity.activityType = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
        activity.userInfo.insert(
            QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier), item.uniqueIdentifier);
        if (sv::Application* application = sv::Application::shared())
            application->handleOutsideRequest(sv::OutsideRequest::userActivity(activity));
    });
    m_searchProvider->setLaunchSearchHandler([](const QStringList&) {
        if (sv::Application* application = sv::Application::shared())
            application->handleOutsideRequest(
                sv::OutsideRequest::shortcut(shortcutType(QString::fromLatin1(kOpenSearchShortcut))));
    });
    // The running application answers the desktop search itself, taking over from a provider
    // the bus may have started while it was closed.
    m_searchProvider->registerOn(
        QDBusConnection::sessionBus(), QString::fromLatin1(sv::ShellSearchProvider::kBusName), true, false);
}
