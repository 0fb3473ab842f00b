#include <Platform/UI/ActivityIndicatorView.h>

#include <QPainter>

#include <cmath>

namespace sv {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 1000 / kSpokes;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % kSpokes;
        update();
    });
    if (m_hidesWhenStopped)
        QWidget::setVisible(false);
}

void ActivityIndicatorView::setStyle(Style style)
{
    m_style = style;
    updateGeometry();
    update();
}

QColor ActivityIndicatorView::color() const
{
    if (m_colour.isValid())
        return m_colour;
    return m_style == Style::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
}

void ActivityIndicatorView::setColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (hides && !m_animating)
        hide();
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    if (m_hidesWhenStopped)
        show();
    updateTimer();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_hidesWhenStopped)
        hide();
    updateTimer();
}

void ActivityIndicatorView::updateTimer()
{
    if (m_animating && isVisible())
        m_timer.start(kStepMs);
    else
        m_timer.stop();
}

void ActivityIndicatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void ActivityIndicatorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

QSize ActivityIndicatorView::sizeHint() const
{
    return m_style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicatorView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(width(), height()) / 2.0;
    const double thickness = std::max(1.5, radius / 5);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor ink = color();
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is darkest; the ones behind it fade.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        ink.setAlphaF(float(1.0 - 0.75 * age / double(kSpokes - 1)));
        painter.setPen(QPen(ink, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + thickness / 2));
        painter.restore();
    }
}

} // namespace sv
