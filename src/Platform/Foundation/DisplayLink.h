#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace sv {

// The display link: a 60 Hz clock on the main thread. Each tick is aimed at t0 + k·16.667 ms
// with a precise single-shot timer, so small delays never accumulate into a slower rate,
// and a late tick skips the deadlines it missed instead of firing a burst to catch up.
// Without vsync (Xvfb, llvmpipe) nothing else paces the frames.
class DisplayLink : public QObject {
    Q_OBJECT

public:
    static constexpr double kFrameInterval = 1.0 / 60.0;

    explicit DisplayLink(QObject* parent = nullptr);

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // Media time of the tick being delivered, or of the last one.
    [[nodiscard]] double timestamp() const { return m_timestamp; }
    [[nodiscard]] quint64 tickCount() const { return m_tickCount; }

signals:
    void tick(double timestamp);

private:
    void fire();
    void scheduleNext();

    QTimer m_timer;
    bool m_running = false;
    double m_startTime = 0;
    qint64 m_frameIndex = 0;
    double m_timestamp = 0;
    quint64 m_tickCount = 0;
};

} // namespace sv
