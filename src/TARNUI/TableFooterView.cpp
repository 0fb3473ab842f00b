#include <TARNUI/TableFooterView.h>

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <climits>

TableFooterView::TableFooterView(const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewHeaderFooterView(reuseIdentifier, parent)
{
    m_label = new QLabel(contentView());
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(0, 0, 0, 0);
    m_label->setWordWrap(true);
    m_label->show();
}

int TableFooterView::wrappedHeight(int width) const
{
    // The text's own bounding box at the label's font, unlimited in height.
    const QFontMetrics metrics(m_label->font());
    return metrics.boundingRect(QRect(0, 0, std::max(0, width), INT_MAX), Qt::TextWordWrap, m_label->text()).height();
}

void TableFooterView::layoutSubviews()
{
    sv::TableViewHeaderFooterView::layoutSubviews();
    if (!m_label || m_label->text().isEmpty())
        return;
    const int contentWidth = contentView()->width();
    const int width = contentWidth - 2 * kSideMargin;
    m_label->setGeometry(kSideMargin, kTopMargin, width, wrappedHeight(width));
}

QSizeF TableFooterView::sizeThatFits(QSizeF size)
{
    if (!m_label || m_label->text().isEmpty())
        return { size.width(), 0.0 };
    return { size.width(), double(kTopMargin + wrappedHeight(int(size.width()) - 2 * kSideMargin) + kTopMargin) };
}
