/*
 * Draws a tool button through the style with the hover, raised, sunken and checked looks masked
 * out, so that a press shows only as lower opacity.
 */
#include <Platform/UI/BarButton.h>

#include <Platform/UI/Button.h>
#include <Platform/UI/FocusFrame.h>

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace sv {

BarButton::BarButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    FocusFrame::followPointer();
}

void BarButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_On);
    if (!FocusFrame::isShownOn(this))
        option.state &= ~QStyle::State_HasFocus;
    // Set before the control is drawn, since opacity affects only later drawing.
    if (isDown())
        painter.setOpacity(Button::kPressedOpacity);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace sv
