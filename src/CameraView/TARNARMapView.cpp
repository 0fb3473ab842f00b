#include <CameraView/TARNARMapView.h>

#include <Platform/Map/SphericalGeometry.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

TARNARMapView::TARNARMapView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TARNARMapView::setLocation(std::optional<sv::Coordinate2D> location)
{
    m_coordinate = location.value_or(sv::Coordinate2D {});
    update();
}

void TARNARMapView::setHeading(double heading)
{
    if (m_heading == heading)
        return;
    m_heading = heading;
    update();
}

void TARNARMapView::setRange(double range)
{
    m_range = range;
    update();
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
    m_pins = pins;
    update();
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
        update();
}

QPointF TARNARMapView::pointForCoordinate(const sv::Coordinate2D& coordinate) const
{
    const double distance = sv::geometryDistance(m_coordinate, coordinate);
    // Up is where the camera looks: a bearing is drawn turned back by the heading.
    const double angle = (sv::geometryHeading(m_coordinate, coordinate) - m_heading) * std::numbers::pi / 180;
    const double scale = width() / regionDistance();
    return QPointF(
        width() / 2.0 + std::sin(angle) * distance * scale, height() / 2.0 - std::cos(angle) * distance * scale);
}

std::optional<QPointF> TARNARMapView::pointForPin(const QString& adshex) const
{
    for (const TARNARMapPin& pin : m_pins)
        if (pin.adshex == adshex)
            return pointForCoordinate(pin.coordinate);
    return std::nullopt;
}

void TARNARMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath clip;
    clip.addEllipse(disc);
    painter.fillPath(clip, QColor(24, 44, 36, 230));
    painter.setClipPath(clip);

    const QPointF centre = disc.center();
    const double scale = width() / regionDistance();
    painter.setPen(QPen(QColor(120, 200, 150, 120), 1));
    painter.setBrush(Qt::NoBrush);
    // Rings at a third, two thirds and the whole of the range.
    for (int ring = 1; ring <= 3; ++ring) {
        const double r = m_range * ring / 3 * scale;
        painter.drawEllipse(centre, r, r);
    }
    // North, turned with the heading.
    const double north = -m_heading * std::numbers::pi / 180;
    const QPointF northPoint(
        centre.x() + std::sin(north) * (disc.width() / 2 - 9), centre.y() - std::cos(north) * (disc.height() / 2 - 9));
    painter.setPen(QColor(230, 240, 235));
    QFont small = font();
    small.setPixelSize(10);
    small.setBold(true);
    painter.setFont(small);
    painter.drawText(QRectF(northPoint - QPointF(6, 6), QSizeF(12, 12)), Qt::AlignCenter, QStringLiteral("N"));

    for (const TARNARMapPin& pin : m_pins) {
        if (pin.highlighted)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 210, 60));
        painter.drawEllipse(pointForCoordinate(pin.coordinate), 3, 3);
    }
    for (const TARNARMapPin& pin : m_pins) {
        if (!pin.highlighted)
            continue;
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(QColor::fromRgbF(0.114f, 0.404f, 0.941f));
        painter.drawEllipse(pointForCoordinate(pin.coordinate), 5, 5);
    }
    // The user, in the middle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, 2.5, 2.5);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
}
