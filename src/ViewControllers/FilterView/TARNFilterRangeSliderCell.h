#pragma once

#include <Platform/UI/TableViewCell.h>

class FilterRangeSlider;
class QLabel;

// The editor's Altitude and Speed rows: a title and the range's text above a range slider.
class TARNFilterRangeSliderCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNFilterRangeSliderCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* cellTitle() const { return m_cellTitle; }
    [[nodiscard]] QLabel* cellRange() const { return m_cellRange; }
    [[nodiscard]] FilterRangeSlider* slider() const { return m_slider; }
    [[nodiscard]] float min() const { return m_min; }
    [[nodiscard]] float max() const { return m_max; }
    [[nodiscard]] QString unitLabel() const { return m_unitLabel; }

    // The range text "lower to upper unit": the slider's fractions of the scale `max`.
    void updateCellLabel();
    void setCellRangesWithMinAndMaxAndUnit(float min, float max, const QString& unit);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    QLabel* m_cellTitle = nullptr;
    QLabel* m_cellRange = nullptr;
    FilterRangeSlider* m_slider = nullptr;
    float m_min = 0;
    float m_max = 0;
    QString m_unitLabel;
};
