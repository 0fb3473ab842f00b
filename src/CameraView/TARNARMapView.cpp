#include <CameraView/TARNARMapView.h>

#include <CameraView/TARNARControls.h>

#include <Platform/Map/MapView.h>

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>
#include <numbers>

// The rings and dots over the radar's map: an ordinary widget above the GL map, so that the
// map keeps its last frame while only these are painted again.
class TARNARMapFace : public QWidget {
public:
    explicit TARNARMapFace(TARNARMapView* radar)
        : QWidget(radar)
        , m_radar(radar)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_radar->paintFace(painter);
    }

private:
    TARNARMapView* m_radar;
};

TARNARMapView::TARNARMapView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (sv::MapView::canCreate()) {
        m_map = new sv::MapView(this);
        m_map->setObjectName(QStringLiteral("radarMap"));
        m_map->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_map->setFocusPolicy(Qt::NoFocus);
        m_map->setScrollEnabled(false);
        m_map->setZoomEnabled(false);
        m_map->setDoubleTapZoomEnabled(false);
        m_map->setTwoFingerTapZoomEnabled(false);
        m_map->setShowsAttribution(false);
    }
    m_face = new TARNARMapFace(this);
    m_orientationObserver = sv::NotificationCenter::defaultCenter().addObserverForName(
        sv::DeviceOrientationMonitor::kOrientationDidChangeNotification, nullptr, nullptr,
        [this](const sv::Notification&) { deviceOrientationDidChange(); });
    deviceOrientationDidChange();
    updateMapView();
}

TARNARMapView::~TARNARMapView() = default;

sv::MapView* TARNARMapView::mapView() const
{
    return m_map;
}

void TARNARMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect bounds = rect();
    m_face->setGeometry(bounds);
    if (m_map) {
        m_map->setGeometry(bounds);
        // Only the round part of the map shows: the camera picture stays in the corners.
        m_map->setMask(QRegion(bounds, QRegion::Ellipse));
    }
    updateMapView();
}

void TARNARMapView::setLocation(std::optional<sv::Coordinate2D> location)
{
    const sv::Coordinate2D coordinate = location.value_or(sv::Coordinate2D {});
    if (coordinate.latitude == m_coordinate.latitude && coordinate.longitude == m_coordinate.longitude)
        return;
    m_coordinate = coordinate;
    updateMapView();
}

void TARNARMapView::setHeading(double heading)
{
    if (m_heading == heading)
        return;
    m_heading = heading;
    updateMapView();
}

void TARNARMapView::setRange(double range)
{
    if (m_range == range)
        return;
    m_range = range;
    updateMapView();
}

void TARNARMapView::updateAnnotations(const QList<TARNARMapPin>& aircraft)
{
    QList<TARNARMapPin> pins;
    pins.reserve(aircraft.size());
    for (const TARNARMapPin& plane : aircraft) {
        TARNARMapPin pin { plane.adshex, plane.coordinate, false };
        for (const TARNARMapPin& old : std::as_const(m_pins))
            if (old.adshex == plane.adshex)
                pin.highlighted = old.highlighted;
        pins.append(pin);
    }
    if (pins == m_pins)
        return;
    m_pins = pins;
    m_face->update();
}

void TARNARMapView::highlightAnnotationWithADSHEX(const QString& adshex)
{
    bool changed = false;
    for (TARNARMapPin& pin : m_pins) {
        const bool highlighted = !adshex.isEmpty() && pin.adshex == adshex;
        changed |= pin.highlighted != highlighted;
        pin.highlighted = highlighted;
    }
    if (changed)
        m_face->update();
}

double TARNARMapView::mapRotationForOrientation(sv::DeviceOrientation orientation)
{
    switch (orientation) {
    case sv::DeviceOrientation::LandscapeLeft:
        return 1.5707943;
    case sv::DeviceOrientation::LandscapeRight:
        return -1.5707943;
    case sv::DeviceOrientation::PortraitUpsideDown:
        return 3.1415887;
    default:
        return 0;
    }
}

void TARNARMapView::deviceOrientationDidChange()
{
    const sv::DeviceOrientation orientation = sv::DeviceOrientationMonitor::shared().orientation();
    if (orientation == m_currentOrientation)
        return;
    m_currentOrientation = orientation;
    // A tablet turns its whole screen: the map inside stays as it is.
    if (cameraViewDeviceIsPad())
        return;
    m_mapRotation = mapRotationForOrientation(orientation);
    updateMapView();
}

