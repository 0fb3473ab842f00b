#include <TARNUI/TARNSettingsCells.h>

#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TruncatingLabel.h>

#include <algorithm>

namespace {
constexpr int kSettingsCellMargin = 16;
} // namespace

TARNSettingsSwitchCell::TARNSettingsSwitchCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(CellStyle::Default, reuseIdentifier, parent)
{
    Q_UNUSED(style);
    m_titleLabel = new sv::TruncatingLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_descriptionLabel = new QLabel(contentView());
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setWordWrap(true);
    QFont font = m_descriptionLabel->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    m_descriptionLabel->setFont(font);
    QPalette palette = m_descriptionLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_descriptionLabel->setPalette(palette);
    m_cellSwitch = new sv::Switch(contentView());
    m_cellSwitch->setObjectName(QStringLiteral("cellSwitch"));
    layoutSubviews();
}

void TARNSettingsSwitchCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    m_cellSwitch->removeAllTargets(sv::ControlEvent::ValueChanged);
}

void TARNSettingsSwitchCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    if (!m_cellSwitch)
        return;
    const int w = contentView()->width();
    const int h = contentView()->height();
    const QSize switchSize = m_cellSwitch->sizeHint();
    m_cellSwitch->setGeometry(w - kSettingsCellMargin - switchSize.width(), (h - switchSize.height()) / 2,
        switchSize.width(), switchSize.height());
    const int textWidth = std::max(0, w - 3 * kSettingsCellMargin - switchSize.width());
    const int titleHeight = m_titleLabel->sizeHint().height();
    const int descriptionHeight
        = m_descriptionLabel->text().isEmpty() ? 0 : m_descriptionLabel->heightForWidth(textWidth);
    const int top = std::max(6, (h - titleHeight - descriptionHeight - 2) / 2);
    m_titleLabel->setGeometry(kSettingsCellMargin, top, textWidth, titleHeight);
    m_descriptionLabel->setGeometry(kSettingsCellMargin, top + titleHeight + 2, textWidth, descriptionHeight);
}

QSizeF TARNSettingsSwitchCell::sizeThatFits(QSizeF size)
{
    const int textWidth = std::max(1, int(size.width()) - 3 * kSettingsCellMargin - m_cellSwitch->sizeHint().width());
    const int descriptionHeight
        = m_descriptionLabel->text().isEmpty() ? 0 : m_descriptionLabel->heightForWidth(textWidth);
    return { size.width(),
        double(std::max(kDefaultHeight, m_titleLabel->sizeHint().height() + descriptionHeight + 22)) };
}

TARNSettingsSegmentedCell::TARNSettingsSegmentedCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(CellStyle::Default, reuseIdentifier, parent)
{
    Q_UNUSED(style);
    m_titleLabel = new sv::TruncatingLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    layoutSubviews();
}

void TARNSettingsSegmentedCell::setSegmentedControlWithItemsAndSelected(const QStringList& items, int selected)
{
    // A cell not yet shown has had no resize event: lay it out for its present width first.
    layoutSubviews();
    auto* control = new sv::SegmentedControl(items, contentView());
    control->setObjectName(QStringLiteral("cellSegmentedControl"));
    m_cellSegmentedControl = control;
    placeSegmentedControl();
    control->setSelectedSegmentIndex(selected);
    // Below the row's own views, as if inserted at index 0 of the content view.
    control->lower();
    control->show();
}

void TARNSettingsSegmentedCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    if (m_cellSegmentedControl) {
        m_cellSegmentedControl->hide();
        m_cellSegmentedControl->setParent(nullptr);
        m_cellSegmentedControl->deleteLater();
        m_cellSegmentedControl = nullptr;
    }
}

void TARNSettingsSegmentedCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    if (!m_titleLabel)
        return;
    const int w = contentView()->width();
    m_titleLabel->setGeometry(
        kSettingsCellMargin, 12, std::max(0, w - 2 * kSettingsCellMargin), m_titleLabel->sizeHint().height());
    placeSegmentedControl();
}

void TARNSettingsSegmentedCell::placeSegmentedControl()
{
    sv::SegmentedControl* control = m_cellSegmentedControl;
    if (!control)
        return;
    // The control keeps its margins as the row's width changes. Equal segments, unless one
    // title would not fit its share ("Use airport timezone" in a popover): then each segment is
    // as wide as its title asks.
    const int width = std::max(0, contentView()->width() - 2 * kControlMargin);
    control->setGeometry(kControlMargin, kControlTop, width, kControlHeight);
    control->setApportionsSegmentWidthsByContent(false);
    control->setApportionsSegmentWidthsByContent(control->sizeHint().width() > width);
}

QSizeF TARNSettingsSegmentedCell::sizeThatFits(QSizeF size)
{
    return { size.width(), double(kControlTop + kControlHeight + 15) };
}
