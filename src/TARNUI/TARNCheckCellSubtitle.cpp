#include <TARNUI/TARNCheckCellSubtitle.h>

#include <TARNUI/ToggleButton.h>

#include <Platform/UI/TruncatingLabel.h>

#include <algorithm>

namespace {
constexpr int kMargin = 15;
constexpr int kToggleSize = 28;
} // namespace

TARNCheckCellSubtitle::TARNCheckCellSubtitle(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : TARNCheckCellSubtitle(true, reuseIdentifier, parent)
{
    Q_UNUSED(style);
}

TARNCheckCellSubtitle::TARNCheckCellSubtitle(bool withSubtitle, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(CellStyle::Default, reuseIdentifier, parent)
{
    m_toggleButton = new ToggleButton(contentView());
    m_toggleButton->setObjectName(QStringLiteral("toggleButton"));
    // A name too long for the row ends in an ellipsis instead of losing its last letters.
    m_titleLabel = new sv::TruncatingLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    if (withSubtitle) {
        m_subtitleLabel = new sv::TruncatingLabel(contentView());
        m_subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
        m_subtitleLabel->setTextFormat(Qt::PlainText);
        QFont font = m_subtitleLabel->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        m_subtitleLabel->setFont(font);
        QPalette palette = m_subtitleLabel->palette();
        palette.setColor(QPalette::WindowText, QColor(142, 142, 147));
        m_subtitleLabel->setPalette(palette);
    }
    layoutSubviews();
}

void TARNCheckCellSubtitle::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    if (!m_toggleButton)
        return;
    const int w = contentView()->width();
    const int h = contentView()->height();
    m_toggleButton->setGeometry(kMargin, (h - kToggleSize) / 2, kToggleSize, kToggleSize);
    const int x = kMargin + kToggleSize + kMargin;
    const int textWidth = std::max(0, w - x - kMargin);
    const bool subtitled = m_subtitleLabel && !m_subtitleLabel->text().isEmpty();
    const int titleHeight = m_titleLabel ? m_titleLabel->sizeHint().height() : 0;
    const int subtitleHeight = subtitled ? m_subtitleLabel->sizeHint().height() : 0;
    const int top = (h - titleHeight - subtitleHeight) / 2;
    if (m_titleLabel)
        m_titleLabel->setGeometry(x, top, textWidth, titleHeight);
    if (m_subtitleLabel)
        m_subtitleLabel->setGeometry(x, top + titleHeight, textWidth, subtitled ? subtitleHeight : 0);
}

QSizeF TARNCheckCellSubtitle::sizeThatFits(QSizeF size)
{
    const int titleHeight = m_titleLabel ? m_titleLabel->sizeHint().height() : 0;
    const int subtitleHeight
        = m_subtitleLabel && !m_subtitleLabel->text().isEmpty() ? m_subtitleLabel->sizeHint().height() : 0;
    return { size.width(), double(std::max(kDefaultHeight, titleHeight + subtitleHeight + 20)) };
}

TARNCheckCell::TARNCheckCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : TARNCheckCellSubtitle(false, reuseIdentifier, parent)
{
    Q_UNUSED(style);
}
