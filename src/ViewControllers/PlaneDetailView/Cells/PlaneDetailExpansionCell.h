#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

class QLabel;

namespace sv {
class ImageView;
}

// The last row of the live, aircraft and flight sections: a title and a chevron that opens or
// closes the section's extended rows. Open, it takes the extended rows' palette, shows its
// separator and turns its chevron a quarter turn.
class PlaneDetailExpansionCell : public PlaneDetailCell {
    Q_OBJECT
public:
    static constexpr double kTurnDuration = 0.15;

    explicit PlaneDetailExpansionCell(QWidget* parent = nullptr);

    void setExpansionState(bool expanded, bool animated);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] sv::ImageView* chevronImageView() const { return m_chevronImageView; }
    [[nodiscard]] QWidget* separator() const { return m_separator; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QLabel* m_titleLabel = nullptr;
    sv::ImageView* m_chevronImageView = nullptr;
    QWidget* m_separator = nullptr;
    QColor m_titleColor;
    QColor m_separatorColor;
};
