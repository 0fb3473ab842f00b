#pragma once

// An orientation sensor for machines that have none: a Qt Sensors backend, registered as a
// sensor plugin registers its own, that reads whichever way the test turns the device. Readings
// reach the application through the same QOrientationSensor a convertible's sensor feeds.

#include <QOrientationSensor>
#include <QPointer>
#include <QSensorBackend>
#include <QSensorManager>

#include <vector>

class TestOrientationSensor : public QSensorBackendFactory {
public:
    static constexpr const char* kIdentifier = "skyvane.test.orientation";

    // Registers the backend once; call before anything asks Qt Sensors for orientation sensors.
    static TestOrientationSensor& install()
    {
        static TestOrientationSensor factory;
        if (!QSensorManager::isBackendRegistered(QOrientationSensor::sensorType, kIdentifier))
            QSensorManager::registerBackend(QOrientationSensor::sensorType, kIdentifier, &factory);
        return factory;
    }

    // The device is now held this way: every running sensor reads it.
    void turnTo(QOrientationReading::Orientation orientation)
    {
        m_orientation = orientation;
        std::erase_if(m_backends, [](const QPointer<Backend>& backend) { return !backend; });
        for (const QPointer<Backend>& backend : m_backends)
            backend->read(orientation);
    }

    [[nodiscard]] int runningSensors() const
    {
        int running = 0;
        for (const QPointer<Backend>& backend : m_backends)
            running += backend && backend->running ? 1 : 0;
        return running;
    }

    QSensorBackend* createBackend(QSensor* sensor) override
    {
        auto* backend = new Backend(sensor, this);
        m_backends.emplace_back(backend);
        return backend;
    }

private:
    class Backend : public QSensorBackend {
    public:
        Backend(QSensor* sensor, TestOrientationSensor* factory)
            : QSensorBackend(sensor)
            , m_factory(factory)
        {
            setReading<QOrientationReading>(&m_reading);
            addDataRate(1, 50);
            setDescription(QStringLiteral("orientation turned by a test"));
        }
        void start() override
        {
            running = true;
            // A sensor reads the way it is held as soon as it starts.
            if (m_factory->m_orientation != QOrientationReading::Undefined)
                read(m_factory->m_orientation);
        }
        void stop() override { running = false; }
        void read(QOrientationReading::Orientation orientation)
        {
            if (!running)
                return;
            m_reading.setOrientation(orientation);
            m_reading.setTimestamp(++m_timestamp);
            newReadingAvailable();
        }

        bool running = false;

    private:
        TestOrientationSensor* m_factory;
        QOrientationReading m_reading;
        quint64 m_timestamp = 0;
    };

    QOrientationReading::Orientation m_orientation = QOrientationReading::Undefined;
    std::vector<QPointer<Backend>> m_backends;
};
