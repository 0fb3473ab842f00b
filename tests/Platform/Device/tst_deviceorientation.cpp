// The device's orientation as Qt Sensors' orientation sensor reports it, fed through a sensor
// backend of the test's own (this machine has no orientation sensor).

#include "TestOrientationSensor.h"

#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QCoreApplication>
#include <QTest>

using sv::DeviceOrientation;
using sv::DeviceOrientationMonitor;

class TestDeviceOrientation : public QObject {
    Q_OBJECT

    TestOrientationSensor* m_sensor = nullptr;
    sv::NotificationObserver m_observer;
    QList<DeviceOrientation> m_posted;

private slots:
    void initTestCase()
    {
        m_sensor = &TestOrientationSensor::install();
        m_observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            DeviceOrientationMonitor::kOrientationDidChangeNotification, &DeviceOrientationMonitor::shared(), nullptr,
            [this](const sv::Notification&) { m_posted.append(DeviceOrientationMonitor::shared().orientation()); });
    }

    void init() { m_posted.clear(); }

    // Until a screen asks for them, the sensor does not run and nothing is reported.
    void nothingIsReportedBeforeNotificationsBegin()
    {
        m_sensor->turnTo(QOrientationReading::RightUp);
        QCOMPARE(m_sensor->runningSensors(), 0);
        QCOMPARE(DeviceOrientationMonitor::shared().orientation(), DeviceOrientation::Unknown);
        QVERIFY(m_posted.isEmpty());
    }

    // Beginning starts the sensor, which reads the way the device is already held.
    void beginningReadsTheOrientationAtOnce()
    {
        DeviceOrientationMonitor::shared().beginGeneratingDeviceOrientationNotifications();
        QCOMPARE(m_sensor->runningSensors(), 1);
        QCOMPARE(DeviceOrientationMonitor::shared().orientation(), DeviceOrientation::LandscapeLeft);
        QCOMPARE(m_posted, QList<DeviceOrientation> { DeviceOrientation::LandscapeLeft });
    }

    void readingsAreTheDevicesOrientations_data()
    {
        QTest::addColumn<QOrientationReading::Orientation>("reading");
        QTest::addColumn<DeviceOrientation>("orientation");
        QTest::newRow("top up") << QOrientationReading::TopUp << DeviceOrientation::Portrait;
        QTest::newRow("left edge up") << QOrientationReading::LeftUp << DeviceOrientation::LandscapeRight;
        QTest::newRow("top down") << QOrientationReading::TopDown << DeviceOrientation::PortraitUpsideDown;
        QTest::newRow("right edge up") << QOrientationReading::RightUp << DeviceOrientation::LandscapeLeft;
        QTest::newRow("face up") << QOrientationReading::FaceUp << DeviceOrientation::FaceUp;
        QTest::newRow("face down") << QOrientationReading::FaceDown << DeviceOrientation::FaceDown;
        QTest::newRow("undefined") << QOrientationReading::Undefined << DeviceOrientation::Unknown;
    }

    void readingsAreTheDevicesOrientations()
    {
        QFETCH(QOrientationReading::Orientation, reading);
        QFETCH(DeviceOrientation, orientation);
        m_sensor->turnTo(reading);
        QCOMPARE(DeviceOrientationMonitor::shared().orientation(), orientation);
        QCOMPARE(m_posted, QList<DeviceOrientation> { orientation });
    }

    // A reading that says what the last one said is no change.
    void theSameOrientationAgainIsNotPosted()
    {
        m_sensor->turnTo(QOrientationReading::TopUp);
        m_sensor->turnTo(QOrientationReading::TopUp);
        QCOMPARE(m_posted, QList<DeviceOrientation> { DeviceOrientation::Portrait });
    }

    // Notifications are counted: the sensor stops with the last screen that wanted them.
    void theSensorStopsWhenTheLastOneEnds()
    {
        DeviceOrientationMonitor& monitor = DeviceOrientationMonitor::shared();
        monitor.beginGeneratingDeviceOrientationNotifications();
        monitor.endGeneratingDeviceOrientationNotifications();
        QCOMPARE(m_sensor->runningSensors(), 1);
        m_sensor->turnTo(QOrientationReading::FaceUp);
        QCOMPARE(monitor.orientation(), DeviceOrientation::FaceUp);
        monitor.endGeneratingDeviceOrientationNotifications();
        QVERIFY(!monitor.isGeneratingDeviceOrientationNotifications());
        QCOMPARE(m_sensor->runningSensors(), 0);
        m_sensor->turnTo(QOrientationReading::LeftUp);
        QCOMPARE(monitor.orientation(), DeviceOrientation::FaceUp);
        QCOMPARE(m_posted, QList<DeviceOrientation> { DeviceOrientation::FaceUp });
    }
};

QTEST_GUILESS_MAIN(TestDeviceOrientation)
#include "tst_deviceorientation.moc"
