#pragma once

#include <ViewControllers/ListView/AirportListModel.h>

#include <Platform/UI/TableViewCell.h>

class CircularCodeView;
class QLabel;

// One airport row of the airport list and the route search: the name with its codes, the city
// and country, and the code in a circle on the left.
class AirportCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit AirportCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitleLabel; }
    [[nodiscard]] CircularCodeView* circularCodeView() const { return m_circularCodeView; }
    void fill(const AirportRowTexts& texts);

    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    CircularCodeView* m_circularCodeView = nullptr;
};

class UIImageViewAligned;

// One aircraft row of the aircraft list: the airline's logo and four lines (flight, flight data,
// aircraft, route).
class AircraftListViewCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit AircraftListViewCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] UIImageViewAligned* leftImageView() const { return m_leftImageView; }
    [[nodiscard]] QLabel* row1Label() const { return m_rows[0]; }
    [[nodiscard]] QLabel* row2Label() const { return m_rows[1]; }
    [[nodiscard]] QLabel* row3Label() const { return m_rows[2]; }
    [[nodiscard]] QLabel* row4Label() const { return m_rows[3]; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    UIImageViewAligned* m_leftImageView = nullptr;
    QLabel* m_rows[4] = {};
};
