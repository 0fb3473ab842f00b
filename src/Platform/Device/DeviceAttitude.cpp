#include <Platform/Device/DeviceAttitude.h>

#include <Platform/Device/SensorBackends.h>

#include <QCompass>
#include <QRotationSensor>

#include <cmath>

namespace sv {

namespace {

// Where the device looks is known only to a real sensor: the first one there is.
QByteArray realSensorIdentifier(const QByteArray& type)
{
    const QList<QByteArray> identifiers = realSensorIdentifiers(type);
    return identifiers.isEmpty() ? QByteArray() : identifiers.first();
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
