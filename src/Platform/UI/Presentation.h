#pragma once

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ViewController.h>

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>

#include <QVariantAnimation>

namespace sv {

class PopoverPresentationController;

// Told how a popover will be shown: as a real popover, or adapted to a full-screen
// presentation where the window is compact.
class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    // Adapted: the controller to show instead; nullptr shows the presented controller itself.
    virtual ViewController* viewControllerForAdaptivePresentationStyle(
        PopoverPresentationController& controller, ModalPresentationStyle style)
    {
        Q_UNUSED(controller);
        Q_UNUSED(style);
        return nullptr;
    }
    // Shown as a real popover.
    virtual void prepareForPopoverPresentation(PopoverPresentationController& controller) { Q_UNUSED(controller); }
    // The user dismissed the popover by a click outside it.
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController& controller)
    {
        Q_UNUSED(controller);
    }
};

// The views inside `container` that Tab stops at, in the window's focus order. As Qt's own Tab
// walks the chain, a view that hands its focus to a proxy is passed over: the proxy stands in
// its place.
[[nodiscard]] QList<QWidget*> tabStopsWithin(const QWidget* container);
// The first of those that takes typed text (a text field, a search bar's field), or null.
[[nodiscard]] QWidget* firstTextFieldWithin(const QWidget* container);

enum class PopoverArrowDirection : unsigned { Up = 1, Down = 2, Left = 4, Right = 8, Any = 15 };

// Where a popover points: a rect in a source view, or a bar button item.
class PopoverPresentationController : public QObject {
    Q_OBJECT
public:
    explicit PopoverPresentationController(ViewController* presented);

    [[nodiscard]] ViewController* presentedViewController() const { return m_presented; }
    [[nodiscard]] QWidget* sourceView() const { return m_sourceView; }
    void setSourceView(QWidget* view) { m_sourceView = view; }
    [[nodiscard]] QRect sourceRect() const { return m_sourceRect; }
    void setSourceRect(const QRect& rect) { m_sourceRect = rect; }
    [[nodiscard]] BarButtonItem* barButtonItem() const { return m_barButtonItem; }
    void setBarButtonItem(BarButtonItem* item);
    [[nodiscard]] unsigned permittedArrowDirections() const { return m_arrowDirections; }
    void setPermittedArrowDirections(unsigned directions) { m_arrowDirections = directions; }
    [[nodiscard]] PopoverPresentationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PopoverPresentationControllerDelegate* delegate) { m_delegate = delegate; }
    // Views outside the presented screen that stay in use while it is shown: clicks on them
    // reach them and do not dismiss a popover (a search field above its results).
    [[nodiscard]] QList<QWidget*> passthroughViews() const;
    void setPassthroughViews(const QList<QWidget*>& views);

    // The anchor in the coordinates of `window`; an empty rect at the window's centre when
    // nothing was given.
    [[nodiscard]] QRect anchorInWindow(const QWidget* window) const;

private:
    QPointer<ViewController> m_presented;
    QPointer<QWidget> m_sourceView;
    QRect m_sourceRect;
    QPointer<BarButtonItem> m_barButtonItem;
    unsigned m_arrowDirections = static_cast<unsigned>(PopoverArrowDirection::Any);
    PopoverPresentationControllerDelegate* m_delegate = nullptr;
    QList<QPointer<QWidget>> m_passthroughViews;
};

// The layer of the window in which one presented controller is shown: full screen, as a
// centred sheet, or as a popover card beside its anchor, over a dimmed backdrop.
class PresentationHost : public QWidget {
    Q_OBJECT
public:
    // The style chosen for the window's size classes. OverContext covers the window like
    // FullScreen, but the screens under it stay on screen (and appeared) and it paints nothing
    // of its own where the presented view is transparent.
    enum class Placement { FullScreen, Sheet, Popover, Card, OverContext };

    PresentationHost(Window* window, ViewController* presenting, ViewController* presented, bool animated,
        std::function<void()> completion);
    ~PresentationHost() override;

