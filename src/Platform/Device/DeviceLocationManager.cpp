#include <Platform/Device/DeviceLocationManager.h>

#include <Platform/Device/LocationConfiguration.h>

#include <QDateTime>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>
#include <QNmeaPositionInfoSource>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDeviceLocation, "skyvane.platform.device.location")

namespace sv {

DeviceLocationManager::DeviceLocationManager(QObject* parent)
    : QObject(parent)
{
    QPointer<DeviceLocationManager> weakSelf(this);
    m_authorizationNotifier = NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(DeviceAuthorization::kDidChangeNotification), nullptr, nullptr,
        [weakSelf](const Notification& note) {
            if (DeviceAuthorization::DidChangePayload::fromUserInfo(note.userInfo).resource
                != DeviceAuthorization::resourceKey(ProtectedResource::Location))
                return;
            // From the run loop, as the platform tells its delegates, not inside whoever changed it.
            if (weakSelf)
                QTimer::singleShot(0, weakSelf.data(), &DeviceLocationManager::reportStatusIfChanged);
        });
}

DeviceLocationManager::~DeviceLocationManager()
{
    stopUpdatingLocation();
}

AuthorizationStatus DeviceLocationManager::authorizationStatus()
{
    return DeviceAuthorization::status(ProtectedResource::Location);
}

bool DeviceLocationManager::locationServicesEnabled()
{
    return DeviceAuthorization::isAvailable(ProtectedResource::Location);
}

void DeviceLocationManager::setDelegate(DeviceLocationManagerDelegate* delegate)
{
    m_delegate = delegate;
    if (!delegate || m_statusReported)
        return;
    m_statusReported = true;
    QTimer::singleShot(0, this, &DeviceLocationManager::reportStatus);
}

void DeviceLocationManager::reportStatus()
{
    const AuthorizationStatus status = authorizationStatus();
    m_lastReportedStatus = status;
    if (m_delegate)
        m_delegate->locationManagerDidChangeAuthorizationStatus(*this, status);
}

void DeviceLocationManager::reportStatusIfChanged()
{
    // Before the first report the delegate hears the state anyway.
    const AuthorizationStatus status = authorizationStatus();
    if (!m_lastReportedStatus || *m_lastReportedStatus == status)
        return;
    if (m_updating && !isAuthorized(status))
        stopUpdatingLocation();
    reportStatus();
}

void DeviceLocationManager::requestWhenInUseAuthorization(const QString& usageDescription)
{
    if (authorizationStatus() != AuthorizationStatus::NotDetermined)
        return;
    QPointer<DeviceLocationManager> weakSelf(this);
    DeviceAuthorization::request(ProtectedResource::Location, usageDescription, [weakSelf](bool) {
        if (weakSelf)
            weakSelf->reportStatusIfChanged();
    });
}

QGeoPositionInfoSource* DeviceLocationManager::makeSource()
{
    const LocationConfiguration& configuration = LocationConfiguration::shared();
    switch (configuration.kind()) {
    case LocationConfiguration::Kind::NmeaReplay: {
        auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
        auto* file = new QFile(configuration.nmeaFile(), source);
        if (!file->open(QIODevice::ReadOnly)) {
            delete source;
            return nullptr;
        }
        source->setDevice(file);
        return source;
    }
    case LocationConfiguration::Kind::GeoClue:
        return QGeoPositionInfoSource::createSource(QStringLiteral("geoclue2"), this);
    case LocationConfiguration::Kind::Fixed:
    case LocationConfiguration::Kind::None:
        break;
    }
    return nullptr;
}

void DeviceLocationManager::startUpdatingLocation()
{
    if (m_updating)
        return;
    if (!isAuthorized(authorizationStatus())) {
        QTimer::singleShot(0, this,
            [this] { reportError(LocationError::Code::Denied, QStringLiteral("Location is not authorised")); });
        return;
    }
    m_updating = true;
    const LocationConfiguration& configuration = LocationConfiguration::shared();
    if (configuration.kind() == LocationConfiguration::Kind::Fixed) {
        const QGeoCoordinate fixed = configuration.fixedPosition();
        QTimer::singleShot(0, this, [this, fixed] {
            if (m_updating)
                reportLocation(QGeoPositionInfo(fixed, QDateTime::currentDateTimeUtc()));
        });
        return;
    }
    m_source = makeSource();
    if (!m_source) {
        m_updating = false;
        QTimer::singleShot(
            0, this, [this] { reportError(LocationError::Code::NoSource, QStringLiteral("No position source")); });
        return;
    }
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &DeviceLocationManager::reportLocation);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::NoError)
            return;
        reportError(error == QGeoPositionInfoSource::UpdateTimeoutError ? LocationError::Code::TimedOut
                                                                        : LocationError::Code::SourceFailed,
            QStringLiteral("The position source failed (%1)").arg(int(error)));
    });
    m_source->startUpdates();
}

void DeviceLocationManager::stopUpdatingLocation()
{
    m_updating = false;
    if (m_source) {
        m_source->stopUpdates();
        m_source->disconnect(this);
        m_source->deleteLater();
        m_source = nullptr;
    }
}

void DeviceLocationManager::reportLocation(const QGeoPositionInfo& info)
{
    if (!m_updating || !info.isValid())
        return;
    if (m_delegate)
        m_delegate->locationManagerDidUpdateLocations(*this, { info });
}

void DeviceLocationManager::reportError(LocationError::Code code, const QString& description)
{
    qCInfo(lcDeviceLocation).noquote() << description;
    if (m_delegate)
        m_delegate->locationManagerDidFailWithError(*this, LocationError { code, description });
}

} // namespace sv
