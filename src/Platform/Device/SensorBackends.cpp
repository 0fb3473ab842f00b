#include <Platform/Device/SensorBackends.h>

#include <QAccelerometer>

#include <algorithm>

namespace sv {

QList<QByteArray> realSensorIdentifiers(const QByteArray& type)
{
    const bool realAccelerometer = std::ranges::any_of(QSensor::sensorsForType(QAccelerometer::sensorType),
        [](const QByteArray& identifier) { return !identifier.startsWith("dummy"); });
    QList<QByteArray> found;
    for (const QByteArray& identifier : QSensor::sensorsForType(type)) {
        if (identifier.startsWith("dummy") || (identifier.startsWith("generic") && !realAccelerometer))
            continue;
        found.append(identifier);
    }
    return found;
}

} // namespace sv