    [[nodiscard]] Placement placement() const { return m_placement; }
    [[nodiscard]] ViewController* presented() const { return m_presented; }
    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] bool isDismissing() const { return m_dismissing; }
    // Whether the presented screen is still on its way in (from the request on, as its
    // transition begins a turn of the event loop later) or on its way out.
    [[nodiscard]] bool isInTransition() const { return !m_presentedDone || (m_dismissing && !m_dismissed); }
    void dismiss(bool animated, std::function<void()> completion);
    void layoutContent();
    // Escape pressed while this layer is in front: the presented screen's own answer, or the
    // dismissal the user's gesture makes. False when the layer is already going.
    bool performEscape();
    // The views of the presented screen that Tab reaches, in the window's focus order, after the
    // view the keyboard came from where the popover leaves that in use.
    [[nodiscard]] QList<QWidget*> keyboardFocusChain() const;
    // Whether the presented screen covers the window over its context and hands the clicks that
    // miss its own views to the screens under it, which stay in use there.
    [[nodiscard]] bool passesClicksThrough() const;
    // What of the window the presented screen's own views cover, in the window's coordinates:
    // where a screen that passes clicks through takes them itself.
    [[nodiscard]] QRegion regionOfOwnViews() const;

    [[nodiscard]] static Placement placementFor(ModalPresentationStyle style, const TraitCollection& traits);
    // The layer showing a presented controller, or null.
    [[nodiscard]] static PresentationHost* hostFor(const ViewController* presented);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Return or Enter that no view of the card used: the button chosen with Tab, or else the
    // presented alert's default action.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void begin();
    // As a click outside a popover: it goes, and its delegate hears that the user closed it.
    void dismissPopoverByUser();
    // Leaves the passthrough views of the presented screen's popover controller out of the
    // layer where `card` (where the presented screen rests) does not cover them, so that their
    // clicks reach them.
    void updatePassthroughMask(const QRect& card);
    void finishPresentation();
    void finishDismissal();
    // The keyboard of a view in this layer goes back, as the layer goes, to the view that held
    // it as the layer came, or else to the window.
    void giveKeyboardBack();
    // A screen that comes in front of the view holding the keyboard takes it, so that nothing it
    // covers receives what is typed; unless it leaves that view in use.
    void takeKeyboardFromWhatItCovers();
    bool performReturn();
    // Whether the view the keyboard came from lies in a view the popover leaves in use beside it.
    [[nodiscard]] bool keyboardOriginIsPassedThrough() const;
    void runFade(bool in, std::function<void()> done);
    // Runs the presented controller's own animation, when its transitioning delegate gives one.
    bool runCustomTransition(bool presenting, std::function<void()> done);
    [[nodiscard]] bool presenterDisappears() const;
    // A presented screen whose root view is transparent draws only its own views: where it
    // draws nothing, what lies under it is seen.
    [[nodiscard]] bool isSeeThrough() const;
    [[nodiscard]] ViewController* shownController() const;

    QPointer<Window> m_window;
    QPointer<ViewController> m_presenting;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_adapted; // shown instead of m_presented, when the delegate gave one
    QPointer<QWidget> m_keyboardOrigin; // the view that held the keyboard as the screen came
    QWidget* m_card = nullptr;
    Placement m_placement = Placement::FullScreen;
    bool m_animated = false;
    bool m_dismissing = false;
    bool m_presentedDone = false;
    bool m_dismissed = false;
    qreal m_opacity = 1.0;
    // Where the card rests for the window's present size, and how far below that a fade has it.
    QRect m_cardFrame;
    int m_fadeOffset = 0;
    std::function<void()> m_completion;
    std::vector<std::function<void()>> m_dismissCompletions;
    QPointer<QVariantAnimation> m_animation;
    std::unique_ptr<class TransitionContext> m_transitionContext;
};

} // namespace sv
