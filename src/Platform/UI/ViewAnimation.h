#pragma once

#include <QVariant>

#include <functional>

class QObject;
class QWidget;

namespace sv {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// The progress of a spring animation from 0 to 1 over its duration, as a damped oscillator
// with the given damping ratio (1 is critical: no overshoot) and initial velocity (in whole
// distances per second). Its stiffness is chosen so that it has settled when the duration ends.
class SpringTiming {
public:
    SpringTiming(double duration, double dampingRatio, double initialVelocity);
    [[nodiscard]] double progress(double elapsed) const;
    // The largest progress past 1 that an underdamped spring starting at rest reaches.
    [[nodiscard]] static double overshootForDampingRatio(double dampingRatio);

private:
    double m_duration;
    double m_zeta;
    double m_omega;
    double m_velocity;
};

// Animations of views' properties, written the way the phone writes them: the block sets the
// final values and they are animated from the values before it.
//   ViewAnimation::animate(0.3, [&] { sv::setAlpha(button, 0); button->move(10, 10); });
// Inside a block, every geometry change of a visible widget (moves, resizes, layouts run with
// activate()) and every setAlpha() is animated; so is any property a caller records with
// animateProperty(). Outside a block the same calls take effect at once. The widget shows the
// moving value while the animation runs (there is no separate model value). A new animation of
// the same property takes over from where the old one was; an animation left with nothing to
// move calls its completion with finished = false. Completions run on the main thread after the
// last frame (or, with nothing to animate, on the next turn of the event loop).
class ViewAnimation {
public:
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, Block animations, Completion completion = {});
    static void animate(
        double duration, double delay, AnimationCurve curve, Block animations, Completion completion = {});
    static void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
        Block animations, Completion completion = {});
    // Runs the block with animations off, also inside an animation block.
    static void performWithoutAnimation(const Block& block);

    [[nodiscard]] static bool isInsideAnimationBlock();
    // False inside performWithoutAnimation: views that animate changes of their own (tables,
    // collections) make them at once.
    [[nodiscard]] static bool areAnimationsEnabled();
    // Whether any property of `target` is animating.
    [[nodiscard]] static bool isAnimating(const QObject* target);
    // Stops the animations of `target` where they are; their completions get finished = false.
    static void removeAllAnimations(QObject* target);

    // For a property of one's own (double, QPointF, QSizeF, QRectF, QColor, QTransform values):
    // inside an animation block records the change from `from` to `to` and returns true, and
    // `apply` is then called with each frame's value (the caller must not apply `to` itself);
    // outside a block returns false and does nothing.
    static bool animateProperty(QObject* target, const QByteArray& key, const QVariant& from, const QVariant& to,
        std::function<void(const QVariant&)> apply);

    // The value `fraction` of the way from `from` to `to` (fractions past 1 extrapolate, which
    // springs use to overshoot; colours are kept within their range).
    [[nodiscard]] static QVariant interpolate(const QVariant& from, const QVariant& to, double fraction);
};

// The opacity of a view, 0 to 1, as the phone's alpha: animatable, and a view with an alpha
// below 0.01 takes no clicks. Views without one set are fully opaque.
[[nodiscard]] double alpha(const QWidget* view);
void setAlpha(QWidget* view, double alpha);

} // namespace sv
