#pragma once

#include <Platform/Foundation/DisplayLink.h>

#include <QObject>

#include <vector>

namespace sv {

// Something that moves on screen frame by frame: a property animation, a spring, the dynamics
// engine. `advanceToTime` moves it to the given time (seconds on the driver's clock) and says
// whether it still needs frames.
class AnimationClient {
public:
    virtual ~AnimationClient();
    virtual bool advanceToTime(double time) = 0;
};

// The one clock that moves views. Clients ask it for frames while they move; it runs the display
// link only while at least one client does, so that nothing ticks while the screen is at rest.
// Tests take the clock in hand (setManualClock) and move time themselves with advance().
class AnimationDriver : public QObject {
    Q_OBJECT
public:
    static AnimationDriver& shared();

    // Seconds on the driver's clock: media time, or the test's time with a manual clock.
    [[nodiscard]] double now() const;

    // Asks for frames for `client` until it says it needs no more. Idempotent.
    void wake(AnimationClient* client);
    // Stops sending frames to `client` (called by clients that go away).
    void remove(AnimationClient* client);
    [[nodiscard]] bool isActive(const AnimationClient* client) const;
    [[nodiscard]] bool isRunning() const { return !m_clients.empty(); }
    [[nodiscard]] int activeClientCount() const { return int(m_clients.size()); }

    // With a manual clock time stands still until advance() moves it, frame by frame.
    void setManualClock(bool manual, double startTime = 1000.0);
    [[nodiscard]] bool hasManualClock() const { return m_manual; }
    // Moves the manual clock by `seconds` in frames of the display link's interval (the last
    // frame may be shorter), running the clients at each.
    void advance(double seconds);

    [[nodiscard]] DisplayLink& displayLink() { return m_displayLink; }

private:
    AnimationDriver();
    void runFrame(double time);
    void updateDisplayLink();

    DisplayLink m_displayLink;
    std::vector<AnimationClient*> m_clients;
    bool m_manual = false;
    double m_manualTime = 0;
    bool m_inFrame = false;
};

} // namespace sv
