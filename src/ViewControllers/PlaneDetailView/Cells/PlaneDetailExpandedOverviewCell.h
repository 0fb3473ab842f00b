#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

class CircularImageView;
class CircularView;
class ProgressView;
class QLabel;
class TARNLabel;

namespace sv {
class AttributedLabel;
class LiveLabel;
} // namespace sv

// A circle with the plane glyph drawn in its fill colour: the aircraft's place on the route bar.
class FilledCircularView : public QWidget {
    Q_OBJECT
public:
    explicit FilledCircularView(QWidget* parent = nullptr);

    [[nodiscard]] QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& colour);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fillColor;
    QColor m_backgroundColor = Qt::white;
};

// The second row of the aircraft detail: the route in large codes with their cities, the
// relative, scheduled and actual or estimated times at both ends with a dot for each known
// actual or estimated time, a progress bar with the aircraft on it, the distances flown and
// still to fly, the journey time and the airline's logo. Without schedule information the row
// is short and shows only the route.
class PlaneDetailExpandedOverviewCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailExpandedOverviewCell(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* departureAirportCode() const { return m_departureAirportCode; }
    [[nodiscard]] QLabel* departureAirportCity() const { return m_departureAirportCity; }
    [[nodiscard]] QLabel* arrivalAirportCode() const { return m_arrivalAirportCode; }
    [[nodiscard]] QLabel* arrivalAirportCity() const { return m_arrivalAirportCity; }
    [[nodiscard]] sv::AttributedLabel* departureTime() const { return m_departureTime; }
    [[nodiscard]] sv::AttributedLabel* arrivalTime() const { return m_arrivalTime; }
    [[nodiscard]] QLabel* departureScheduled() const { return m_departureScheduled; }
    [[nodiscard]] TARNLabel* departureScheduledLabel() const { return m_departureScheduledLabel; }
    [[nodiscard]] QLabel* departureActual() const { return m_departureActual; }
    [[nodiscard]] TARNLabel* departureActualLabel() const { return m_departureActualLabel; }
    [[nodiscard]] QLabel* arrivalScheduled() const { return m_arrivalScheduled; }
    [[nodiscard]] TARNLabel* arrivalScheduledLabel() const { return m_arrivalScheduledLabel; }
    [[nodiscard]] QLabel* arrivalActual() const { return m_arrivalActual; }
    [[nodiscard]] TARNLabel* arrivalActualLabel() const { return m_arrivalActualLabel; }
    // The distances change with nearly every refresh of the live values: they reach the screen
    // through surfaces of their own.
    [[nodiscard]] sv::LiveLabel* distanceTravelled() const { return m_distanceTravelled; }
    [[nodiscard]] sv::LiveLabel* distanceRemaining() const { return m_distanceRemaining; }
    [[nodiscard]] QLabel* totalTravelTimeLabel() const { return m_totalTravelTimeLabel; }
    [[nodiscard]] QLabel* progressLabel() const { return m_progressLabel; }
    [[nodiscard]] CircularView* departureActCircularView() const { return m_departureActCircularView; }
    [[nodiscard]] CircularView* arrivalActCircularView() const { return m_arrivalActCircularView; }
    [[nodiscard]] FilledCircularView* circularView() const { return m_circularView; }
    [[nodiscard]] ProgressView* progressView() const { return m_progressView; }
    [[nodiscard]] CircularImageView* airlineImageView() const { return m_airlineImageView; }

    // The horizontal shifts of the time captions (the phone's layout constraints).
    void setTimeConstraints(int departure, int arrival);
    [[nodiscard]] int departureConstraint() const { return m_departureConstraint; }
    [[nodiscard]] int arrivalConstraint() const { return m_arrivalConstraint; }
    // Places the aircraft on the bar; the detail calls it with the progress it shows.
    void setProgress(double progress);

    void layoutSubviews() override;

private:
    QLabel* m_departureAirportCode = nullptr;
    QLabel* m_departureAirportCity = nullptr;
    QLabel* m_arrivalAirportCode = nullptr;
    QLabel* m_arrivalAirportCity = nullptr;
    sv::AttributedLabel* m_departureTime = nullptr;
    sv::AttributedLabel* m_arrivalTime = nullptr;
    QLabel* m_departureScheduled = nullptr;
    TARNLabel* m_departureScheduledLabel = nullptr;
    QLabel* m_departureActual = nullptr;
    TARNLabel* m_departureActualLabel = nullptr;
    QLabel* m_arrivalScheduled = nullptr;
    TARNLabel* m_arrivalScheduledLabel = nullptr;
    QLabel* m_arrivalActual = nullptr;
    TARNLabel* m_arrivalActualLabel = nullptr;
    sv::LiveLabel* m_distanceTravelled = nullptr;
    sv::LiveLabel* m_distanceRemaining = nullptr;
    QLabel* m_totalTravelTimeLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
    CircularView* m_departureActCircularView = nullptr;
    CircularView* m_arrivalActCircularView = nullptr;
    FilledCircularView* m_circularView = nullptr;
    ProgressView* m_progressView = nullptr;
    CircularImageView* m_airlineImageView = nullptr;
    int m_departureConstraint = 0;
    int m_arrivalConstraint = 25;
};
