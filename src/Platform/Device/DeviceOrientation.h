#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QOrientationSensor;

namespace sv {

// The way the device is held, in the phone platform's numbering. "Portrait" is the screen's
// own upright, whatever its shape: a convertible held as it sits on a desk reads portrait.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3, // turned a quarter turn anticlockwise: the right edge up
    LandscapeRight = 4, // turned a quarter turn clockwise: the left edge up
    FaceUp = 5,
    FaceDown = 6,
};

// The device's orientation from Qt Sensors' orientation sensor, for screens that turn their
// controls while the window itself stays put. Sensors run only while someone has begun
// generating orientation notifications; each change of orientation is posted as
// kOrientationDidChangeNotification with this object as sender. Machines without an
// orientation sensor (most desktops) report Unknown for ever and post nothing.
class DeviceOrientationMonitor : public QObject {
    Q_OBJECT
public:
    static const QString kOrientationDidChangeNotification;

    static DeviceOrientationMonitor& shared();

    [[nodiscard]] DeviceOrientation orientation() const { return m_orientation; }
    // Counted: the sensors stop when every beginning has been ended.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    [[nodiscard]] bool isGeneratingDeviceOrientationNotifications() const { return m_generating > 0; }

private:
    DeviceOrientationMonitor();
    void readingChanged(QOrientationSensor* sensor);

    QList<QOrientationSensor*> m_sensors;
    DeviceOrientation m_orientation = DeviceOrientation::Unknown;
    int m_generating = 0;
};

} // namespace sv
