#include <Platform/UI/TableViewHeaderFooterView.h>

#include <Platform/UI/OwnedView.h>

#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace sv {

namespace {
constexpr int kHeaderFooterMargin = 15;
const QColor kGroupedTextColour(109, 109, 114);
const QColor kPlainBackground(247, 247, 247);
} // namespace

TableViewHeaderFooterView::TableViewHeaderFooterView(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

QLabel* TableViewHeaderFooterView::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new QLabel(m_contentView);
        m_textLabel->setObjectName(QStringLiteral("textLabel"));
        m_textLabel->setTextFormat(Qt::PlainText);
        setGroupedAppearance(m_grouped, m_footer);
        m_textLabel->show();
        setNeedsLayout();
    }
    return m_textLabel;
}

QLabel* TableViewHeaderFooterView::detailTextLabel()
{
    if (!m_detailTextLabel) {
        m_detailTextLabel = new QLabel(m_contentView);
        m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
        m_detailTextLabel->setTextFormat(Qt::PlainText);
        m_detailTextLabel->show();
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

void TableViewHeaderFooterView::setBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_backgroundView, view, this))
        return;
    if (view)
        view->lower();
    setNeedsLayout();
    update();
}

void TableViewHeaderFooterView::setGroupedAppearance(bool grouped, bool footer)
{
    m_grouped = grouped;
    m_footer = footer;
    if (!m_textLabel)
        return;
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, grouped ? kGroupedTextColour : QColor(Qt::black));
    m_textLabel->setPalette(palette);
    QFont font = m_textLabel->font();
    font.setBold(!grouped);
    m_textLabel->setFont(font);
    m_textLabel->setWordWrap(grouped && footer);
    update();
}

void TableViewHeaderFooterView::setNeedsLayout()
{
    if (!m_inLayout)
        layoutSubviews();
}

void TableViewHeaderFooterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TableViewHeaderFooterView::layoutSubviews()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    m_contentView->setGeometry(rect());
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_textLabel) {
        const int w = std::max(0, width() - 2 * kHeaderFooterMargin);
        const int th = m_textLabel->wordWrap() ? m_textLabel->heightForWidth(w) : m_textLabel->sizeHint().height();
        // Grouped headers sit on the section below them, footers under the section above.
        const int y = !m_grouped ? (height() - th) / 2 : (m_footer ? 6 : std::max(0, height() - th - 6));
        m_textLabel->setGeometry(kHeaderFooterMargin, y, w, th);
        if (m_detailTextLabel)
            m_detailTextLabel->setGeometry(kHeaderFooterMargin, y + th, w, m_detailTextLabel->sizeHint().height());
    }
    m_inLayout = false;
}

QSizeF TableViewHeaderFooterView::sizeThatFits(QSizeF size)
{
    if (QLayout* layout = m_contentView->layout()) {
        const int w = int(size.width());
        const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
        return { size.width(), double(h) };
    }
    if (!m_textLabel || m_textLabel->text().isEmpty())
        return { size.width(), 0.0 };
    const int w = std::max(1, int(size.width()) - 2 * kHeaderFooterMargin);
    const int th = m_textLabel->wordWrap() ? m_textLabel->heightForWidth(w) : m_textLabel->sizeHint().height();
    const int dh
        = m_detailTextLabel && !m_detailTextLabel->text().isEmpty() ? m_detailTextLabel->sizeHint().height() : 0;
    return { size.width(), double(th + dh + (m_grouped ? 14 : 8)) };
}

void TableViewHeaderFooterView::prepareForReuse() { }

void TableViewHeaderFooterView::paintEvent(QPaintEvent*)
{
    if (m_grouped || m_backgroundView)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kPlainBackground);
}

} // namespace sv
