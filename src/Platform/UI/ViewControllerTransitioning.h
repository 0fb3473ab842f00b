#pragma once

#include <QRect>

class QWidget;

namespace sv {

class ViewController;

// What a custom presentation or dismissal animation works with: the view in which it happens
// (covering the window), the two controllers and their views, the frame the presented view ends
// in, and the call that ends the transition.
class ViewControllerContextTransitioning {
public:
    virtual ~ViewControllerContextTransitioning() = default;
    [[nodiscard]] virtual QWidget* containerView() const = 0;
    [[nodiscard]] virtual ViewController* fromViewController() const = 0;
    [[nodiscard]] virtual ViewController* toViewController() const = 0;
    // The view leaving (dismissing: the presented view) and arriving (presenting: the presented
    // view); null for the presenter, which stays where it is.
    [[nodiscard]] virtual QWidget* fromView() const = 0;
    [[nodiscard]] virtual QWidget* toView() const = 0;
    // In the container's coordinates.
    [[nodiscard]] virtual QRect finalFrameForViewController(const ViewController* controller) const = 0;
    // Ends the transition, once. Not finished: a presentation leaves nothing on screen, a
    // dismissal leaves the presented controller as it was.
    virtual void completeTransition(bool finished) = 0;
};

// A custom animation of a presentation or a dismissal.
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    [[nodiscard]] virtual double transitionDuration(const ViewControllerContextTransitioning* context) const = 0;
    virtual void animateTransition(ViewControllerContextTransitioning& context) = 0;
};

// Gives the animations of a presented controller's arrival and departure. Without an
// animation (null) the presentation animates as its style does.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual ViewControllerAnimatedTransitioning* animationControllerForPresentedController(
        ViewController* presented, ViewController* presenting, ViewController* source)
    {
        Q_UNUSED(presented);
        Q_UNUSED(presenting);
        Q_UNUSED(source);
        return nullptr;
    }
    virtual ViewControllerAnimatedTransitioning* animationControllerForDismissedController(ViewController* dismissed)
    {
        Q_UNUSED(dismissed);
        return nullptr;
    }
};

} // namespace sv
