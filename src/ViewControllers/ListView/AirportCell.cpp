#include <ViewControllers/ListView/AirportCell.h>

#include <Platform/UI/TruncatingLabel.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/UIImageViewAligned.h>

#include <QLabel>

namespace {
constexpr int kMargin = 15;
constexpr int kCodeSize = 36;
constexpr int kLogoWidth = 60;
} // namespace

AirportCell::AirportCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
    , m_titleLabel(new sv::TruncatingLabel(contentView()))
    , m_subtitleLabel(new sv::TruncatingLabel(contentView()))
    , m_circularCodeView(new CircularCodeView(contentView()))
{
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
    QFont bold = m_titleLabel->font();
    bold.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(bold);
    QPalette grey = m_subtitleLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 110));
    m_subtitleLabel->setPalette(grey);
}

void AirportCell::fill(const AirportRowTexts& texts)
{
    m_titleLabel->setText(texts.title);
    m_subtitleLabel->setText(texts.subtitle);
    m_circularCodeView->setText(texts.code);
}

void AirportCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    m_circularCodeView->setGeometry(kMargin / 2, bounds.height() / 2 - kCodeSize / 2, kCodeSize, kCodeSize);
    const int left = kMargin / 2 + kCodeSize + 10;
    const int width = std::max(0, bounds.width() - left - 4);
    m_titleLabel->setGeometry(left, 6, width, m_titleLabel->sizeHint().height());
    m_subtitleLabel->setGeometry(
        left, m_titleLabel->geometry().bottom() + 2, width, m_subtitleLabel->sizeHint().height());
}

QSizeF AirportCell::sizeThatFits(QSizeF size)
{
    return QSizeF(size.width(),
        std::max(52, 6 + m_titleLabel->sizeHint().height() + 2 + m_subtitleLabel->sizeHint().height() + 8));
}

AircraftListViewCell::AircraftListViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
    , m_leftImageView(new UIImageViewAligned(contentView()))
{
    for (int i = 0; i < 4; ++i) {
        m_rows[i] = new sv::TruncatingLabel(contentView());
        m_rows[i]->setObjectName(QStringLiteral("row%1Label").arg(i + 1));
    }
    QFont bold = m_rows[0]->font();
    bold.setWeight(QFont::DemiBold);
    m_rows[0]->setFont(bold);
    for (int i = 1; i < 4; ++i) {
        QPalette grey = m_rows[i]->palette();
        grey.setColor(QPalette::WindowText, QColor(100, 100, 100));
        m_rows[i]->setPalette(grey);
    }
}

void AircraftListViewCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    m_leftImageView->setImage(QImage());
    m_leftImageView->setAlignment(UIImageViewAlignment {});
}

void AircraftListViewCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    m_leftImageView->setGeometry(kMargin / 2, bounds.height() / 2 - 20, kLogoWidth, 40);
    const int left = kMargin / 2 + kLogoWidth + 10;
    const int width = std::max(0, bounds.width() - left - 4);
    int y = 6;
    for (QLabel* row : m_rows) {
        const int height = row->sizeHint().height();
        row->setGeometry(left, y, width, height);
        y += height + 1;
    }
}

QSizeF AircraftListViewCell::sizeThatFits(QSizeF size)
{
    int height = 12;
    for (QLabel* row : m_rows)
        height += row->sizeHint().height() + 1;
    return QSizeF(size.width(), std::max(80, height));
}
