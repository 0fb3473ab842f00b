#pragma once

#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/ViewController.h>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
#include <QAbstractAnimation>

namespace sv {

class NavigationController;
class NavigationItem;

// The bar above a navigation controller's screens: the back button or left items, the title
// or title view, and the right items of the top controller. Subclasses draw their own bar.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    // The least space between the title and the items beside it.
    static constexpr int kTitleGap = 8;

    explicit NavigationBar(QWidget* parent = nullptr);
    ~NavigationBar() override;

    // A translucent bar floats over its controllers' views instead of pushing them down.
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    // The class name under which appearance settings scoped to a container are looked up.
    void setContainerClassName(const QString& name)
    {
        m_containerClassName = name;
        update();
    }
    [[nodiscard]] QString containerClassName() const { return m_containerClassName; }

    // Shows `item`; `backTitle` non-empty adds a back button (running `back`) unless the item
    // has left items or hides it.
    void showItem(NavigationItem* item, const QString& backTitle, std::function<void()> back);
    [[nodiscard]] QWidget* backButton() const { return m_backButton; }
    [[nodiscard]] QString displayedTitle() const;
    [[nodiscard]] TruncatingLabel* titleLabel() const { return m_titleLabel; }

    // This bar's own look, winning over the appearance settings: a bar colour, a background
    // picture (null clears the picture) and a hairline picture (null: no hairline).
    void setBarTintColor(std::optional<QColor> colour);
    void setBackgroundImage(std::optional<QImage> image);
    void setShadowImage(std::optional<QImage> image);
    // Moves the title down (positive) or up from its place.
    [[nodiscard]] double titleVerticalPositionAdjustment() const { return m_titleAdjustment; }
    void setTitleVerticalPositionAdjustment(double adjustment);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void detachBorrowedWidgets();
    void giveBackTitleView();
    void layoutTitle();
    // Where a title `wanted` points wide goes between items of those widths.
    [[nodiscard]] QRect titleFrame(int wanted, int leftWidth, int rightWidth) const;

    QPointer<NavigationItem> m_item;
    QString m_backTitle;
    std::function<void()> m_back;
    QHBoxLayout* m_leftLayout = nullptr;
    QHBoxLayout* m_rightLayout = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    TruncatingLabel* m_titleLabel = nullptr;
    QPointer<QWidget> m_titleView;
    // Where the title view lived before this bar took it: its owner's tree, which deletes it.
    QPointer<QWidget> m_titleViewHome;
    bool m_titleViewHadHome = false;
    QPointer<QWidget> m_backButton;
    QList<QPointer<QWidget>> m_borrowed;
    QString m_containerClassName;
    bool m_translucent = false;
    std::optional<QColor> m_barTintColor;
    std::optional<QImage> m_backgroundImage;
    std::optional<QImage> m_shadowImage;
    double m_titleAdjustment = 0;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(
        NavigationController& navigationController, ViewController& controller, bool animated)
    {
        Q_UNUSED(navigationController);
        Q_UNUSED(controller);
        Q_UNUSED(animated);
    }
    virtual void navigationControllerDidShowViewController(
        NavigationController& navigationController, ViewController& controller, bool animated)
    {
        Q_UNUSED(navigationController);
        Q_UNUSED(controller);
        Q_UNUSED(animated);
    }
};

// A stack of screens under one bar: push slides the new screen in from the right, pop slides
// it back out; only the top screen is on screen.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    using BarFactory = std::function<NavigationBar*(QWidget* parent)>;
    static constexpr int kSlideMilliseconds = 300;

    // Takes ownership of `root` (may be null). `barFactory` makes a bar of the screen's own class.
    explicit NavigationController(
        ViewController* root = nullptr, BarFactory barFactory = {}, QObject* parent = nullptr);
    ~NavigationController() override;

    [[nodiscard]] QList<ViewController*> viewControllers() const;
    [[nodiscard]] ViewController* topViewController() const;
    [[nodiscard]] ViewController* visibleViewController() const;

    // Takes ownership.
    void pushViewController(ViewController* controller, bool animated);
    // Popped controllers are deleted once off screen; the results are only for comparison.
    ViewController* popViewControllerAnimated(bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    void setViewControllers(const QList<ViewController*>& controllers, bool animated);

    [[nodiscard]] NavigationBar* navigationBar();
    [[nodiscard]] bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    [[nodiscard]] NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] bool isTransitioning() const { return m_transition != nullptr; }
    [[nodiscard]] QSize preferredContentSize() const override;

protected:
    void loadView() override;
    void viewDidLayoutSubviews() override;
    QList<ViewController*> childrenForAppearanceForwarding() const override;

private:
    void transition(ViewController* from, ViewController* to, bool push, bool animated, QList<ViewController*> removed);
    void finishTransition(
        ViewController* from, ViewController* to, bool animated, const QList<ViewController*>& removed);
    void layoutStack();
    void updateBar();
    [[nodiscard]] QRect contentRect() const;
    // While screens slide, clicks reach neither of them nor the bar: the second click of a
    // double-click on a button that pushed or popped would act on whatever slid under it.
    void shieldInput(bool shielded);

    QList<QPointer<ViewController>> m_stack;
    BarFactory m_barFactory;
    QPointer<NavigationBar> m_bar;
    bool m_barHidden = false;
    NavigationControllerDelegate* m_delegate = nullptr;
    QPointer<QAbstractAnimation> m_transition;
    QPointer<QWidget> m_inputShield;
    QList<std::function<void()>> m_pending; // operations asked for during a slide
};

} // namespace sv
