#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>

#include <Application/TARNSettingsManager.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The knob's bottom edge lies this far below the bar's centre.
constexpr int kKnobBelowBar = 16;
constexpr double kBarThickness = 6.0;
constexpr double kGripRadius = 11.0;
constexpr double kBalloonRadius = 20.0;
// The speed's text sits centred on a line this far below the knob's top.
constexpr double kLabelLine = 22.0;

const QColor kFillStart(0, 122, 255);
const QColor kFillEnd(0, 181, 255);

QString speedText(double value)
{
    return QStringLiteral("%1x").arg(qint64(std::trunc(value)));
}

} // namespace

// --- Knob -------------------------------------------------------------------------------------

TARNPlaybackSliderKnobLayer::TARNPlaybackSliderKnobLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playbackSliderKnob"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The glow fades out and back in, once a second each way, until the first touch.
    m_pulse.setDuration(2000);
    m_pulse.setStartValue(1.0);
    m_pulse.setKeyValueAt(0.5, 0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_glowOpacity = value.toDouble();
        update();
    });
}

void TARNPlaybackSliderKnobLayer::setHintMode(bool hintMode)
{
    m_hintMode = hintMode;
    m_glowOpacity = 1.0;
    updatePulse();
    update();
}

void TARNPlaybackSliderKnobLayer::updatePulse()
{
    // A pulse nobody sees costs frames all the same: it runs only while the knob is shown.
    const bool run = m_hintMode && isVisible();
    if (run && m_pulse.state() != QAbstractAnimation::Running)
        m_pulse.start();
    else if (!run && m_pulse.state() == QAbstractAnimation::Running)
        m_pulse.stop();
}

void TARNPlaybackSliderKnobLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePulse();
}

void TARNPlaybackSliderKnobLayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updatePulse();
}

void TARNPlaybackSliderKnobLayer::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF grip(kWidth / 2.0, kHeight - kKnobBelowBar);
    const QPointF balloon(kWidth / 2.0, kLabelLine);
    const bool pressed = m_highlighted || m_hintMode;

    if (m_hintMode) {
        QRadialGradient glow(balloon, kBalloonRadius + 3);
        glow.setColorAt(0.7, QColor(0, 150, 255, int(160 * m_glowOpacity)));
        glow.setColorAt(1.0, QColor(0, 150, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(balloon, kBalloonRadius + 3, kBalloonRadius + 3);
    }
    if (pressed) {
        // The balloon and its stem down to the grip.
        QPainterPath path;
        path.addEllipse(balloon, kBalloonRadius, kBalloonRadius);
        QPainterPath stem;
        stem.moveTo(balloon.x() - 7, balloon.y() + kBalloonRadius - 3);
        stem.lineTo(grip.x(), grip.y() - kGripRadius + 2);
        stem.lineTo(balloon.x() + 7, balloon.y() + kBalloonRadius - 3);
        stem.closeSubpath();
        path = path.united(stem);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(QColor(250, 250, 250));
        painter.drawPath(path);
    }
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter.setBrush(pressed ? QColor(235, 242, 255) : QColor(255, 255, 255));
    painter.drawEllipse(grip, kGripRadius, kGripRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFillStart);
    painter.drawEllipse(grip, 4, 4);

    if (pressed && !m_labelText.isEmpty()) {
        QFont font(QStringLiteral("Helvetica Neue"));
        font.setWeight(QFont::Light);
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        const double h = QFontMetricsF(font).height();
        painter.drawText(QRectF(5, kLabelLine - h / 2, 38, h), Qt::AlignCenter, m_labelText);
    }
}

// --- Slider -----------------------------------------------------------------------------------

TARNPlaybackSlider::TARNPlaybackSlider(QWidget* parent)
    : sv::Control(parent)
    , m_knob(new TARNPlaybackSliderKnobLayer(this))
{
    setObjectName(QStringLiteral("playbackSlider"));
    setFocusPolicy(Qt::NoFocus);
    // Tall enough for the knob to stand on the bar at the slider's centre.
    setMinimumHeight(2 * (TARNPlaybackSliderKnobLayer::kHeight - kKnobBelowBar));
    m_knob->setHintMode(!TARNSettingsManager::sharedInstance().hasInteractedWithPlaybackSlider());
    setValue(10.0);
}

void TARNPlaybackSlider::setValue(double value)
{
    m_value = value;
    m_knob->setLabelText(speedText(value));
    m_knob->update();
    updateKnobPosition();
    update();
    sendActionsForControlEvents(sv::ControlEvent::ValueChanged);
}

double TARNPlaybackSlider::positionForValue(double value) const
{
    return std::ceil(m_barMargin + (width() - 2 * m_barMargin) * (value - m_minValue) / (m_maxValue - m_minValue));
}

void TARNPlaybackSlider::updateKnobPosition()
{
    const QPoint position(int(std::ceil(positionForValue(m_value) - m_knob->width() / 2.0)),
        int(std::ceil(height() / 2.0 - (m_knob->height() - kKnobBelowBar))));
    if (m_knob->pos() == position)
        return;
    m_knob->move(position);
    setMask(touchRegion());
    emit knobMoved();
}

bool TARNPlaybackSlider::pointInside(QPointF point) const
{
    return QRectF(m_knob->geometry()).contains(point);
}

QRegion TARNPlaybackSlider::touchRegion() const
{
    const int centre = int(barCentre());
    const int band = TARNPlaybackBackgroundView::kHandOverBand;
    return QRegion(0, centre - band, width(), 2 * band + 1) | QRegion(m_knob->geometry());
}

void TARNPlaybackSlider::beginTrackingFromHandOver(QPointF position)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, position, mapToGlobal(position), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    m_handOver = true;
    sv::Control::mousePressEvent(&press);
    m_handOver = false;
}

