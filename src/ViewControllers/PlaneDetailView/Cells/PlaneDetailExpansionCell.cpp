#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpansionCell.h>

#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/ViewAnimation.h>

#include <QLabel>
#include <QPointer>

#include <cmath>

PlaneDetailExpansionCell::PlaneDetailExpansionCell(QWidget* parent)
    : PlaneDetailCell(parent)
    , m_titleColor(59, 108, 226)
    , m_separatorColor(PlaneDetailPalette::separatorGrey())
{
    m_titleLabel = DetailLabelStyle::makeLabel(this, DetailLabelStyle::pixelFont(14, QFont::Medium), m_titleColor);
    m_chevronImageView = new sv::ImageView(this);
    m_chevronImageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_chevronImageView->setImage(
        sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("chevron")), sv::ImageRenderingMode::AlwaysTemplate));
    sv::setTintColor(m_chevronImageView, m_titleColor);
    m_separator = makeSeparator(this, m_separatorColor);
    setBackgroundColor(Qt::transparent);
}

void PlaneDetailExpansionCell::setExpansionState(bool expanded, bool animated)
{
    using namespace PlaneDetailPalette;
    setBackgroundColor(expanded ? expandedCellBackgroundColor() : QColor(Qt::transparent));
    const QColor title = expanded ? expandedCellTitleColor() : m_titleColor;
    DetailLabelStyle::setTextColor(m_titleLabel, title);
    setSeparatorColor(m_separator, expanded ? expandedCellSeparatorColor() : m_separatorColor);
    sv::setTintColor(m_chevronImageView, title);
    m_separator->setVisible(expanded);
    const double angle = expanded ? M_PI * 90 / 180 : 0;
    if (!animated) {
        sv::ViewAnimation::performWithoutAnimation([&] { m_chevronImageView->setRotation(angle); });
        return;
    }
    // A turn that is interrupted carries on from where the chevron is.
    QPointer<sv::ImageView> chevron(m_chevronImageView);
    sv::ViewAnimation::animate(kTurnDuration, 0, sv::AnimationCurve::EaseInOut, [chevron, angle] {
        if (chevron)
            chevron->setRotation(angle);
    });
}

void PlaneDetailExpansionCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    setExpansionState(false, false);
    setBackgroundColor(Qt::transparent);
    m_separator->show();
}

void PlaneDetailExpansionCell::layoutSubviews()
{
    m_titleLabel->setGeometry(15, 0, std::max(0, width() - 55), height());
    m_chevronImageView->setGeometry(width() - 30, (height() - 14) / 2, 14, 14);
    m_separator->setGeometry(0, height() - 1, width(), 1);
}
