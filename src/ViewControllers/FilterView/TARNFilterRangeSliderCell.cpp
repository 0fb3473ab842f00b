#include <ViewControllers/FilterView/TARNFilterRangeSliderCell.h>

#include <ViewControllers/FilterView/FilterRangeSlider.h>

#include <Platform/UI/Localization.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QLabel>

namespace {
constexpr int kSideMargin = 15;
constexpr int kTitleHeight = 28;
} // namespace

TARNFilterRangeSliderCell::TARNFilterRangeSliderCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
    , m_cellTitle(new sv::TruncatingLabel(contentView()))
    , m_cellRange(new sv::TruncatingLabel(contentView()))
    , m_slider(new FilterRangeSlider(contentView()))
{
    m_cellTitle->setObjectName(QStringLiteral("cellTitle"));
    m_cellRange->setObjectName(QStringLiteral("cellRange"));
    m_slider->setObjectName(QStringLiteral("slider"));
    m_cellRange->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = m_cellRange->palette();
    palette.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_cellRange->setPalette(palette);
    updateCellLabel();
}

void TARNFilterRangeSliderCell::updateCellLabel()
{
    const float lower = m_max * m_slider->min();
    const float upper = m_max * m_slider->max();
    m_cellRange->setText(
        sv::localizedString("%1 to %2 %3")
            .arg(QString::number(double(lower), 'f', 0), QString::number(double(upper), 'f', 0), m_unitLabel));
}

void TARNFilterRangeSliderCell::setCellRangesWithMinAndMaxAndUnit(float min, float max, const QString& unit)
{
    m_min = min;
    m_max = max;
    m_unitLabel = unit;
    updateCellLabel();
}

void TARNFilterRangeSliderCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect().adjusted(kSideMargin, 4, -kSideMargin, -4);
    const int half = bounds.width() / 2;
    m_cellTitle->setGeometry(bounds.x(), bounds.y(), half, kTitleHeight);
    m_cellRange->setGeometry(bounds.x() + half, bounds.y(), bounds.width() - half, kTitleHeight);
    m_slider->setGeometry(bounds.x(), bounds.y() + kTitleHeight, bounds.width(), bounds.height() - kTitleHeight);
}

void TARNFilterRangeSliderCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    m_slider->setDelegate(nullptr);
}
