#include <Platform/UI/Stepper.h>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 100;
} // namespace

Stepper::Stepper(QWidget* parent)
    : Control(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    // The repeat timer runs only while a button is held.
    m_repeat.setSingleShot(true);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        if (m_pressedDirection == 0)
            return;
        stepBy(m_pressedDirection);
        ++m_repeats;
        m_repeat.start(m_repeats > 10 ? kRepeatIntervalMs / 2 : kRepeatIntervalMs);
    });
}

void Stepper::setValue(double value)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

void Stepper::setMinimumValue(double minimum)
{
    m_minimum = std::min(minimum, m_maximum);
    setValue(m_value);
    update();
}

void Stepper::setMaximumValue(double maximum)
{
    m_maximum = std::max(maximum, m_minimum);
    setValue(m_value);
    update();
}

void Stepper::setStepValue(double step)
{
    if (step > 0)
        m_step = step;
}

void Stepper::stepBy(int direction)
{
    double next = m_value + direction * m_step;
    if (next > m_maximum + 1e-9)
        next = m_wraps ? m_minimum : m_maximum;
    else if (next < m_minimum - 1e-9)
        next = m_wraps ? m_maximum : m_minimum;
    // Keep away the rounding dust of repeated decimal steps.
    next = std::round(next * 1e9) / 1e9;
    if (next == m_value)
        return;
    setValue(next);
    if (m_continuous)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    else
        m_changedDuringPress = true;
}

bool Stepper::beginTracking(QPointF position)
{
    m_pressedDirection = position.x() < width() / 2.0 ? -1 : 1;
    if ((m_pressedDirection < 0 && !canDecrement()) || (m_pressedDirection > 0 && !canIncrement())) {
        m_pressedDirection = 0;
        return false;
    }
    m_changedDuringPress = false;
    m_repeats = 0;
    stepBy(m_pressedDirection);
    if (m_autorepeat)
        m_repeat.start(kRepeatDelayMs);
    update();
    return true;
}

bool Stepper::continueTracking(QPointF position)
{
    // Sliding off the button stops the repeating.
    if (!rect().contains(position.toPoint()))
        stopRepeating();
    return true;
}

void Stepper::endTracking(QPointF position)
{
    Q_UNUSED(position);
    stopRepeating();
    if (m_changedDuringPress)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Stepper::cancelTracking()
{
    stopRepeating();
}

void Stepper::stopRepeating()
{
    m_repeat.stop();
    m_pressedDirection = 0;
    update();
}

void Stepper::hideEvent(QHideEvent* event)
{
    stopRepeating();
    Control::hideEvent(event);
}

void Stepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Right || event->key() == Qt::Key_Plus) {
        event->accept();
        if (canIncrement())
            stepBy(1);
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Left || event->key() == Qt::Key_Minus) {
        event->accept();
        if (canDecrement())
            stepBy(-1);
        return;
    }
    Control::keyPressEvent(event);
}

void Stepper::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintColor(this);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF minus(outline.left(), outline.top(), outline.width() / 2, outline.height());
    const QRectF plus(outline.center().x(), outline.top(), outline.width() / 2, outline.height());
    QPainterPath shape;
    shape.addRoundedRect(outline, 4, 4);
    painter.setClipPath(shape);
    QColor pressed = tint;
    pressed.setAlphaF(0.15);
    if (m_pressedDirection < 0)
        painter.fillRect(minus, pressed);
    if (m_pressedDirection > 0)
        painter.fillRect(plus, pressed);
    painter.setClipping(false);
    painter.setPen(QPen(tint, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.drawLine(QPointF(outline.center().x(), outline.top()), QPointF(outline.center().x(), outline.bottom()));
    auto inkFor = [&](bool can) {
        QColor ink = tint;
        if (!can || !isEnabled())
            ink.setAlphaF(0.3);
        return ink;
    };
    const double arm = 6;
    painter.setPen(QPen(inkFor(canDecrement()), 1.5));
    painter.drawLine(minus.center() - QPointF(arm, 0), minus.center() + QPointF(arm, 0));
    painter.setPen(QPen(inkFor(canIncrement()), 1.5));
    painter.drawLine(plus.center() - QPointF(arm, 0), plus.center() + QPointF(arm, 0));
    painter.drawLine(plus.center() - QPointF(0, arm), plus.center() + QPointF(0, arm));
}

} // namespace sv