double TARNARMapView::drawnHeading() const
{
    // Turning the map clockwise by the device's turn brings the direction that far
    // anticlockwise of the heading to the top.
    return m_heading - m_mapRotation * 180 / std::numbers::pi;
}

void TARNARMapView::updateMapView()
{
    const double halfWidth = std::max(1, width()) / 2.0;
    const double mapPointsPerPoint
        = regionDistance() / sv::metersPerMapPointAtLatitude(m_coordinate.latitude) / halfWidth;
    const sv::MapCamera::Position position { sv::mapPointForCoordinate(m_coordinate),
        std::log2(sv::kMapWorldWidth / (sv::MapCamera::kTileSize * mapPointsPerPoint)) };
    const sv::MapCamera::Position before = m_camera.position();
    m_camera.setViewportSize(size());
    m_camera.setPosition(position);
    const sv::MapCamera::Position now = m_camera.position();
    const bool moved = now.center.x != before.center.x || now.center.y != before.center.y || now.zoom != before.zoom;
    if (m_map) {
        // An unchanged camera is not set again: setting it always draws a frame.
        if (moved || m_map->size() != size())
            m_map->setCameraPosition(now);
        m_map->setHeading(drawnHeading());
    }
    const bool turned = drawnHeading() != m_shownHeading;
    m_shownHeading = drawnHeading();
    if (moved || turned)
        m_face->update();
}

QPointF TARNARMapView::pointForCoordinate(const sv::Coordinate2D& coordinate) const
{
    // Where the map puts the coordinate with north up, turned about the middle as the map is.
    const QPointF middle(width() / 2.0, height() / 2.0);
    const QPointF northUp = m_camera.pointForCoordinate(coordinate) - middle;
    const double angle = -drawnHeading() * std::numbers::pi / 180;
    return middle
        + QPointF(northUp.x() * std::cos(angle) - northUp.y() * std::sin(angle),
            northUp.x() * std::sin(angle) + northUp.y() * std::cos(angle));
}

std::optional<QPointF> TARNARMapView::pointForPin(const QString& adshex) const
{
    for (const TARNARMapPin& pin : m_pins)
        if (pin.adshex == adshex)
            return pointForCoordinate(pin.coordinate);
    return std::nullopt;
}

void TARNARMapView::paintFace(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath clip;
    clip.addEllipse(disc);
    // Without a map (no GL), a dark disc stands in for it.
    if (!m_map)
        painter.fillPath(clip, QColor(24, 44, 36, 230));
    painter.setClipPath(clip);

    const QPointF centre = disc.center();
    const double scale = width() / 2.0 / regionDistance();
    // Rings at a third, two thirds and the whole of the range, light on the dark disc and dark
    // on the map's pale land and sea.
    painter.setPen(QPen(m_map ? QColor(10, 40, 70, 150) : QColor(120, 200, 150, 120), 1));
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 3; ++ring) {
        const double r = m_range * ring / 3 * scale;
        painter.drawEllipse(centre, r, r);
    }
    // North, turned as the map is.
    const double north = -drawnHeading() * std::numbers::pi / 180;
    const QPointF northPoint(
        centre.x() + std::sin(north) * (disc.width() / 2 - 9), centre.y() - std::cos(north) * (disc.height() / 2 - 9));
    QFont small = font();
    small.setPixelSize(10);
    small.setBold(true);
    painter.setFont(small);
    if (m_map) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(northPoint, 7, 7);
    }
    painter.setPen(QColor(230, 240, 235));
    painter.drawText(QRectF(northPoint - QPointF(6, 6), QSizeF(12, 12)), Qt::AlignCenter, QStringLiteral("N"));

    for (const TARNARMapPin& pin : m_pins) {
        if (pin.highlighted)
            continue;
        painter.setPen(QPen(QColor(60, 40, 0, 200), 1));
        painter.setBrush(QColor(255, 210, 60));
        painter.drawEllipse(pointForCoordinate(pin.coordinate), 3.5, 3.5);
    }
    for (const TARNARMapPin& pin : m_pins) {
        if (!pin.highlighted)
            continue;
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor::fromRgbF(0.114f, 0.404f, 0.941f));
        painter.drawEllipse(pointForCoordinate(pin.coordinate), 5, 5);
    }
    // The user, in the middle.
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 3, 3);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
}
