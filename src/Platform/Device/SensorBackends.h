#pragma once

#include <QByteArray>
#include <QList>

namespace sv {

// The Qt Sensors backends of a sensor type that can know something about the device. Qt
// Sensors ships a dummy backend that makes readings up, and generic ones derived from
// whatever accelerometer there is: those count only where a real accelerometer is there to
// derive from.
[[nodiscard]] QList<QByteArray> realSensorIdentifiers(const QByteArray& type);

} // namespace sv
