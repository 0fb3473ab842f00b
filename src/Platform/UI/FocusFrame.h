#pragma once

class QColor;
class QPainter;
class QWidget;

namespace sv {

// When a control draws the frame that tells which control the keyboard works. A phone shows
// none at all; here the keyboard can move the focus, and the frame is shown only while it
// does. Qt marks a window whose focus Tab, Backtab or a shortcut moved
// (Qt::WA_KeyboardFocusChange, which styles read as QStyle::State_KeyboardFocusChange) and
// keeps the mark for good; a press of the mouse or a touch anywhere takes it away again, so
// that a clicked control, or the one the focus falls to when the clicked one goes away, looks
// as it did before the click, and the next Tab shows the frame again.
class FocusFrame {
public:
    // Whether `control` draws its focus frame now.
    [[nodiscard]] static bool isShownOn(const QWidget* control);
    // Draws the frame along the edge of `control`, in `colour`, while it is shown on it.
    static void drawOn(QPainter& painter, const QWidget* control, const QColor& colour);
    // Starts watching the presses of the whole application, once; controls call it when made.
    static void followPointer();
};

} // namespace sv
