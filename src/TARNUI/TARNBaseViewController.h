#pragma once

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ViewController.h>

#include <QPointer>

#include <vector>

namespace sv {
class BarButtonItem;
}

// Base of the screens presented over the map: a popover height of 600, keyboard hooks while
// on screen, a `visible` flag, and the two actions that dismiss the screen. It makes no
// "Close" button of its own; each screen adds one where it is the root of its stack.
class TARNBaseViewController : public sv::ViewController {
    Q_OBJECT
public:
    static constexpr int kPreferredContentHeight = 600;

    explicit TARNBaseViewController(QObject* parent = nullptr);
    ~TARNBaseViewController() override;

    // True from viewWillAppear to viewDidDisappear.
    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] sv::BarButtonItem* closeBarButtonItem() const { return m_closeBarButtonItem; }
    void setCloseBarButtonItem(sv::BarButtonItem* item) { m_closeBarButtonItem = item; }

    // Dismisses the screen, animated.
    void close();
    void closePress(QObject* sender = nullptr);

    // Hooks for screens that care about the keyboard; empty here.
    virtual void keyboardWillBeShown(const sv::Notification& notification) { Q_UNUSED(notification); }
    virtual void keyboardWasShown(const sv::Notification& notification) { Q_UNUSED(notification); }
    virtual void keyboardWillBeHidden(const sv::Notification& notification) { Q_UNUSED(notification); }
    virtual void keyboardWasHidden(const sv::Notification& notification) { Q_UNUSED(notification); }
    virtual void viewAnimatedIn(bool animated) { Q_UNUSED(animated); }
    virtual void viewAnimatedOut(bool animated) { Q_UNUSED(animated); }

protected:
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Observations that end when the screen disappears, like the keyboard hooks.
    void observeWhileVisible(const QString& name, std::function<void(const sv::Notification&)> handler);

private:
    bool m_visible = false;
    QPointer<sv::BarButtonItem> m_closeBarButtonItem;
    std::vector<sv::NotificationObserver> m_observers;
};

// Base of screens whose view is a plain white view made in code.
class TARNBaseCustomViewController : public TARNBaseViewController {
    Q_OBJECT
public:
    using TARNBaseViewController::TARNBaseViewController;

protected:
    void loadView() override;
};
