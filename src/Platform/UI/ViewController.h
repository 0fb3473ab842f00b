#pragma once

#include <Platform/UI/Traits.h>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

namespace sv {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class PopoverPresentationController;
class PresentationHost;
class ViewControllerTransitioningDelegate;
class Window;

// Alert is the centred card of alert controllers. OverFullScreen covers the window with a see-through
// view: the presenter stays on screen and live under it, and hears no appearance callbacks.
enum class ModalPresentationStyle { FullScreen, FormSheet, Popover, OverCurrentContext, Alert, OverFullScreen };

// A screen: it makes its view on first use (loadView, then viewDidLoad), hears when that view
// appears and disappears, carries a navigation item for the bar above it, may hold child
// controllers, and presents other controllers inside the window.
class ViewController : public QObject {
    Q_OBJECT
public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The view, made on first use.
    [[nodiscard]] QWidget* view();
    void loadViewIfNeeded() { (void)view(); }
    [[nodiscard]] bool isViewLoaded() const { return m_view != nullptr; }
    [[nodiscard]] QWidget* viewIfLoaded() const { return m_view; }

    [[nodiscard]] NavigationItem* navigationItem();
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);

    // The size a popover or sheet would like; containers answer their top screen's.
    [[nodiscard]] virtual QSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(QSize size) { m_preferredContentSize = size; }

    // Containment.
    [[nodiscard]] ViewController* parentViewController() const { return m_parent; }
    [[nodiscard]] QList<ViewController*> childViewControllers() const;
    void addChildViewController(ViewController* child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    // The closest navigation controller above this one.
    [[nodiscard]] NavigationController* navigationController() const;

    // Presentation inside the window.
    [[nodiscard]] ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    // Made for the Popover style; configure it after presenting, as on the phone.
    [[nodiscard]] PopoverPresentationController* popoverPresentationController();
    // Takes ownership of `controller`. Runs `completion` once it is on screen.
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents or, when it presents nothing, itself (or the
    // presented screen it sits in).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    [[nodiscard]] ViewController* presentedViewController() const { return m_presented; }
    [[nodiscard]] ViewController* presentingViewController() const { return m_presenting; }
    // The last of the chain of screens this controller presents (itself when it presents none):
    // where a new screen goes to be seen over everything it shows.
    [[nodiscard]] ViewController* frontmostPresentedViewController()
    {
        ViewController* top = this;
        while (top->m_presented)
            top = top->m_presented;
        return top;
    }
    // True from the start of this controller's dismissal until it has disappeared.
    [[nodiscard]] bool isBeingDismissed() const;
    // What Escape asks of the presented screen in front of everything (a desktop's habit: it
    // closes what is in front). Answers whether the screen saw to it itself; when it did not,
    // its presentation closes it as the user's own gesture would (a click outside a popover).
    virtual bool accessibilityPerformEscape() { return false; }
    // Whether this screen, shown over the full screen, hands the clicks that land where none of
    // its own views lie to the screens under it (a pane beside the map). Those screens stay in
    // use there: the keyboard reaches their views as a click does.
    [[nodiscard]] virtual bool passesClicksThrough() const { return false; }
    // Gives custom animations of this controller's presentation and dismissal (full screen and
    // over full screen); borrowed, and must outlive the presentation.
    [[nodiscard]] ViewControllerTransitioningDelegate* transitioningDelegate() const { return m_transitioningDelegate; }
    void setTransitioningDelegate(ViewControllerTransitioningDelegate* delegate) { m_transitioningDelegate = delegate; }

    [[nodiscard]] Window* window() const;
    [[nodiscard]] TraitCollection traitCollection() const;

    // Editing: screens whose rows can be deleted or moved show the item that switches it.
    [[nodiscard]] bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // "Edit" while not editing and "Done" while editing; made on first use.
    [[nodiscard]] BarButtonItem* editButtonItem();

    [[nodiscard]] AppearanceState appearanceState() const { return m_appearance; }
    // Drives the appearance callbacks; containers call them for their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool shouldAutorotate() const { return true; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
    {
        Q_UNUSED(orientation);
        return true;
    }
    virtual unsigned supportedInterfaceOrientations() const { return kInterfaceOrientationMaskAll; }

signals:
    // Observers that only need to know (tests, the window title) hear these after the callbacks.
    void viewAppeared();
    void viewDisappeared();

protected:
    // Makes the view; the default is a plain widget. Screens build their trees in code here.
    virtual void loadView();
    void setView(QWidget* view);
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    virtual void traitCollectionDidChange() { }
    // The children that appear and disappear with this controller.
    virtual QList<ViewController*> childrenForAppearanceForwarding() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PresentationHost;
    friend class Window;
    void notifyTraitCollectionChanged();
    void removeChild(ViewController* child);

    QPointer<QWidget> m_view;
    NavigationItem* m_navigationItem = nullptr;
    QSize m_preferredContentSize;
    QPointer<ViewController> m_parent;
    QList<QPointer<ViewController>> m_children;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ViewControllerTransitioningDelegate* m_transitioningDelegate = nullptr;
    PopoverPresentationController* m_popover = nullptr;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<PresentationHost> m_host; // set on the presented controller
    AppearanceState m_appearance = AppearanceState::Disappeared;
    bool m_transitionAnimated = false;
    bool m_loadingView = false;
    bool m_editing = false;
    QPointer<BarButtonItem> m_editButtonItem;
};

} // namespace sv
