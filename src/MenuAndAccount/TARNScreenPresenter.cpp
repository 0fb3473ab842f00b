#include "TARNScreenPresenter.h"

#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>

namespace TARNScreenPresenter {

sv::ViewController* topViewController()
{
    sv::Window* window = sv::Window::keyWindow();
    sv::ViewController* top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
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
