#pragma once

#include <Platform/UI/NavigationController.h>

#include <functional>

// The navigation controller of every screen presented over the map. It is its own delegate,
// so that it can tell when its root is back on screen, and it takes the status-bar style and
// the rotation rules from its top screen.
class TARNNavigationController : public sv::NavigationController, protected sv::NavigationControllerDelegate {
    Q_OBJECT
public:
    explicit TARNNavigationController(
        sv::ViewController* rootViewController, BarFactory barFactory = {}, QObject* parent = nullptr);

    // Pops to the root and runs `completion` once the root has been shown: at once when
    // fewer than two screens are on the stack. A second call before then replaces the block.
    void popToRootViewControllerAnimated(bool animated, std::function<void()> completion);
    using sv::NavigationController::popToRootViewControllerAnimated;

    [[nodiscard]] const std::function<void()>& popToRootCompletionBlock() const { return m_popToRootCompletionBlock; }
    void setPopToRootCompletionBlock(std::function<void()> block) { m_popToRootCompletionBlock = std::move(block); }

    sv::StatusBarStyle preferredStatusBarStyle() const override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(sv::InterfaceOrientation orientation) const override;
    unsigned supportedInterfaceOrientations() const override;

protected:
    void navigationControllerDidShowViewController(
        sv::NavigationController& navigationController, sv::ViewController& controller, bool animated) override;

private:
    std::function<void()> m_popToRootCompletionBlock;
};

// The window's root: holds the map screen. Bar looks set for "TARNRootNavigationController"
// apply only inside it; its bar floats over the map.
class TARNRootNavigationController : public TARNNavigationController {
    Q_OBJECT
public:
    explicit TARNRootNavigationController(sv::ViewController* rootViewController, QObject* parent = nullptr);

protected:
    void loadView() override;
};
