#include "TARNARLabel.h"

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Localization.h>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const QColor kHighlightBlue = QColor::fromRgbF(0.114f, 0.404f, 0.941f, 1.0f);
const QColor kLightBlue = QColor::fromRgbF(0.102f, 0.831f, 0.992f, 1.0f);
constexpr double kFeetToMetres = 0.3048;
} // namespace

TARNARLabel::TARNARLabel(std::shared_ptr<TARNPlane> plane, QWidget* parent)
    : QWidget(parent)
    , m_plane(std::move(plane))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kWidth, int(labelHeight()));
}

QString TARNARLabel::distanceTextForMetres(double metres, qint64 distanceUnit)
{
    const float kilometres = std::floor(float(metres) / 1000.0f);
    return distanceUnit == 0 ? QString::asprintf("%1.fmi", double(kilometres * 0.621371192f))
                             : QString::asprintf("%1.fkm", double(kilometres));
}

void TARNARLabel::setupContent()
{
    m_hasRouteData = false;
    if (!m_plane)
        return;
    const QStringList parts = m_plane->route().split(QLatin1Char('-'));
    if (!m_plane->route().isEmpty() && parts.size() > 1) {
        const TARNFlightDataManager& flights = TARNFlightDataManager::sharedInstance();
        m_departure = flights.getAirportFullName(parts.first());
        m_arrival = flights.getAirportFullName(parts.last());
        m_hasRouteData = true;
    }
}

void TARNARLabel::updateContent(const sv::Coordinate2D& user)
{
    if (!m_plane)
        return;
    m_user = user;
    m_title = m_plane->fltno().isEmpty() ? m_plane->callsign() : m_plane->fltno();
    m_registration = m_plane->reg();
    m_altitude = m_plane->altitude() * kFeetToMetres;
    m_location = m_plane->estimatedCoordinateWithClamping(true);
    m_distance = sv::geometryDistance(user, m_location);
    m_distanceText = distanceTextForMetres(m_distance, TARNSettingsManager::sharedInstance().distanceUnit());
    refresh();
}

void TARNARLabel::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    refresh();
}

float TARNARLabel::labelHeight() const
{
    return 40.0f + (m_highlighted && m_hasRouteData ? 28.0f : 0.0f);
}

void TARNARLabel::placeAt(const QPointF& centre)
{
    m_anchor = centre;
    m_placed = true;
    move(QPoint(int(std::lround(centre.x() - width() / 2.0)), int(std::lround(centre.y() - height() / 2.0))));
}

void TARNARLabel::refresh()
{
    // The highlighted label covers every other one.
    if (m_highlighted)
        raise();
    const int height = int(labelHeight()) + (m_highlighted ? 14 : 0);
    if (this->height() != height) {
        resize(width(), height);
        if (m_placed)
            placeAt(m_anchor);
    }
    update();
}

void TARNARLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlighted label's badge overhangs its top-right corner by half its size.
    const int top = m_highlighted ? 14 : 0;
    const QRectF body(1, top + 1, width() - (m_highlighted ? 16 : 2), labelHeight() - 2);
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    painter.fillPath(path, QColor(255, 255, 255, 235));
    painter.setPen(QPen(m_highlighted ? kHighlightBlue : QColor(Qt::black), m_highlighted ? 2.0 : 1.0));
    painter.drawPath(path);

    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(13);
    QFont small = font();
    small.setPixelSize(10);
    painter.setPen(Qt::black);
    painter.setFont(bold);
    const QRectF line1(body.left() + 6, body.top() + 3, body.width() - 12, 17);
    painter.drawText(line1, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(small);
    painter.drawText(line1, Qt::AlignRight | Qt::AlignVCenter, m_registration);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QRectF(body.left() + 6, body.top() + 20, body.width() - 12, 15), Qt::AlignLeft | Qt::AlignVCenter,
        sv::localizedString("Tap for more info"));
    if (m_highlighted && m_hasRouteData) {
        painter.setPen(Qt::black);
        const QFontMetrics metrics(small);
        painter.drawText(QRectF(body.left() + 6, body.top() + 38, body.width() - 12, 13),
            Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_departure, Qt::ElideRight, int(body.width() - 12)));
        painter.drawText(QRectF(body.left() + 6, body.top() + 52, body.width() - 12, 13),
            Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_arrival, Qt::ElideRight, int(body.width() - 12)));
    }
    if (m_highlighted) {
        const QFontMetrics metrics(small);
        const double side = std::max(metrics.horizontalAdvance(m_distanceText), metrics.height()) + 10.0;
        const QRectF badge(body.right() - side / 2, body.top() - side / 2, side, side);
        QLinearGradient gradient(badge.topLeft(), badge.bottomLeft());
        gradient.setColorAt(0, kLightBlue);
        gradient.setColorAt(1, kHighlightBlue);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(badge);
        painter.setPen(Qt::white);
        painter.setFont(small);
        painter.drawText(badge, Qt::AlignCenter, m_distanceText);
    }
}

void TARNARLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TARNARLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (m_pressed && inside && event->button() == Qt::LeftButton)
        emit tapped(this);
    m_pressed = false;
    event->accept();
}
