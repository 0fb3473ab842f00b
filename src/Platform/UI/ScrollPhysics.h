#pragma once

namespace sv {

// The motion of a scroll view's content along one axis once the finger has let go: coasting
// to a stop, springing back from beyond an edge, settling on a page, or easing to a target.
// Positions follow closed forms of the elapsed time, so where the content comes to rest does
// not depend on how often it is stepped.
class ScrollAxisMotion {
public:
    // Per millisecond, as on the phone platform.
    static constexpr double kNormalDecelerationRate = 0.998;
    static constexpr double kFastDecelerationRate = 0.99;
    // Below this speed (points per second) coasting stops.
    static constexpr double kRestingSpeed = 10.0;
    // Stiffness of the spring that pulls content back inside its edges or onto a page.
    static constexpr double kSpringFrequency = 14.0;

    enum class Kind { None, Decelerate, Spring, Ease };

    // Coasts from `position` at `velocity` between `minimum` and `maximum`; past an edge it
    // springs back when `bounces`, otherwise it stops at the edge.
    void decelerate(double position, double velocity, double rate, double minimum, double maximum, bool bounces);
    // Springs to `target`, starting at `velocity`; critically damped, so it overshoots only
    // when thrown past.
    void springTo(double position, double velocity, double target);
    // Eases out to `target` over `duration` seconds.
    void easeTo(double position, double target, double duration);
    void stop();

    // Advances by `dt` seconds; false once at rest.
    bool step(double dt);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isMoving() const { return m_kind != Kind::None; }
    [[nodiscard]] double position() const { return m_position; }
    [[nodiscard]] double velocity() const { return m_velocity; }
    // Where coasting from `position` at `velocity` would stop, edges aside.
    [[nodiscard]] static double projectedRest(double position, double velocity, double rate);

private:
    void startSpring(double position, double velocity, double target);

    Kind m_kind = Kind::None;
    double m_position = 0;
    double m_velocity = 0;
    double m_elapsed = 0;
    // Start of the current segment.
    double m_startPosition = 0;
    double m_startVelocity = 0;
    double m_target = 0;
    double m_duration = 0;
    double m_rate = kNormalDecelerationRate;
    double m_minimum = 0;
    double m_maximum = 0;
    bool m_bounces = true;
};

} // namespace sv
