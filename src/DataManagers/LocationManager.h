#pragma once

#include <Platform/Device/DeviceLocationManager.h>
#include <Platform/Http/HttpError.h>

#include <QGeoPositionInfo>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace sv {
class ViewController;
}

// Gives the screens one fix of the device's position on request, asking the user for the
// permission where nobody has yet, and explains a failure with an alert that leads to the
// application's settings. One platform location manager exists only while requests wait;
// every request that arrives meanwhile is answered by the same outcome. A request that gets
// no outcome within the time-out (counted once the user has allowed it) fails with an error;
// an application without a usage description is refused, not stopped. Main thread only.
class LocationManager : public QObject, private sv::DeviceLocationManagerDelegate {
    Q_OBJECT
public:
    // The domain of this manager's own errors; the platform's keep theirs.
    static constexpr const char* kErrorDomain = "LocationManager";
    static constexpr const char* kPlatformErrorDomain = "kCLErrorDomain";
    static constexpr int kErrorCodeRefused = 0;
    static constexpr int kErrorCodeTimedOut = 1;
    static constexpr int kDefaultTimeoutMilliseconds = 30000;

    using Callback = std::function<void(std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error)>;

    static LocationManager& sharedManager();

    void fetchLocation(Callback callback);
    // Yes at once unless the permission is refused or there is no position source; otherwise
    // runs a request that ends refused.
    void authorize(std::function<void(bool)> callback);
    // The settings alert: "Unable to determine location".
    static void showErrorFromViewController(sv::ViewController* viewController);

    [[nodiscard]] bool isRequesting() const { return m_locationManager != nullptr; }
    [[nodiscard]] qsizetype waitingCount() const { return m_completionCallbacks.size(); }
    void setRequestTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }
    // The usage-description key the request asks with, or empty when the bundle has none.
    [[nodiscard]] static QString usageDescriptionKey();

private:
    LocationManager();
    void locationManagerDidChangeAuthorizationStatus(
        sv::DeviceLocationManager& manager, sv::AuthorizationStatus status) override;
    void locationManagerDidUpdateLocations(
        sv::DeviceLocationManager& manager, const QList<QGeoPositionInfo>& locations) override;
    void locationManagerDidFailWithError(sv::DeviceLocationManager& manager, const sv::LocationError& error) override;
    void finish(std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error);
    [[nodiscard]] static sv::Error refusedError();

    std::unique_ptr<sv::DeviceLocationManager> m_locationManager;
    QList<Callback> m_completionCallbacks;
    QTimer m_timeout;
};
