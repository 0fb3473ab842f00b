#include <Platform/UI/PageControl.h>

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace sv {

namespace {
constexpr double kDot = 7.0;
constexpr double kSpacing = 9.0;
} // namespace

PageControl::PageControl(QWidget* parent)
    : Control(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

QSize PageControl::sizeForNumberOfPages(int pages)
{
    pages = std::max(0, pages);
    const double width = pages * kDot + std::max(0, pages - 1) * kSpacing;
    return QSize(int(std::ceil(width)) + 16, 37);
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    updateVisibility();
    updateGeometry();
    update();
}

void PageControl::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(0, m_pages - 1));
    if (page == m_current)
        return;
    m_current = page;
    update();
    emit currentPageChanged(page);
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    updateVisibility();
}

void PageControl::updateVisibility()
{
    if (m_hidesForSinglePage)
        setVisible(m_pages > 1);
}

void PageControl::setPageIndicatorTintColor(const QColor& colour)
{
    m_dot = colour;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& colour)
{
    m_currentDot = colour;
    update();
}

void PageControl::setScale(double scale)
{
    m_scale = std::max(0.01, scale);
    update();
}

double PageControl::dotCentreX(int page) const
{
    const double dotsWidth = m_pages * kDot + (m_pages - 1) * kSpacing;
    const double centre = width() / 2.0;
    const double unscaled = centre - dotsWidth / 2 + page * (kDot + kSpacing) + kDot / 2;
    return centre + (unscaled - centre) * m_scale;
}

void PageControl::userMove(int step)
{
    const int before = m_current;
    setCurrentPage(m_current + step);
    if (m_current != before)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::endTracking(QPointF position)
{
    if (!rect().contains(position.toPoint()) || m_pages < 2)
        return;
    userMove(position.x() < dotCentreX(m_current) ? -1 : 1);
}

void PageControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        event->accept();
        userMove(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    Control::keyPressEvent(event);
}

void PageControl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_pages <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    const double dotsWidth = m_pages * kDot + (m_pages - 1) * kSpacing;
    double x = width() / 2.0 - dotsWidth / 2;
    const double y = height() / 2.0 - kDot / 2;
    for (int i = 0; i < m_pages; ++i) {
        painter.setBrush(i == m_current ? m_currentDot : m_dot);
        painter.drawEllipse(QRectF(x, y, kDot, kDot));
        x += kDot + kSpacing;
    }
}

} // namespace sv
