#include <ViewControllers/FilterView/FilterRangeSlider.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void FilterRangeSlider::FilterRangeKnob::setValue(float value)
{
    m_value = std::clamp(value, 0.0f, 1.0f);
    m_control->update();
}

QRectF FilterRangeSlider::FilterRangeKnob::frame() const
{
    const QSizeF size = knobSize();
    return { (m_control->width() - size.width()) * double(m_value), m_control->height() / 2.0 - size.height() / 2.0,
        size.width(), size.height() };
}

FilterRangeSlider::FilterRangeSlider(QWidget* parent)
    : sv::Control(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FilterRangeSlider::setDraggingKnob(FilterRangeKnob* knob)
{
    if (m_draggingKnob)
        m_draggingKnob->setDragging(false);
    m_draggingKnob = knob;
    if (knob)
        knob->setDragging(true);
}

bool FilterRangeSlider::beginTracking(QPointF position)
{
    // Near both knobs (they touch at the same value), the lower one is taken.
    auto grown = [](const FilterRangeKnob& knob) {
        return knob.frame().adjusted(-kGrabMargin, -kGrabMargin, kGrabMargin, kGrabMargin);
    };
    if (grown(m_minKnob).contains(position))
        setDraggingKnob(&m_minKnob);
    else if (grown(m_maxKnob).contains(position))
        setDraggingKnob(&m_maxKnob);
    return true;
}

bool FilterRangeSlider::continueTracking(QPointF position)
{
    if (!m_draggingKnob)
        return true;
    // A slider narrower than a knob has no track to move along.
    const double track = trackLength();
    if (track <= 0)
        return true;
    const double dx = position.x() - previousTrackingLocation().x();
    const auto value = float((dx + track * double(m_draggingKnob->value())) / track);
    // A step that would carry a knob onto or past the other one is dropped whole.
    if (m_draggingKnob == &m_minKnob && !(value < m_maxKnob.value()))
        return true;
    if (m_draggingKnob == &m_maxKnob && !(value > m_minKnob.value()))
        return true;
    m_draggingKnob->setValue(value);
    if (FilterRangeSliderDelegate* delegate = m_delegate.get())
        delegate->sliderDidChangeValues(this, m_minKnob.value(), m_maxKnob.value());
    return true;
}

void FilterRangeSlider::endTracking(QPointF position)
{
    Q_UNUSED(position);
    setDraggingKnob(nullptr);
}

void FilterRangeSlider::cancelTracking()
{
    // A knob must not stay grabbed by a press that never ends.
    setDraggingKnob(nullptr);
}

void FilterRangeSlider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = kKnobSide;
    const double h = height();
    const double track = std::max(0.0, trackLength());
    QPainterPath rail;
    rail.addRoundedRect(QRectF(w / 2, h / 2 - 2, track, 4), 2, 2);
    painter.fillPath(rail, QColor(0, 0, 0, int(0.1 * 255)));
    const QColor tint = sv::tintColor(this);
    const double lower = double(m_minKnob.value());
    const double upper = double(m_maxKnob.value());
    painter.fillRect(QRectF(track * lower, h / 2 - 2, track * (upper - lower), 4), tint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? tint : tint.lighter(160));
    painter.drawEllipse(m_minKnob.frame());
    painter.drawEllipse(m_maxKnob.frame());
}
