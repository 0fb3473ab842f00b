#pragma once

#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapCamera.h>
#include <Platform/Map/MapGeometry.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace sv {
class MapView;
}

// One aircraft on the radar: its hex address (the pin's identity), where it is, and whether it
// is the aircraft of the highlighted label.
struct TARNARMapPin {
    QString adshex;
    sv::Coordinate2D coordinate;
    bool highlighted = false;

    friend bool operator==(const TARNARMapPin&, const TARNARMapPin&) = default;
};

// The round radar in the camera view's corner: the map of the ground around the user seen from
// above, a little more than the range from the middle to the edge, turned so that the way the
// camera looks is up, with range rings and a dot for each aircraft that has a label. On a phone
// the map inside turns with the device as well, so that it stays level for a user holding the
// device sideways; the round frame stays. It takes no clicks. The map is drawn again only when
// what it shows changes: the place, the heading, the range, the device's turn or a tile.
class TARNARMapView : public QWidget {
    Q_OBJECT
public:
    // Metres added to the range on every side, so that aircraft at the range stay inside.
    static constexpr double kMargin = 3218.68;

    explicit TARNARMapView(QWidget* parent = nullptr);
    ~TARNARMapView() override;

    // The centre; none puts it at (0, 0).
    void setLocation(std::optional<sv::Coordinate2D> location);
    void setHeading(double heading);
    // Metres: the view shows this plus two miles from the middle to the edge.
    void setRange(double range);
    // Pins follow the aircraft: moved when they stay, made when new, dropped when gone.
    void updateAnnotations(const QList<TARNARMapPin>& aircraft);
    // That aircraft's pin highlighted and every other not; none clears the highlight.
    void highlightAnnotationWithADSHEX(const QString& adshex);

    [[nodiscard]] const QList<TARNARMapPin>& pins() const { return m_pins; }
    [[nodiscard]] sv::Coordinate2D centerCoordinate() const { return m_coordinate; }
    [[nodiscard]] double heading() const { return m_heading; }
    // The distance shown from the middle to the edge, in metres.
    [[nodiscard]] double regionDistance() const { return float(m_range + kMargin); }
    // Where a pin's dot is drawn in the view; none for an unknown pin.
    [[nodiscard]] std::optional<QPointF> pointForPin(const QString& adshex) const;

    // How far the map inside is turned for the device's orientation, radians clockwise: a
    // quarter turn either way held sideways, a half turn upside down, none otherwise.
    [[nodiscard]] static double mapRotationForOrientation(sv::DeviceOrientation orientation);
    [[nodiscard]] sv::DeviceOrientation currentOrientation() const { return m_currentOrientation; }
    [[nodiscard]] double mapRotation() const { return m_mapRotation; }
    // The map under the rings; none where the platform has no GL.
    [[nodiscard]] sv::MapView* mapView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TARNARMapFace;
    void paintFace(QPainter& painter);
    void deviceOrientationDidChange();
    // Brings the map's place, zoom and turn in line with the centre, range, heading and the
    // device's turn, then redraws the rings and dots when anything moved.
    void updateMapView();
    // The way that is up on screen, degrees clockwise from north.
    [[nodiscard]] double drawnHeading() const;
    [[nodiscard]] QPointF pointForCoordinate(const sv::Coordinate2D& coordinate) const;

    QPointer<sv::MapView> m_map;
    QWidget* m_face = nullptr;
    sv::MapCamera m_camera;
    QList<TARNARMapPin> m_pins;
    sv::Coordinate2D m_coordinate;
    double m_heading = 0;
    double m_range = 56327.0;
    sv::DeviceOrientation m_currentOrientation = sv::DeviceOrientation::Unknown;
    double m_mapRotation = 0;
    double m_shownHeading = 0;
    sv::NotificationObserver m_orientationObserver;
};
