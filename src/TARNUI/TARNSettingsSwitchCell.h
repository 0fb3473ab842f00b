#pragma once

#include <Platform/UI/TableViewCell.h>

class QLabel;

namespace sv {
class Switch;
}

// A settings row with a title, a line of description and a switch. The switch stays with the
// cell, but a reused cell forgets the value-changed handlers of its previous row.
class TARNSettingsSwitchCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNSettingsSwitchCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] sv::Switch* cellSwitch() const { return m_cellSwitch; }

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    sv::Switch* m_cellSwitch = nullptr;
};
