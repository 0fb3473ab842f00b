#pragma once

#include <ViewControllers/AirportDetailView/AirportBoardRows.h>

#include <Platform/UI/TableViewCell.h>

#include <QColor>

#include <array>

class CircularProgressView;
class CircularView;
class QLabel;

namespace sv {
class ImageView;
}

// The board's dark sheet, behind its cells and its screen's bars alike.
inline const QColor kBoardBackground(44, 46, 53);

// The board's first row: four rings with the shares of early, on-time, late and cancelled flights.
class AirportOverviewCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit AirportOverviewCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] CircularProgressView* earlyProgressView() const { return m_rings[0]; }
    [[nodiscard]] CircularProgressView* onTimeProgressView() const { return m_rings[1]; }
    [[nodiscard]] CircularProgressView* lateProgressView() const { return m_rings[2]; }
    [[nodiscard]] CircularProgressView* cancelledProgressView() const { return m_rings[3]; }
    void fill(const std::array<AirportBoardRows::OverviewRing, 4>& rings);
    void layoutSubviews() override;

private:
    std::array<CircularProgressView*, 4> m_rings {};
};

// One flight of the board: the other airport, flight number with terminal and gate, a status
// dot (or the live-aircraft icon), its best time and a sentence on its schedule.
class AirportBoardCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit AirportBoardCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* destinationLabel() const { return m_destinationLabel; }
    [[nodiscard]] QLabel* terminalLabel() const { return m_terminalLabel; }
    [[nodiscard]] QLabel* scheduleLabel() const { return m_scheduleLabel; }
    [[nodiscard]] QLabel* timeLabel() const { return m_timeLabel; }
    [[nodiscard]] CircularView* statusView() const { return m_statusView; }
    [[nodiscard]] sv::ImageView* activeImageView() const { return m_activeImageView; }
    [[nodiscard]] sv::ImageView* chevronImageView() const { return m_chevronImageView; }

    void fill(const AirportBoardRowContent& row, AirportBoard board);
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QLabel* m_destinationLabel = nullptr;
    QLabel* m_terminalLabel = nullptr;
    QLabel* m_scheduleLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    CircularView* m_statusView = nullptr;
    sv::ImageView* m_activeImageView = nullptr;
    sv::ImageView* m_chevronImageView = nullptr;
};
