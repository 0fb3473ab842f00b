#include "TARNSettingsSwitchCell.h"

#include "UIKitExtensions.h"

#include <Platform/UI/Switch.h>

#include <QLabel>

namespace {
constexpr int kMargin = 16;
constexpr int kLabelGap = 2;
} // namespace

TARNSettingsSwitchCell::TARNSettingsSwitchCell(const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(sv::TableViewCell::CellStyle::Default, reuseIdentifier, parent)
{
    m_titleLabel = new QLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(preferredFontForTextStyle(TextStyle::Body));
    m_descriptionLabel = new QLabel(contentView());
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setFont(preferredFontForTextStyle(TextStyle::Footnote));
    QPalette palette = m_descriptionLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    m_descriptionLabel->setPalette(palette);
    m_cellSwitch = new sv::Switch(contentView());
    m_cellSwitch->setObjectName(QStringLiteral("cellSwitch"));
}

void TARNSettingsSwitchCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QSize content = contentView()->size();
    const QSize switchSize = m_cellSwitch->sizeHint();
    m_cellSwitch->setGeometry(content.width() - kMargin - switchSize.width(),
        (content.height() - switchSize.height()) / 2, switchSize.width(), switchSize.height());
    const int textWidth = std::max(0, m_cellSwitch->x() - 2 * kMargin);
    const int titleHeight = m_titleLabel->sizeHint().height();
    const int descriptionHeight = m_descriptionLabel->text().isEmpty() ? 0 : m_descriptionLabel->sizeHint().height();
    const int top = (content.height() - titleHeight - (descriptionHeight ? descriptionHeight + kLabelGap : 0)) / 2;
    m_titleLabel->setGeometry(kMargin, top, textWidth, titleHeight);
    m_descriptionLabel->setGeometry(kMargin, top + titleHeight + kLabelGap, textWidth, descriptionHeight);
}

void TARNSettingsSwitchCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    // The next row attaches its own handler; none of this row's may survive.
    m_cellSwitch->removeAllTargets(sv::ControlEvent::ValueChanged);
}
