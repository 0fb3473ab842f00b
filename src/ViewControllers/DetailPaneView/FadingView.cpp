#include <ViewControllers/DetailPaneView/FadingView.h>

#include <QPainter>

#include <algorithm>

FadingView::FadingView(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_color(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FadingView::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    // A clear view stays out of the paint passes altogether.
    setVisible(alpha > 0.0);
    update();
}

void FadingView::setColor(const QColor& colour)
{
    m_color = colour;
    update();
}

void FadingView::setCircular(bool circular)
{
    m_circular = circular;
    update();
}

void FadingView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    if (!m_circular) {
        painter.fillRect(rect(), m_color);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
