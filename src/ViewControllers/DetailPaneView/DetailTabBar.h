#pragma once

#include <Platform/UI/Button.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

// The corners a view rounds; a set of flags.
enum class RectCorner : unsigned { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
using RectCorners = unsigned;
inline constexpr RectCorners kNoCorners = 0;
[[nodiscard]] constexpr RectCorners operator|(RectCorner a, RectCorner b)
{
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
// The rounded rectangle of `rect` with only `corners` rounded.
class QPainterPath;
[[nodiscard]] QPainterPath roundedRectPath(const QRectF& rect, RectCorners corners, double radius);

// One action button of the pane's bar (a custom button: its images are drawn as they are, or in
// the tint when they are templates), with a thin separator along its right edge that fades in
// from top to bottom.
class DetailTabBarButton : public sv::Button {
    Q_OBJECT
public:
    explicit DetailTabBarButton(QWidget* parent = nullptr);

    [[nodiscard]] QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& colour);
    [[nodiscard]] bool drawSeparator() const { return m_drawSeparator; }
    void setDrawSeparator(bool draw);
    // The image turns about its centre by this many radians (the pane's chevron does).
    void setImageRotation(double radians);
    [[nodiscard]] double imageRotation() const { return m_imageRotation; }

    QSize sizeHint() const override { return { 44, 44 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_separatorColor;
    bool m_drawSeparator = true;
    double m_imageRotation = 0;
};

// The strip of action buttons along the pane: a white bar with a soft shadow that lays its
// buttons out side by side in equal widths. On a phone it also carries the pane's collapse
// button, which it puts in the middle of the buttons; on a tablet it can round chosen corners
// to match the docked pane.
class DetailTabBar : public QWidget {
    Q_OBJECT
public:
    explicit DetailTabBar(QWidget* parent = nullptr);

    [[nodiscard]] RectCorners roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(RectCorners corners);
    // The 1-point line along the bar's top edge; invisible until someone raises its opacity.
    [[nodiscard]] QWidget* shadowBar() const { return m_shadowBar; }
    [[nodiscard]] QColor shadowBarColor() const { return m_shadowBarColor; }
    void setShadowBarColor(const QColor& colour);
    // Handed to every button each time the buttons are set.
    [[nodiscard]] QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& colour);
    [[nodiscard]] DetailTabBarButton* collapseButton() const { return m_collapseButton; }
    // The buttons shown, from left to right; the collapse button among them on a phone. Not
    // owned: the bar only lays them out while they are set. Null when unset.
    [[nodiscard]] std::optional<QList<DetailTabBarButton*>> buttons() const;
    void setButtons(std::optional<QList<DetailTabBarButton*>> buttons);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);

    // The soft shadow's opacity; the pane controller fades it in as the pane opens.
    [[nodiscard]] double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    // The outline the bar fills and its shadow follows: on a tablet the rounded rectangle that
    // reaches 10 points above the bar, with `roundedCorners` rounded.
    [[nodiscard]] QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buttonsDidSet();
    void layoutButtons();

    RectCorners m_roundedCorners = kNoCorners;
    QWidget* m_shadowBar = nullptr;
    QColor m_shadowBarColor;
    QColor m_separatorColor;
    QColor m_backgroundColor;
    DetailTabBarButton* m_collapseButton = nullptr;
    std::optional<QList<QPointer<DetailTabBarButton>>> m_buttons;
    double m_shadowOpacity = 0.2;
};

// A small rounded button style of the detail screens.
class DetailSectionToggleButton : public sv::Button {
    Q_OBJECT
public:
    explicit DetailSectionToggleButton(QWidget* parent = nullptr);
};
