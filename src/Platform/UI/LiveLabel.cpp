#include <Platform/UI/LiveLabel.h>

#include <Platform/UI/SubSurface.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <tuple>

namespace sv {

LiveLabel::LiveLabel(QWidget* parent)
    : QWidget(parent)
{
}

void LiveLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    redraw();
}

void LiveLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    redraw();
}

void LiveLabel::setMinimumScaleFactor(double factor)
{
    const double bounded = std::clamp(factor, 0.01, 1.0);
    if (bounded == m_minimumScaleFactor)
        return;
    m_minimumScaleFactor = bounded;
    redraw();
}

QFont LiveLabel::shownFont() const
{
    return fontShrunkToFit(font(), m_text, contentsRect().width(), m_minimumScaleFactor);
}

QString LiveLabel::shownText() const
{
    const QRect room = contentsRect();
    const QFont drawn = shownFont();
    // Measured as QLabel measures its size hint, so that a text ends in an ellipsis exactly where
    // a label's would.
    if (QFontMetrics(drawn).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, m_text).width() <= room.width())
        return m_text;
    return QFontMetricsF(drawn).elidedText(m_text, Qt::ElideRight, room.width());
}

void LiveLabel::setBackdrop(QWidget* backdrop)
{
    delete m_surface;
    m_surface = backdrop ? new SubSurface(this, backdrop) : nullptr;
    if (!m_surface)
        return;
    m_surface->setArea(rect());
    m_surface->setActive(isVisible());
}

void LiveLabel::redraw()
{
    // Nothing but the label's own rectangle changes.
    if (m_surface)
        m_surface->update();
    else
        update();
}

void LiveLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QRect area = contentsRect();
    Qt::Alignment align = QStyle::visualAlignment(direction, m_alignment);
    const QFont drawn = shownFont();
    if (drawn != font()) {
        std::tie(area, align) = areaOnOwnBaseline(area, align, font(), drawn);
        painter.setFont(drawn);
    }
    const int flags = int(align) | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), shownText(), foregroundRole());
}

bool LiveLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (m_surface)
            m_surface->setArea(rect());
        break;
    // While the label is out of sight its surface stops following the window.
    case QEvent::Show:
    case QEvent::Hide:
        if (m_surface)
            m_surface->setActive(event->type() == QEvent::Show);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace sv
