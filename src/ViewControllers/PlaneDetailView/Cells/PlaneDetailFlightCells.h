#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

class PlaneDetailDaysOfOperationView;
class QLabel;
class UIImageViewAligned;

// The first row of the flight section: "Airline", the operator and the airline's logo.
class PlaneDetailFlightHeaderCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailFlightHeaderCell(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* valueLabel() const { return m_valueLabel; }
    [[nodiscard]] UIImageViewAligned* airlineImageView() const { return m_airlineImageView; }
    [[nodiscard]] QWidget* topSeparator() const { return m_topSeparator; }
    [[nodiscard]] QWidget* bottomSeparator() const { return m_bottomSeparator; }
    [[nodiscard]] QWidget* column1Container() const { return m_column1Container; }
    [[nodiscard]] QWidget* column2Container() const { return m_column2Container; }

    void layoutSubviews() override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    UIImageViewAligned* m_airlineImageView = nullptr;
    QWidget* m_topSeparator = nullptr;
    QWidget* m_bottomSeparator = nullptr;
    QWidget* m_column1Container = nullptr;
    QWidget* m_column2Container = nullptr;
};

// The weekdays on which the flight operates, under their title.
class PlaneDetailDaysOfOperationCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailDaysOfOperationCell(QWidget* parent = nullptr);

    [[nodiscard]] QWidget* separator() const { return m_separator; }
    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] PlaneDetailDaysOfOperationView* daysOfOperationView() const { return m_daysOfOperationView; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QWidget* m_separator = nullptr;
    QLabel* m_titleLabel = nullptr;
    PlaneDetailDaysOfOperationView* m_daysOfOperationView = nullptr;
};
