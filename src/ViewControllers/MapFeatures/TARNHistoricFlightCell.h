#pragma once

#include <TARNUI/DetailTableViewCell.h>

class QLabel;
class TARNHistoricFlight;

// A row of the flight histories (previous flights and an aircraft's history): the subtitle row,
// and under its detail one more line for a flight that carries an event, in the event's colour.
// The lists mark such a flight with a warning image; this line says what the warning is about.
class TARNHistoricFlightCell : public DetailTableViewCell {
    Q_OBJECT
public:
    explicit TARNHistoricFlightCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* eventLabel() const { return m_eventLabel; }
    // The flight's event, or no line at all for a flight without one.
    void showEventOf(const TARNHistoricFlight& flight);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    QLabel* m_eventLabel = nullptr;
};
