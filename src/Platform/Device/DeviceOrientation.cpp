#include <Platform/Device/DeviceOrientation.h>

#include <Platform/Device/SensorBackends.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QOrientationSensor>

namespace sv {

const QString DeviceOrientationMonitor::kOrientationDidChangeNotification
    = QStringLiteral("UIDeviceOrientationDidChangeNotification");

namespace {

DeviceOrientation orientationOfReading(QOrientationReading::Orientation reading)
{
    switch (reading) {
    case QOrientationReading::TopUp:
        return DeviceOrientation::Portrait;
    case QOrientationReading::TopDown:
        return DeviceOrientation::PortraitUpsideDown;
    case QOrientationReading::RightUp:
        return DeviceOrientation::LandscapeLeft;
    case QOrientationReading::LeftUp:
        return DeviceOrientation::LandscapeRight;
    case QOrientationReading::FaceUp:
        return DeviceOrientation::FaceUp;
    case QOrientationReading::FaceDown:
        return DeviceOrientation::FaceDown;
    case QOrientationReading::Undefined:
        break;
    }
    return DeviceOrientation::Unknown;
}

} // namespace

DeviceOrientationMonitor& DeviceOrientationMonitor::shared()
{
    // Never destroyed: its sensors' backends belong to plugins that are gone once the
    // application has ended.
    static DeviceOrientationMonitor* monitor = new DeviceOrientationMonitor;
    return *monitor;
}

DeviceOrientationMonitor::DeviceOrientationMonitor()
{
    // Every backend that could know is listened to: one that lists itself may never read (a
    // sensor daemon that is not running).
    for (const QByteArray& identifier : realSensorIdentifiers(QOrientationSensor::sensorType)) {
        auto* sensor = new QOrientationSensor(this);
        sensor->setIdentifier(identifier);
        connect(sensor, &QSensor::readingChanged, this, [this, sensor] { readingChanged(sensor); });
        m_sensors.append(sensor);
    }
}

void DeviceOrientationMonitor::beginGeneratingDeviceOrientationNotifications()
{
    if (m_generating++ > 0)
        return;
    for (QOrientationSensor* sensor : std::as_const(m_sensors)) {
        sensor->start();
        // A sensor that already holds a reading tells it at once.
        if (sensor->isActive() && sensor->reading())
            readingChanged(sensor);
    }
}

void DeviceOrientationMonitor::endGeneratingDeviceOrientationNotifications()
{
    if (m_generating == 0 || --m_generating > 0)
        return;
    for (QOrientationSensor* sensor : std::as_const(m_sensors))
        sensor->stop();
}

void DeviceOrientationMonitor::readingChanged(QOrientationSensor* sensor)
{
    const QOrientationReading* reading = sensor->reading();
    if (!reading || m_generating == 0)
        return;
    const DeviceOrientation orientation = orientationOfReading(reading->orientation());
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    NotificationCenter::defaultCenter().postNotificationName(kOrientationDidChangeNotification, this);
}

} // namespace sv
