#include <TARNUI/TARNNavigationController.h>

TARNNavigationController::TARNNavigationController(
    sv::ViewController* rootViewController, BarFactory barFactory, QObject* parent)
    : sv::NavigationController(rootViewController, std::move(barFactory), parent)
{
    setDelegate(this);
}

void TARNNavigationController::popToRootViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (viewControllers().size() >= 2) {
        m_popToRootCompletionBlock = std::move(completion);
        sv::NavigationController::popToRootViewControllerAnimated(animated);
        return;
    }
    if (completion)
        completion();
}

void TARNNavigationController::navigationControllerDidShowViewController(
    sv::NavigationController& navigationController, sv::ViewController& controller, bool animated)
{
    Q_UNUSED(animated);
    if (!m_popToRootCompletionBlock)
        return;
    const auto stack = navigationController.viewControllers();
    if (stack.isEmpty() || stack.first() != &controller)
        return;
    // The block may start another pop; take it out before it runs.
    auto block = std::exchange(m_popToRootCompletionBlock, {});
    block();
}

sv::StatusBarStyle TARNNavigationController::preferredStatusBarStyle() const
{
    sv::ViewController* top = topViewController();
    return top ? top->preferredStatusBarStyle() : sv::StatusBarStyle::Default;
}

bool TARNNavigationController::shouldAutorotate() const
{
    sv::ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : true;
}

bool TARNNavigationController::shouldAutorotateToInterfaceOrientation(sv::InterfaceOrientation orientation) const
{
    sv::ViewController* top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation) : true;
}

unsigned TARNNavigationController::supportedInterfaceOrientations() const
{
    sv::ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : sv::kInterfaceOrientationMaskAll;
}

TARNRootNavigationController::TARNRootNavigationController(sv::ViewController* rootViewController, QObject* parent)
    : TARNNavigationController(rootViewController, {}, parent)
{
}

void TARNRootNavigationController::loadView()
{
    TARNNavigationController::loadView();
    navigationBar()->setTranslucent(true);
}
