#pragma once

#include <ViewControllers/DetailPaneView/ShadowCaster.h>

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class DetailPresentationViewController;
class FadingView;
namespace sv {
class ViewController;
}

// The detail pane's card: a shadowed white card that hosts the content controller's view,
// rounds its inner corners when docked at the side of a tablet screen, and tells the pane
// controller each time it moves.
class DetailPaneView : public QWidget, public ShadowCaster {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 14.0;

    explicit DetailPaneView(QWidget* parent = nullptr);
    ~DetailPaneView() override;

    // The card's geometry in its parent. Every change tells `presentingVC` once, after the
    // card's shape has followed.
    [[nodiscard]] QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    void setCenter(const QPointF& centre);

    // Where the pane controller wants the card to rest: applied by the next layout of the
    // controller's view unless the pane is being moved by hand or by its dynamics.
    [[nodiscard]] std::optional<QRectF> restingFrame() const { return m_restingFrame; }
    void setRestingFrame(std::optional<QRectF> frame) { m_restingFrame = frame; }

    [[nodiscard]] DetailPresentationViewController* presentingVC() const { return m_presentingVC; }
    void setPresentingVC(DetailPresentationViewController* controller) { m_presentingVC = controller; }
    // White, filling the card; the content controller's view lies inside it.
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }

    [[nodiscard]] sv::ViewController* viewController() const { return m_viewController; }
    // Installs a content controller as a child of `presentingVC` (which must be set), replacing
    // the one before; installing the one already there changes nothing; null empties the card.
    void setViewController(sv::ViewController* controller);

    // The corners rounded now (tablet, away from the docked edge; none in compact width).
    [[nodiscard]] unsigned roundedCorners() const { return m_corners; }
    void updateShape();

    QPainterPath shadowPath() const override;
    double shadowOpacity() const override { return 0.2; }
    QPointF shadowOffset() const override { return { 0, -1 }; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFrame(const QRectF& frame);

    QRectF m_frame;
    std::optional<QRectF> m_restingFrame;
    QPointer<DetailPresentationViewController> m_presentingVC;
    QWidget* m_contentView = nullptr;
    QPointer<sv::ViewController> m_viewController;
    unsigned m_corners = 0;
};

// The detail pane controller's root view: transparent and as large as the window, it darkens
// the map through a black backdrop as the pane opens, and hands every click that lands on it,
// rather than on the pane or another of its views, to the map screen underneath.
class DetailPassthroughView : public QWidget {
    Q_OBJECT
public:
    explicit DetailPassthroughView(QWidget* parent = nullptr);

    [[nodiscard]] FadingView* backdropView() const { return m_backdropView; }
    // The view whose widgets receive what passes through (the main map screen's view).
    [[nodiscard]] QWidget* passthroughTarget() const { return m_target; }
    void setPassthroughTarget(QWidget* target) { m_target = target; }
    // The widget of the map screen that a click at `point` (in this view) reaches.
    [[nodiscard]] QWidget* passthroughWidgetAt(const QPoint& point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool forwardMouseEvent(QMouseEvent* event);
    bool forwardWheelEvent(QWheelEvent* event);

    FadingView* m_backdropView = nullptr;
    QPointer<QWidget> m_target;
    // The map widget that took the press being forwarded; moves and the release follow it.
    QPointer<QWidget> m_grabbed;
};
