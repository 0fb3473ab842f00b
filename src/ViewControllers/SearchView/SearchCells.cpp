#include <ViewControllers/SearchView/SearchCells.h>

#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <TARNUI/ProgressView.h>

#include <QLabel>

namespace {
constexpr int kImageSize = 36;
constexpr int kCodeSize = 36;
constexpr int kMargin = 15;
} // namespace

sv::AttributedString attributedText(const QString& text, const SearchTextStyling& styling, const QColor& highlightColor)
{
    sv::AttributedString styled(text);
    if (styling.lightFrom) {
        QFont light;
        light.setPointSizeF(16);
        light.setWeight(QFont::Light);
        sv::TextAttributes attributes;
        attributes.font = light;
        styled.addAttributes(attributes, *styling.lightFrom, int(text.size()) - *styling.lightFrom);
    }
    for (const TextRange& range : styling.highlights) {
        sv::TextAttributes highlight;
        highlight.backgroundColor = highlightColor;
        styled.addAttributes(highlight, range.start, range.length);
    }
    return styled;
}

SearchCell::SearchCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
{
    setBackgroundView(nullptr);
    setBackgroundColor(Qt::transparent);
}

SearchResultCell::SearchResultCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : SearchCell(style, reuseIdentifier, parent)
{
    QWidget* content = contentView();
    m_leftImageView = new sv::ImageView(content);
    m_leftImageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_rightImageView = new sv::ImageView(content);
    m_rightImageView->setImage(
        sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("history")), sv::ImageRenderingMode::AlwaysTemplate));
    m_rightImageView->hide();
    m_titleLabel = new sv::AttributedLabel(content);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(titleFont);
    m_subtitleLabel = new sv::AttributedLabel(content);
    m_subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
    m_subtitleLabel->setTextColor(QColor(90, 90, 90));
    m_circularCodeView = new CircularCodeView(content);
    m_circularCodeView->hide();
}

void SearchResultCell::setTrailingLayoutConstraints(int constant)
{
    m_titleTrailing = constant;
    setNeedsLayout();
}

void SearchResultCell::prepareForReuse()
{
    SearchCell::prepareForReuse();
    m_leftImageView->setImage(QImage());
    m_rightImageView->hide();
    m_circularCodeView->hide();
    setTrailingLayoutConstraints(0);
}

void SearchResultCell::layoutSubviews()
{
    SearchCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    const int middle = bounds.height() / 2;
    m_leftImageView->setGeometry(kMargin / 2, middle - kImageSize / 2, kImageSize, kImageSize);
    m_circularCodeView->setGeometry(kMargin / 2, middle - kCodeSize / 2, kCodeSize, kCodeSize);
    const int textLeft = kMargin / 2 + kImageSize + 10;
    const int rightSpace = m_rightImageView->isVisible() ? 24 + m_titleTrailing : m_titleTrailing;
    m_rightImageView->setGeometry(bounds.width() - 24 - 4, middle - 10, 20, 20);
    const int width = std::max(0, bounds.width() - textLeft - rightSpace - 4);
    m_titleLabel->setGeometry(textLeft, 6, width, m_titleLabel->heightForWidth(width));
    m_subtitleLabel->setGeometry(
        textLeft, m_titleLabel->geometry().bottom() + 2, width, m_subtitleLabel->heightForWidth(width));
}

QSizeF SearchResultCell::sizeThatFits(QSizeF size)
{
    const int width = std::max(40, int(size.width()) - 80);
    const int height = 6 + m_titleLabel->heightForWidth(width) + 2 + m_subtitleLabel->heightForWidth(width) + 8;
    return QSizeF(size.width(), std::max(56, height));
}

SearchTooltipCell::SearchTooltipCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
    , m_explanatoryLabel(new QLabel(contentView()))
{
    m_explanatoryLabel->setObjectName(QStringLiteral("explanatoryLabel"));
    m_explanatoryLabel->setWordWrap(true);
    m_explanatoryLabel->setAlignment(Qt::AlignCenter);
    m_explanatoryLabel->setText(
        sv::localizedString("Type a flight number, callsign, tail number, location or airport to get instant results"));
    QPalette palette = m_explanatoryLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(110, 110, 110));
    m_explanatoryLabel->setPalette(palette);
}

void SearchTooltipCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    m_explanatoryLabel->setGeometry(contentView()->rect().adjusted(kMargin, 8, -kMargin, -8));
}

QSizeF SearchTooltipCell::sizeThatFits(QSizeF size)
{
    const int width = std::max(40, int(size.width()) - 2 * kMargin);
    return QSizeF(size.width(), m_explanatoryLabel->heightForWidth(width) + 16);
}

SearchTableHeaderFooterView::SearchTableHeaderFooterView(const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewHeaderFooterView(reuseIdentifier, parent)
{
}

void SearchTableHeaderFooterView::setAccessoryView(QWidget* view)
{
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->deleteLater();
    m_accessoryView = view;
    if (view) {
        view->setParent(contentView());
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->show();
    }
    layoutSubviews();
}

void SearchTableHeaderFooterView::prepareForReuse()
{
    sv::TableViewHeaderFooterView::prepareForReuse();
    setAccessoryView(nullptr);
}

void SearchTableHeaderFooterView::layoutSubviews()
{
    sv::TableViewHeaderFooterView::layoutSubviews();
    if (!m_accessoryView)
        return;
    const QRect label = textLabel()->geometry();
    const QRect content = contentView()->rect();
    const int width = m_accessoryView->width();
    m_accessoryView->setGeometry(
        content.right() + 1 - width - label.left(), label.center().y() - label.height() / 2, width, label.height());
}
