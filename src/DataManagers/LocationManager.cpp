#include <DataManagers/LocationManager.h>

#include <DataManagers/DataManagersLogging.h>
#include <DataManagers/PermissionsManager.h>

#include <Platform/Foundation/Bundle.h>
#include <Platform/UI/Localization.h>

namespace {
const QString kWhenInUseKey = QStringLiteral("NSLocationWhenInUseUsageDescription");
const QString kAlwaysKey = QStringLiteral("NSLocationAlwaysUsageDescription");

bool isRefused(sv::AuthorizationStatus status)
{
    return status == sv::AuthorizationStatus::Restricted || status == sv::AuthorizationStatus::Denied;
}
} // namespace

LocationManager& LocationManager::sharedManager()
{
    static LocationManager* manager = new LocationManager;
    return *manager;
}

LocationManager::LocationManager()
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kDefaultTimeoutMilliseconds);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCWarning(lcDataManagers) << "No position arrived in time";
        finish(std::nullopt,
            sv::Error { QString::fromLatin1(kErrorDomain), kErrorCodeTimedOut,
                QStringLiteral("No position arrived in time"), {} });
    });
}

sv::Error LocationManager::refusedError()
{
    return sv::Error { QString::fromLatin1(kErrorDomain), kErrorCodeRefused, {}, {} };
}

QString LocationManager::usageDescriptionKey()
{
    if (!sv::Bundle::objectForInfoDictionaryKey(kWhenInUseKey).toString().isEmpty())
        return kWhenInUseKey;
    if (!sv::Bundle::objectForInfoDictionaryKey(kAlwaysKey).toString().isEmpty())
        return kAlwaysKey;
    return {};
}

void LocationManager::fetchLocation(Callback callback)
{
    m_completionCallbacks.append(std::move(callback));
    if (isRefused(sv::DeviceLocationManager::authorizationStatus())
        || !sv::DeviceLocationManager::locationServicesEnabled()) {
        finish(std::nullopt, refusedError());
        return;
    }
    const QString key = usageDescriptionKey();
    if (key.isEmpty()) {
        // Nothing could tell the user why: a build without the reason is refused, not stopped.
        qCCritical(lcDataManagers)
            << "Invalid credentials for location manager: the bundle has no location usage description";
        finish(std::nullopt, refusedError());
        return;
    }
    if (!m_locationManager)
        m_locationManager = std::make_unique<sv::DeviceLocationManager>();
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(0);
    const QString reason = sv::Bundle::objectForInfoDictionaryKey(key).toString();
    if (key == kWhenInUseKey)
        m_locationManager->requestWhenInUseAuthorization(reason);
    else
        m_locationManager->requestAlwaysAuthorization(reason);
}

void LocationManager::locationManagerDidChangeAuthorizationStatus(
    sv::DeviceLocationManager& manager, sv::AuthorizationStatus status)
{
    switch (status) {
    case sv::AuthorizationStatus::Authorized:
    case sv::AuthorizationStatus::AuthorizedWhenInUse:
        // Before the updates start: a source may answer inside the call and end the request.
        if (!m_timeout.isActive())
            m_timeout.start();
        manager.startUpdatingLocation();
        break;
    case sv::AuthorizationStatus::Restricted:
    case sv::AuthorizationStatus::Denied:
        finish(std::nullopt, refusedError());
        break;
    case sv::AuthorizationStatus::NotDetermined:
        break;
    }
}

void LocationManager::locationManagerDidUpdateLocations(
    sv::DeviceLocationManager&, const QList<QGeoPositionInfo>& locations)
{
    finish(locations.isEmpty() ? std::nullopt : std::optional<QGeoPositionInfo>(locations.constFirst()), std::nullopt);
}

void LocationManager::locationManagerDidFailWithError(sv::DeviceLocationManager&, const sv::LocationError& error)
{
    const int code = error.code == sv::LocationError::Code::Denied ? 1 : 0;
    finish(std::nullopt, sv::Error { QString::fromLatin1(kPlatformErrorDomain), code, error.description, {} });
}

void LocationManager::finish(std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error)
{
    m_timeout.stop();
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
    const QList<Callback> callbacks = std::exchange(m_completionCallbacks, {});
    // The next request makes a new platform manager, which reports the state afresh.
    if (m_locationManager) {
        m_locationManager->setDelegate(nullptr);
        m_locationManager.release()->deleteLater();
    }
    for (const Callback& callback : callbacks)
        if (callback)
            callback(location, error);
}

void LocationManager::authorize(std::function<void(bool)> callback)
{
    if (!isRefused(sv::DeviceLocationManager::authorizationStatus())
        && sv::DeviceLocationManager::locationServicesEnabled()) {
        callback(true);
        return;
    }
    fetchLocation([callback = std::move(callback)](const auto&, const auto&) { callback(false); });
}

void LocationManager::showErrorFromViewController(sv::ViewController* viewController)
{
    PermissionsManager::showPermissionsErrorReasonFromViewController(
        sv::localizedString("Unable to determine location"),
        sv::localizedString("You may need to authorise location services for Skyvane, which you can do by tapping Open "
                            "Settings below."),
        viewController);
}
