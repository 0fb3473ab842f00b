#include "TARNSettingsSegmentedCell.h"

#include "UIKitExtensions.h"

#include <Platform/UI/SegmentedControl.h>

#include <QLabel>

TARNSettingsSegmentedCell::TARNSettingsSegmentedCell(const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(sv::TableViewCell::CellStyle::Default, reuseIdentifier, parent)
{
    m_titleLabel = new QLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(preferredFontForTextStyle(TextStyle::Body));
}

void TARNSettingsSegmentedCell::setSegmentedControlWithItemsAndSelected(const QStringList& items, int selected)
{
    if (m_cellSegmentedControl)
        m_cellSegmentedControl->deleteLater();
    m_cellSegmentedControl = new sv::SegmentedControl(items, contentView());
    m_cellSegmentedControl->setObjectName(QStringLiteral("cellSegmentedControl"));
    m_cellSegmentedControl->setGeometry(
        kControlMargin, kControlTop, std::max(0, contentView()->width() - 2 * kControlMargin), kControlHeight);
    m_cellSegmentedControl->setSelectedSegmentIndex(selected);
    // Below the title, as the first of the content's views.
    m_cellSegmentedControl->lower();
    m_cellSegmentedControl->show();
}

void TARNSettingsSegmentedCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const int width = contentView()->width();
    m_titleLabel->setGeometry(
        kControlMargin, 10, std::max(0, width - 2 * kControlMargin), m_titleLabel->sizeHint().height());
    // The control keeps the cell's width less its margins.
    if (m_cellSegmentedControl)
        m_cellSegmentedControl->setGeometry(
            kControlMargin, kControlTop, std::max(0, width - 2 * kControlMargin), kControlHeight);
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
