#pragma once

#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableViewCell.h>

#include <QPointer>
#include <QStringList>

class QLabel;

// A settings row with a title above a segmented control made for each use of the cell: the
// screen sets the control's segments right after taking the cell, and reuse removes it.
class TARNSettingsSegmentedCell : public sv::TableViewCell {
    Q_OBJECT
public:
    static constexpr int kControlTop = 43;
    static constexpr int kControlHeight = 29;
    static constexpr int kControlMargin = 16;

    explicit TARNSettingsSegmentedCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    // Null between uses.
    [[nodiscard]] sv::SegmentedControl* cellSegmentedControl() const { return m_cellSegmentedControl; }
    // Makes the row's control with these segments and selects one.
    void setSegmentedControlWithItemsAndSelected(const QStringList& items, int selected);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    QLabel* m_titleLabel = nullptr;
    QPointer<sv::SegmentedControl> m_cellSegmentedControl;
};
