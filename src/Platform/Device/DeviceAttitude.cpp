#include <Platform/Device/DeviceAttitude.h>

#include <QAccelerometer>
#include <QCompass>
#include <QRotationSensor>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

// Qt Sensors ships a dummy backend that reads made-up values, and a generic rotation sensor
// derived from whatever accelerometer there is: neither says where a desktop looks.
QByteArray realSensorIdentifier(const QByteArray& type)
{
    const bool realAccelerometer = std::ranges::any_of(QSensor::sensorsForType(QAccelerometer::sensorType),
        [](const QByteArray& identifier) { return !identifier.startsWith("dummy"); });
    for (const QByteArray& identifier : QSensor::sensorsForType(type)) {
        if (identifier.startsWith("dummy"))
            continue;
        if (identifier.startsWith("generic") && !realAccelerometer)
            continue;
        return identifier;
    }
    return {};
}

} // namespace

DeviceAttitude::DeviceAttitude(QObject* parent)
    : QObject(parent)
{
    const QByteArray rotation = realSensorIdentifier(QRotationSensor::sensorType);
    if (rotation.isEmpty())
        return;
    m_rotation = new QRotationSensor(this);
    m_rotation->setIdentifier(rotation);
    connect(m_rotation, &QSensor::readingChanged, this, &DeviceAttitude::readingChanged);
    const QByteArray compass = realSensorIdentifier(QCompass::sensorType);
    if (!compass.isEmpty()) {
        m_compass = new QCompass(this);
        m_compass->setIdentifier(compass);
        connect(m_compass, &QSensor::readingChanged, this, &DeviceAttitude::readingChanged);
    }
}

// The sensors are children: their connections end with this object.
DeviceAttitude::~DeviceAttitude()
{
    stop();
}

void DeviceAttitude::start()
{
    if (m_rotation)
        m_rotation->start();
    if (m_compass)
        m_compass->start();
}

void DeviceAttitude::stop()
{
    if (m_rotation)
        m_rotation->stop();
    if (m_compass)
        m_compass->stop();
}

void DeviceAttitude::readingChanged()
{
    const QRotationReading* rotation = m_rotation ? m_rotation->reading() : nullptr;
    if (!rotation)
        return;
    m_hasReading = true;
    double heading = -rotation->z();
    if (m_compass && m_compass->reading())
        heading = m_compass->reading()->azimuth();
    heading = std::fmod(heading + 360.0, 360.0);
    emit attitudeChanged(heading, cameraPitchForRotationX(rotation->x()));
}

} // namespace sv
