/*
 * Paints a flat push button in the ordinary way first and the shared focus frame after it, so that
 * the button's own drawing cannot cover the frame.
 */
#include <Platform/UI/CardActionButton.h>

#include <Platform/UI/Control.h>
#include <Platform/UI/FocusFrame.h>

#include <QPainter>

namespace sv {

CardActionButton::CardActionButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFlat(true);
    FocusFrame::followPointer();
}

void CardActionButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    FocusFrame::drawOn(painter, this, tintColor(this));
}

} // namespace sv
