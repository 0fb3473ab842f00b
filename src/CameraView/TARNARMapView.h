#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QList>
#include <QWidget>

#include <optional>

// One aircraft on the radar: its hex address (the pin's identity), where it is, and whether it
// is the aircraft of the highlighted label.
struct TARNARMapPin {
    QString adshex;
    sv::Coordinate2D coordinate;
    bool highlighted = false;
};

// The round radar in the camera view's corner: the ground around the user seen from above,
// a little more than the range across, turned so that the way the camera looks is up, with a
// dot for each aircraft that has a label. It takes no clicks.
class TARNARMapView : public QWidget {
    Q_OBJECT
public:
    explicit TARNARMapView(QWidget* parent = nullptr);

    // The centre; none puts it at (0, 0).
    void setLocation(std::optional<sv::Coordinate2D> location);
    void setHeading(double heading);
    // Metres: the view shows this plus two miles from edge to edge.
    void setRange(double range);
    // Pins follow the aircraft: moved when they stay, made when new, dropped when gone.
    void updateAnnotations(const QList<TARNARMapPin>& aircraft);
    // That aircraft's pin highlighted and every other not; none clears the highlight.
    void highlightAnnotationWithADSHEX(const QString& adshex);

    [[nodiscard]] const QList<TARNARMapPin>& pins() const { return m_pins; }
    [[nodiscard]] sv::Coordinate2D centerCoordinate() const { return m_coordinate; }
    [[nodiscard]] double heading() const { return m_heading; }
    // The span shown from edge to edge, in metres.
    [[nodiscard]] double regionDistance() const { return m_range + 3218.68; }
    // Where a pin's dot is drawn in the view; none for an unknown pin.
    [[nodiscard]] std::optional<QPointF> pointForPin(const QString& adshex) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QPointF pointForCoordinate(const sv::Coordinate2D& coordinate) const;

    QList<TARNARMapPin> m_pins;
    sv::Coordinate2D m_coordinate;
    double m_heading = 0;
    double m_range = 56327.0;
};
