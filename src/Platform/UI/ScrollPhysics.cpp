#include <Platform/UI/ScrollPhysics.h>

#include <algorithm>
#include <cmath>

namespace sv {

void ScrollAxisMotion::decelerate(
    double position, double velocity, double rate, double minimum, double maximum, bool bounces)
{
    m_position = position;
    m_velocity = velocity;
    m_rate = std::clamp(rate, 0.5, 0.9999);
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_bounces = bounces;
    if (position < m_minimum || position > m_maximum) {
        if (bounces)
            startSpring(position, velocity, position < m_minimum ? m_minimum : m_maximum);
        else {
            m_position = std::clamp(position, m_minimum, m_maximum);
            stop();
        }
        return;
    }
    if (std::abs(velocity) < kRestingSpeed) {
        stop();
        return;
    }
    m_kind = Kind::Decelerate;
    m_elapsed = 0;
    m_startPosition = position;
    m_startVelocity = velocity;
}

void ScrollAxisMotion::springTo(double position, double velocity, double target)
{
    m_minimum = m_maximum = target;
    startSpring(position, velocity, target);
}

void ScrollAxisMotion::startSpring(double position, double velocity, double target)
{
    m_kind = Kind::Spring;
    m_elapsed = 0;
    m_position = position;
    m_velocity = velocity;
    m_startPosition = position;
    m_startVelocity = velocity;
    m_target = target;
    if (std::abs(position - target) < 0.5 && std::abs(velocity) < kRestingSpeed) {
        m_position = target;
        stop();
    }
}

void ScrollAxisMotion::easeTo(double position, double target, double duration)
{
    m_position = position;
    m_startPosition = position;
    m_target = target;
    m_duration = std::max(duration, 1e-3);
    m_elapsed = 0;
    m_velocity = 0;
    m_kind = position == target ? Kind::None : Kind::Ease;
    if (m_kind == Kind::None)
        m_position = target;
}

void ScrollAxisMotion::stop()
{
    m_kind = Kind::None;
    m_velocity = 0;
}

double ScrollAxisMotion::projectedRest(double position, double velocity, double rate)
{
    const double k = 1000.0 * std::log(std::clamp(rate, 0.5, 0.9999));
    return position - velocity / k;
}

bool ScrollAxisMotion::step(double dt)
{
    if (m_kind == Kind::None)
        return false;
    m_elapsed += std::max(0.0, dt);
    const double t = m_elapsed;
    switch (m_kind) {
    case Kind::Decelerate: {
        const double k = 1000.0 * std::log(m_rate);
        const double decay = std::exp(k * t);
        m_position = m_startPosition + m_startVelocity * (decay - 1.0) / k;
        m_velocity = m_startVelocity * decay;
        if (m_position < m_minimum || m_position > m_maximum) {
            const double edge = m_position < m_minimum ? m_minimum : m_maximum;
            if (m_bounces) {
                startSpring(m_position, m_velocity, edge);
            } else {
                m_position = edge;
                stop();
            }
        } else if (std::abs(m_velocity) < kRestingSpeed) {
            stop();
        }
        break;
    }
    case Kind::Spring: {
        const double w = kSpringFrequency;
        const double a = m_startPosition - m_target;
        const double b = m_startVelocity + w * a;
        const double decay = std::exp(-w * t);
        m_position = m_target + (a + b * t) * decay;
        m_velocity = (b - w * (a + b * t)) * decay;
        if (std::abs(m_position - m_target) < 0.5 && std::abs(m_velocity) < kRestingSpeed) {
            m_position = m_target;
            stop();
        }
        break;
    }
    case Kind::Ease: {
        const double u = std::min(1.0, t / m_duration);
        const double eased = 1.0 - std::pow(1.0 - u, 3.0);
        m_position = m_startPosition + (m_target - m_startPosition) * eased;
        m_velocity = 3.0 * std::pow(1.0 - u, 2.0) * (m_target - m_startPosition) / m_duration;
        if (u >= 1.0) {
            m_position = m_target;
            stop();
        }
        break;
    }
    case Kind::None:
        break;
    }
    return m_kind != Kind::None;
}

} // namespace sv
