#pragma once

#include <Platform/UI/Button.h>

// A round check button that flips between selected and not when tapped: a grey ring when not
// selected (filled grey while pressed), a disc in the window's tint with the "toggle-selected"
// tick when selected. Its own toggle runs before any action a screen adds.
class ToggleButton : public sv::Button {
    Q_OBJECT
public:
    explicit ToggleButton(QWidget* parent = nullptr);

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void toggle();

    // The circle drawn under the tick, in the button's coordinates.
    [[nodiscard]] QRectF circleRect() const;

protected:
    void drawBackground(QPainter& painter) override;
};
