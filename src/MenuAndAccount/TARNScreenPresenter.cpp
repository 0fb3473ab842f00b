#include <MenuAndAccount/TARNScreenPresenter.h>

#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>

namespace TARNScreenPresenter {

namespace {
// What `controller` or a screen inside it presents, if anything.
sv::ViewController* presentedWithin(sv::ViewController* controller)
{
    if (controller->presentedViewController())
        return controller->presentedViewController();
    for (sv::ViewController* child : controller->childViewControllers()) {
        if (sv::ViewController* presented = presentedWithin(child))
            return presented;
    }
    return nullptr;
}
} // namespace

sv::ViewController* topViewController()
{
    sv::Window* window = sv::Window::keyWindow();
    sv::ViewController* top = window ? window->rootViewController() : nullptr;
    while (top) {
        sv::ViewController* presented = presentedWithin(top);
        if (!presented)
            break;
        top = presented;
    }
    return top;
}

void presentOnTop(sv::ViewController* controller)
{
    if (!controller)
        return;
    sv::ViewController* top = topViewController();
    if (!top) {
        delete controller;
        return;
    }
    top->presentViewController(controller, true);
}

} // namespace TARNScreenPresenter
