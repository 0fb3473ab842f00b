#pragma once

#include <Platform/UI/Traits.h>
#include <Platform/UI/ViewController.h>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace sv {

class PresentationHost;

// The application's one window. It holds the root view controller, answers the idiom and size
// classes from its own width (or from a forced idiom), and hosts the presented controllers
// above the root's view, all inside the window.
class Window : public QWidget {
    Q_OBJECT
public:
    // Narrower than this, a window plays a phone.
    static constexpr int kPhoneMaxWidth = 500;

    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // The idiom given on the command line wins over the window's width.
    static void setForcedIdiom(std::optional<UserInterfaceIdiom> idiom);
    [[nodiscard]] static std::optional<UserInterfaceIdiom> forcedIdiom();
    // The window made key last; the one every presentation lands in.
    [[nodiscard]] static Window* keyWindow();

    [[nodiscard]] TraitCollection traitCollection() const;
    [[nodiscard]] static TraitCollection traitsForSize(QSize size, std::optional<UserInterfaceIdiom> forced);

    // Takes ownership of the controller.
    void setRootViewController(ViewController* controller);
    [[nodiscard]] ViewController* rootViewController() const { return m_root; }

    void makeKeyAndVisible();

    void setTintColor(const QColor& colour);
    [[nodiscard]] QColor tintColor() const { return m_tintColor; }

    // Presentation hosts stack above the root view in the order they were made.
    void addPresentationHost(PresentationHost* host);

    // Escape closes what is in front, one layer a press: the presented screen on top of the
    // others. False when nothing is presented.
    bool performEscape();

    // Whether a screen of this window is still on its way in or out: a presentation sliding or
    // fading, a navigation stack pushing or popping. Until it has come to rest, what is clicked
    // or pictured is not where the user will find it.
    [[nodiscard]] bool isInTransition() const;

    // A screen that comes on show takes the keyboard, so that what is typed at once lands in
    // it: the view it gave the keyboard to as it built itself (`choice`), lost as its view was
    // placed, or else its first text field. A screen behind the one in front takes nothing.
    void giveKeyboardToScreenComingInFront(QWidget* screen, QWidget* choice);
    // Whether `view` lies in a layer whose views are in use: the screen in front, or one under
    // it that it leaves in use.
    [[nodiscard]] bool isInUse(const QWidget* view) const;

signals:
    void traitCollectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // Tab and Shift+Tab: the keyboard moves among the views of the screen in front, round and
    // round, and never slips behind a popover or a sheet to the screens it covers; a screen
    // beside which the screens under it stay in use (a pane beside the map) leaves their views
    // in reach where it does not cover them. Without a presented screen, along the window's own
    // chain.
    bool focusNextPrevChild(bool next) override;
    // Reached by the keys no view in the window used for itself.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutContent();
    // The presented screen on top of the others that is not on its way out, or null.
    [[nodiscard]] PresentationHost* frontPresentation() const;
    // The layers whose views are in use, the front one last: the presented screen in front and,
    // while it passes clicks through, those under it down to the root's view.
    [[nodiscard]] QList<QWidget*> layersInUse() const;
    // The views Tab goes round while a screen is presented, in the window's order.
    [[nodiscard]] QList<QWidget*> keyboardFocusChain() const;
    // Tab's step (Shift+Tab's for `next` false): along that chain while a screen is presented,
    // along the window's own chain otherwise.
    void moveKeyboardAlongChain(bool next);

    QPointer<ViewController> m_root;
    TraitCollection m_traits;
    QColor m_tintColor;
};

} // namespace sv