void TARNPlaybackSlider::mousePressEvent(QMouseEvent* event)
{
    const double fromBar = std::abs(event->position().y() - barCentre());
    if (!pointInside(event->position()) && fromBar > TARNPlaybackBackgroundView::kHandOverBand) {
        event->ignore();
        return;
    }
    sv::Control::mousePressEvent(event);
}

bool TARNPlaybackSlider::beginTracking(QPointF position)
{
    m_knob->setHighlighted(true);
    if (m_knob->hintMode()) {
        TARNSettingsManager::sharedInstance().setValueForSetting(
            true, QStringLiteral("kHasInteractedWithPlaybackSlider"));
        m_knob->setHintMode(false);
    }
    handleTouch(position);
    return true;
}

bool TARNPlaybackSlider::continueTracking(QPointF position)
{
    handleTouch(position);
    return true;
}

void TARNPlaybackSlider::endTracking(QPointF position)
{
    m_knob->setHighlighted(false);
    handleTouch(position);
}

void TARNPlaybackSlider::handleTouch(QPointF position)
{
    const double x = std::clamp(position.x(), m_barMargin, width() - m_barMargin);
    setValue(m_minValue + (x - m_barMargin) / (width() - 2 * m_barMargin) * (m_maxValue - m_minValue));
    updateKnobPosition();
    update();
}

void TARNPlaybackSlider::resizeEvent(QResizeEvent* event)
{
    sv::Control::resizeEvent(event);
    updateKnobPosition();
    setMask(touchRegion());
}

void TARNPlaybackSlider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QRectF bar(0, barCentre() - kBarThickness / 2, width(), kBarThickness);
    painter.fillRect(bar, QColor::fromRgbF(0, 0, 0, 0.15f));
    // The filled part: the gradient from the left edge to the knob, not extended beyond it.
    const double end = positionForValue(m_value);
    QLinearGradient gradient(QPointF(0, 0), QPointF(end, height()));
    gradient.setColorAt(0.0, kFillStart);
    gradient.setColorAt(0.75, kFillStart);
    gradient.setColorAt(1.0, kFillEnd);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(0, bar.top(), end, bar.height()), gradient);
}

// --- Background -------------------------------------------------------------------------------

TARNPlaybackBackgroundView::TARNPlaybackBackgroundView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playbackBackground"));
}

void TARNPlaybackBackgroundView::setPlaybackSlider(TARNPlaybackSlider* slider)
{
    m_slider = slider;
    if (m_slider)
        connect(m_slider, &TARNPlaybackSlider::knobMoved, this, &TARNPlaybackBackgroundView::updateMask);
    updateMask();
}

void TARNPlaybackBackgroundView::setStripTop(int top)
{
    m_stripTop = top;
    updateMask();
    update();
}

QWidget* TARNPlaybackBackgroundView::hitTest(QPoint point) const
{
    const int fromTop = point.y() - m_stripTop;
    if (m_slider && fromTop >= -kHandOverBand && fromTop <= kHandOverBand)
        return m_slider;
    if (!mask().isEmpty() && !mask().contains(point))
        return nullptr;
    QWidget* child = childAt(point);
    if (child == m_slider && !m_slider->pointInside(m_slider->mapFrom(this, point)))
        child = nullptr;
    return child ? child : const_cast<TARNPlaybackBackgroundView*>(this);
}

void TARNPlaybackBackgroundView::mousePressEvent(QMouseEvent* event)
{
    // Presses that reach the strip itself near its top edge belong to the slider; the rest
    // of that press follows it there.
    if (m_slider && hitTest(event->position().toPoint()) == m_slider) {
        m_forwarding = true;
        m_slider->beginTrackingFromHandOver(m_slider->mapFrom(this, event->position()));
        return;
    }
    QWidget::mousePressEvent(event);
}

void TARNPlaybackBackgroundView::forward(QMouseEvent* event)
{
    const QPointF position = m_slider->mapFrom(this, event->position());
    QMouseEvent moved(
        event->type(), position, event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(m_slider, &moved);
}

void TARNPlaybackBackgroundView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_forwarding && m_slider)
        forward(event);
}

void TARNPlaybackBackgroundView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_forwarding && m_slider)
        forward(event);
    m_forwarding = false;
}

void TARNPlaybackBackgroundView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void TARNPlaybackBackgroundView::updateMask()
{
    // Above the strip only the slider's band and knob stand over the map; the rest of the
    // map stays clickable.
    QRegion region(0, m_stripTop, width(), height() - m_stripTop);
    if (m_slider)
        region |= m_slider->touchRegion().translated(m_slider->pos());
    setMask(region);
}

void TARNPlaybackBackgroundView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(QRect(0, m_stripTop, width(), height() - m_stripTop), QColor(255, 255, 255, 235));
}
