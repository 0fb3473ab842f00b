#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>

#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/ViewAnimation.h>

#include <QLabel>
#include <QPointer>

#include <cmath>

using namespace DetailLabelStyle;

namespace {

void fill(QWidget* view, const QColor& colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

} // namespace

PlaneDetailGraphDataCell::PlaneDetailGraphDataCell(QWidget* parent)
    : PlaneDetailCell(parent)
    , m_titleColor(PlaneDetailPalette::titleColor())
    , m_valueColor(PlaneDetailPalette::valueColor())
    , m_separatorColor(PlaneDetailPalette::separatorGrey())
{
    for (QWidget*& container : m_containers) {
        container = new QWidget(this);
        container->setAutoFillBackground(true);
        container->setAttribute(Qt::WA_TransparentForMouseEvents);
        fill(container, Qt::transparent);
    }
    for (int i = 0; i < 3; ++i) {
        m_titles[i] = makeLabel(this, DetailColumnStyle::titleFont(), m_titleColor);
        m_values[i] = DetailColumnStyle::makeValueLabel<sv::LiveLabel>(this, m_valueColor);
        // The row's own white, or a column's colour while the graph shows, fills every pixel
        // under them.
        m_values[i]->setBackdrop(this);
    }
    for (sv::ImageView*& chevron : m_chevrons) {
        chevron = new sv::ImageView(this);
        chevron->setContentMode(sv::ContentMode::ScaleAspectFit);
        chevron->hide();
    }
    m_columnThreeAccessoryView = new sv::ImageView(this);
    m_columnThreeAccessoryView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_columnThreeAccessoryView->hide();
    for (sv::Button*& button : m_buttons) {
        button = new sv::Button(sv::Button::Type::Custom, this);
        button->setEnabled(false);
    }
    m_separator = makeSeparator(this, m_separatorColor);
}

QLabel* PlaneDetailGraphDataCell::columnTitle(int column) const
{
    return column >= 1 && column <= 3 ? m_titles[column - 1] : nullptr;
}

sv::LiveLabel* PlaneDetailGraphDataCell::columnValue(int column) const
{
    return column >= 1 && column <= 3 ? m_values[column - 1] : nullptr;
}

sv::Button* PlaneDetailGraphDataCell::columnButton(int column) const
{
    return column >= 1 && column <= 3 ? m_buttons[column - 1] : nullptr;
}

QWidget* PlaneDetailGraphDataCell::columnContainerView(int column) const
{
    return column >= 1 && column <= 2 ? m_containers[column - 1] : nullptr;
}

void PlaneDetailGraphDataCell::setGraphState(bool showing, bool animated)
{
    m_showingGraph = showing;
    fill(m_containers[0], showing ? altitudeSeriesColor() : QColor(Qt::transparent));
    fill(m_containers[1], showing ? speedSeriesColor() : QColor(Qt::transparent));
    for (int i = 0; i < 2; ++i) {
        setTextColor(m_titles[i], showing ? QColor(Qt::white) : m_titleColor);
        setTextColor(m_values[i], showing ? QColor::fromRgbF(1, 1, 1, 0.65f) : m_valueColor);
        sv::setTintColor(m_chevrons[i], showing ? QColor(Qt::white) : QColor());
    }
    const double angle = showing ? M_PI * 90 / 180 : 0;
    QPointer<sv::ImageView> first(m_chevrons[0]);
    QPointer<sv::ImageView> second(m_chevrons[1]);
    const auto turn = [first, second, angle] {
        for (const auto& chevron : { first, second }) {
            if (chevron)
                chevron->setRotation(angle);
        }
    };
    if (animated)
        sv::ViewAnimation::animate(kTurnDuration, 0, sv::AnimationCurve::EaseInOut, turn);
    else
        sv::ViewAnimation::performWithoutAnimation(turn);
}

void PlaneDetailGraphDataCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    setGraphState(false, false);
    for (sv::Button* button : m_buttons) {
        button->removeAllTargets();
        button->setEnabled(false);
    }
    for (int i = 0; i < 3; ++i) {
        m_titles[i]->show();
        m_values[i]->show();
    }
    m_chevrons[0]->hide();
    m_chevrons[1]->hide();
    m_columnThreeAccessoryView->hide();
    setSeparatorColor(m_separator, PlaneDetailPalette::separatorGrey());
}

void PlaneDetailGraphDataCell::layoutSubviews()
{
    using Three = PlaneDetailThreeColumnCell;
    const double width = this->width();
    const double columnWidth = width / 3;
    for (int i = 0; i < 3; ++i) {
        const double left = i * columnWidth;
        const double textLeft = left + Three::kSideInset;
        const double textWidth = columnWidth - Three::kSideInset - (i < 2 ? 24 : 30);
        if (i < 2)
            m_containers[i]->setGeometry(QRectF(left, 0, columnWidth, height()).toRect());
        m_titles[i]->setGeometry(QRectF(textLeft, Three::kTitleTop, textWidth, Three::kTitleHeight).toRect());
        m_values[i]->setGeometry(QRectF(textLeft, Three::kValueTop, textWidth, Three::kValueHeight).toRect());
        m_buttons[i]->setGeometry(QRectF(left, 0, columnWidth, height()).toRect());
    }
    for (int i = 0; i < 2; ++i)
        m_chevrons[i]->setGeometry(QRectF((i + 1) * columnWidth - 22, (height() - 12) / 2, 12, 12).toRect());
    m_columnThreeAccessoryView->setGeometry(QRectF(width - 34, (height() - 20) / 2, 20, 20).toRect());
    for (sv::Button* button : m_buttons)
        button->raise();
    m_separator->setGeometry(0, height() - 1, int(width), 1);
}
