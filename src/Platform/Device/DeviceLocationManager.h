#pragma once

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QGeoPositionInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QGeoPositionInfoSource;

namespace sv {

class DeviceLocationManager;

// Why no position came.
struct LocationError {
    enum class Code { Denied, NoSource, SourceFailed, TimedOut };
    Code code = Code::SourceFailed;
    QString description;
};

class DeviceLocationManagerDelegate {
public:
    virtual ~DeviceLocationManagerDelegate() = default;
    virtual void locationManagerDidChangeAuthorizationStatus(DeviceLocationManager& manager, AuthorizationStatus status)
    {
        Q_UNUSED(manager);
        Q_UNUSED(status);
    }
    virtual void locationManagerDidUpdateLocations(
        DeviceLocationManager& manager, const QList<QGeoPositionInfo>& locations)
    {
        Q_UNUSED(manager);
        Q_UNUSED(locations);
    }
    virtual void locationManagerDidFailWithError(DeviceLocationManager& manager, const LocationError& error)
    {
        Q_UNUSED(manager);
        Q_UNUSED(error);
    }
};

// The desktop's stand-in for the phone's location manager, over Qt Positioning: the source
// that LocationConfiguration names (a fixed position, an NMEA replay, GeoClue). Like the
// phone's, it tells a new delegate the authorisation state once, after the current turn of the
// event loop, and again whenever the answer changes (the question, or the application's
// settings); positions flow only between startUpdatingLocation and stopUpdatingLocation, and
// stop when the answer is withdrawn. Lives on the thread that made it.
class DeviceLocationManager : public QObject {
    Q_OBJECT
public:
    explicit DeviceLocationManager(QObject* parent = nullptr);
    ~DeviceLocationManager() override;

    [[nodiscard]] static AuthorizationStatus authorizationStatus();
    // Whether the machine has a position source at all.
    [[nodiscard]] static bool locationServicesEnabled();

    // Not owned.
    void setDelegate(DeviceLocationManagerDelegate* delegate);
    [[nodiscard]] DeviceLocationManagerDelegate* delegate() const { return m_delegate; }
    // Metres; the best the platform offers is 0.
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    [[nodiscard]] double desiredAccuracy() const { return m_desiredAccuracy; }

    // Asks the user when nobody has yet; the answer reaches the delegate as a new state.
    void requestWhenInUseAuthorization(const QString& usageDescription);
    void requestAlwaysAuthorization(const QString& usageDescription)
    {
        requestWhenInUseAuthorization(usageDescription);
    }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    [[nodiscard]] bool isUpdatingLocation() const { return m_updating; }

private:
    void reportStatus();
    void reportStatusIfChanged();
    void reportLocation(const QGeoPositionInfo& info);
    void reportError(LocationError::Code code, const QString& description);
    [[nodiscard]] QGeoPositionInfoSource* makeSource();

    DeviceLocationManagerDelegate* m_delegate = nullptr;
    bool m_statusReported = false;
    std::optional<AuthorizationStatus> m_lastReportedStatus;
    NotificationObserver m_authorizationNotifier;
    bool m_updating = false;
    double m_desiredAccuracy = 0;
    QPointer<QGeoPositionInfoSource> m_source;
};

} // namespace sv
