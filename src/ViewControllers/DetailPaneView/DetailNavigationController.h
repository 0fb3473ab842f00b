#pragma once

#include <TARNUI/TARNNavigationController.h>

#include <QPointer>

class FadingView;

// The bar of the screens shown in the detail pane: plain white without a hairline, with three
// decorations the pane fades in and out as it moves: a thin black line just below the bar, a
// small grey drag lozenge at its top centre, and a vertical shift of the title.
class DetailNavigationBar : public sv::NavigationBar {
    Q_OBJECT
public:
    static constexpr double kDefaultTitleOffset = 3.0;
    static constexpr int kLozengeWidth = 36;
    static constexpr int kLozengeHeight = 3;
    static constexpr int kLozengeTop = 4;

    explicit DetailNavigationBar(QWidget* parent = nullptr);
    ~DetailNavigationBar() override;

    // The line lies below the bar, so it lives beside the bar in the bar's parent.
    [[nodiscard]] FadingView* shadowView() const { return m_shadowView; }
    [[nodiscard]] FadingView* dragLozenge() const { return m_dragLozenge; }
    // The largest downward shift of the title; the pane scales it by the lozenge's alpha.
    [[nodiscard]] double defaultTitleOffset() const { return m_defaultTitleOffset; }
    void setDefaultTitleOffset(double offset) { m_defaultTitleOffset = offset; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeShadowView();

    QPointer<FadingView> m_shadowView;
    FadingView* m_dragLozenge = nullptr;
    double m_defaultTitleOffset = kDefaultTitleOffset;
};

// The navigation controller of every screen shown in the detail pane, and of the same screens
// when they are shown full screen: the application's own kind, with a DetailNavigationBar. It
// is not its own navigation delegate.
class DetailNavigationController : public TARNNavigationController {
    Q_OBJECT
public:
    // Takes ownership of `rootViewController`.
    explicit DetailNavigationController(sv::ViewController* rootViewController, QObject* parent = nullptr);

    [[nodiscard]] DetailNavigationBar* detailNavigationBar();
};
