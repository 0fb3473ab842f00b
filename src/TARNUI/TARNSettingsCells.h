#pragma once

#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableViewCell.h>

#include <QLabel>
#include <QPointer>
#include <QStringList>

namespace sv {
class Switch;
} // namespace sv

// A settings row with a title, a description under it and a switch at its right. The switch
// stays with the cell; a reused cell keeps none of the value-changed actions of its previous
// row, so the screen attaches its own again.
class TARNSettingsSwitchCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNSettingsSwitchCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] sv::Switch* cellSwitch() const { return m_cellSwitch; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    sv::Switch* m_cellSwitch = nullptr;
};

// A settings row with a title above a segmented control that is made for each use of the
// cell: setSegmentedControlWithItemsAndSelected puts one 43 points down with 16 points either
// side, below the row's own views; reuse takes it away.
class TARNSettingsSegmentedCell : public sv::TableViewCell {
    Q_OBJECT
public:
    static constexpr int kControlTop = 43;
    static constexpr int kControlHeight = 29;
    static constexpr int kControlMargin = 16;

    explicit TARNSettingsSegmentedCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    // Null between uses.
    [[nodiscard]] sv::SegmentedControl* cellSegmentedControl() const { return m_cellSegmentedControl; }
    void setSegmentedControlWithItemsAndSelected(const QStringList& items, int selected);

    void prepareForReuse() override;
    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    void placeSegmentedControl();
    QLabel* m_titleLabel = nullptr;
    QPointer<sv::SegmentedControl> m_cellSegmentedControl;
};
