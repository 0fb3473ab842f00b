#pragma once

#include <QObject>

class QCompass;
class QRotationSensor;

namespace sv {

// Where the back of the device points: the heading (degrees clockwise from north) and the
// pitch (degrees above the horizon) of a camera held upright, from Qt Sensors' rotation sensor
// and compass. Desktops have neither; isAvailable() then says no and the screen takes the
// attitude from the user's dragging instead. Readings flow only between start() and stop().
class DeviceAttitude : public QObject {
    Q_OBJECT
public:
    explicit DeviceAttitude(QObject* parent = nullptr);
    ~DeviceAttitude() override;

    // Whether the device reports its attitude: a sensor that has given a reading. A desktop may
    // list a rotation sensor that never reads; it counts as none.
    [[nodiscard]] bool isAvailable() const { return m_hasReading; }
    void start();
    void stop();

    // The camera's pitch from the rotation sensor's tilt about the device's x axis: an upright
    // device (x = 90°) looks at the horizon.
    [[nodiscard]] static double cameraPitchForRotationX(double x) { return x - 90; }

signals:
    void attitudeChanged(double heading, double pitch);

private:
    void readingChanged();

    QRotationSensor* m_rotation = nullptr;
    QCompass* m_compass = nullptr;
    bool m_hasReading = false;
};

} // namespace sv
