#pragma once

#include <QPushButton>

namespace sv {

// A flat button of an alert's or a sheet's row of actions. Flat, the style draws no focus mark;
// while the keyboard moves the focus it draws the frame the other controls draw (see
// FocusFrame), so that the action Return takes can be seen.
class CardActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit CardActionButton(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sv
