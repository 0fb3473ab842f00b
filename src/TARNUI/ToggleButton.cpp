#include <TARNUI/ToggleButton.h>

#include <Platform/UI/Image.h>
#include <Platform/UI/Window.h>

#include <QPainter>

ToggleButton::ToggleButton(QWidget* parent)
    : sv::Button(Type::Custom, parent)
{
    // Added first, so a tap flips the button before the screen's own actions hear of it.
    addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { toggle(); });
}

void ToggleButton::setHighlighted(bool highlighted)
{
    sv::Button::setHighlighted(highlighted);
    update();
}

void ToggleButton::setSelected(bool selected)
{
    sv::Button::setSelected(selected);
    // The tick is the normal state's image exactly while the button is selected.
    setImageForState(selected ? sv::imageNamed(QStringLiteral("toggle-selected")) : QImage(), sv::ControlState::Normal);
    update();
}

void ToggleButton::toggle()
{
    setSelected(!isSelected());
}

QRectF ToggleButton::circleRect() const
{
    const double w = width();
    return QRectF(0, (height() - w) / 2, w, w).adjusted(0.5, 0.5, -0.5, -0.5);
}

void ToggleButton::drawBackground(QPainter& painter)
{
    sv::Button::drawBackground(painter);
    const QColor grey = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
    const sv::Window* window = sv::Window::keyWindow();
    const QColor tint = window && window->tintColor().isValid() ? window->tintColor() : sv::tintColor(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
    } else if (isHighlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
    } else {
        painter.setPen(QPen(grey, 1.0));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(circleRect());
    painter.restore();
}
