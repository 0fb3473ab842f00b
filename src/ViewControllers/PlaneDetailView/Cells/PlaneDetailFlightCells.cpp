#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>

#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/UIImageViewAligned.h>

#include <QLabel>

using namespace DetailLabelStyle;

PlaneDetailFlightHeaderCell::PlaneDetailFlightHeaderCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    m_column1Container = new QWidget(this);
    m_column2Container = new QWidget(this);
    m_titleLabel = makeLabel(m_column1Container, DetailColumnStyle::titleFont(), PlaneDetailPalette::titleColor());
    m_valueLabel = makeLabel(m_column1Container, DetailColumnStyle::valueFont(), PlaneDetailPalette::valueColor());
    m_airlineImageView = new UIImageViewAligned(m_column2Container);
    m_topSeparator = makeSeparator(this, PlaneDetailPalette::separatorGrey());
    m_bottomSeparator = makeSeparator(this, PlaneDetailPalette::separatorGrey());
}

void PlaneDetailFlightHeaderCell::layoutSubviews()
{
    using Three = PlaneDetailThreeColumnCell;
    const int w = width();
    const int logoWidth = std::min(120, w / 3);
    m_column1Container->setGeometry(0, 0, w - logoWidth - 15, height());
    m_column2Container->setGeometry(w - logoWidth - 15, 0, logoWidth, height());
    m_titleLabel->setGeometry(QRectF(
        Three::kSideInset, Three::kTitleTop, m_column1Container->width() - Three::kSideInset, Three::kTitleHeight)
                                  .toRect());
    m_valueLabel->setGeometry(QRectF(
        Three::kSideInset, Three::kValueTop, m_column1Container->width() - Three::kSideInset, Three::kValueHeight)
                                  .toRect());
    m_airlineImageView->setGeometry(0, 10, logoWidth, std::max(0, height() - 20));
    m_topSeparator->setGeometry(0, 0, w, 1);
    m_bottomSeparator->setGeometry(0, height() - 1, w, 1);
}

PlaneDetailDaysOfOperationCell::PlaneDetailDaysOfOperationCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    m_titleLabel = makeLabel(this, DetailColumnStyle::titleFont(), PlaneDetailPalette::titleColor());
    m_daysOfOperationView = new PlaneDetailDaysOfOperationView(this);
    m_separator = makeSeparator(this, PlaneDetailPalette::separatorGrey());
}

void PlaneDetailDaysOfOperationCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    setAlpha(m_titleLabel, 1);
    sv::setAlpha(m_daysOfOperationView, 1);
}

void PlaneDetailDaysOfOperationCell::layoutSubviews()
{
    using Three = PlaneDetailThreeColumnCell;
    const int w = width();
    m_titleLabel->setGeometry(
        QRectF(Three::kSideInset, Three::kTitleTop, w - 2 * Three::kSideInset, Three::kTitleHeight).toRect());
    m_daysOfOperationView->setGeometry(QRectF(Three::kSideInset, 34, w - 2 * Three::kSideInset, 30).toRect());
    m_separator->setGeometry(0, height() - 1, w, 1);
}
