#include <CameraView/TARNARLabel.h>

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/QueryString.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Localization.h>
#include <TARNUI/UIKitExtensions.h>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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

TARNARLabel::~TARNARLabel()
{
    // A logo still on its way is of no use to anyone.
    if (m_logoRequest)
        m_logoRequest->cancel();
}

QString TARNARLabel::airlineLogoURL(const QString& flightStatusHost, const QString& airlineICAO, const QString& adshex)
{
    QString host = flightStatusHost;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/v2/getLogo3x.php?airlineCode=") + sv::percentEncoded(airlineICAO)
        + QStringLiteral("&hex=") + sv::percentEncoded(adshex);
}

QString TARNARLabel::distanceTextForMetres(double metres, DistanceUnit distanceUnit)
{
    const float kilometres = std::floor(float(metres) / 1000.0f);
    return distanceUnit == DistanceUnit::miles ? QString::asprintf("%1.fmi", double(kilometres * 0.621371192f))
                                               : QString::asprintf("%1.fkm", double(kilometres));
}

void TARNARLabel::setupContent(sv::HTTPRequestOperationManager* logoClient)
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

    // A private aircraft flies under its registration: it has no airline to show.
    const QString airline = m_plane->airlineICAO();
    const QString host = sv::ServiceConfiguration::shared().flightStatusURL();
    if (!logoClient || m_plane->reg() == m_plane->callsign() || airline.isEmpty() || host.isEmpty()) {
        m_logo = QImage();
        return;
    }
    if (m_logoRequest)
        m_logoRequest->cancel();
    QPointer<TARNARLabel> self(this);
    // Replies come back on the main queue; one for a label that has gone does nothing. The
    // client's URL cache keeps the pictures the host allows it to, so a label made again for the
    // same aircraft does not fetch its logo again. A failure leaves the label without a logo.
    m_logoRequest = logoClient->GET(
        airlineLogoURL(host, airline, m_plane->adshex()), {},
        [self](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant& reply) {
            if (self && reply.canConvert<QImage>())
                self->logoArrived(reply.value<QImage>());
        },
        [self](const std::shared_ptr<sv::HTTPRequestOperation>& operation, const sv::Error&) {
            // Nothing is left on its way (unless this was a request a newer one replaced).
            if (self && self->m_logoRequest == operation)
                self->m_logoRequest.reset();
        });
}

void TARNARLabel::logoArrived(const QImage& logo)
{
    m_logoRequest.reset();
    if (logo.isNull())
        return;
    m_logo = logo;
    m_hasAirlineLogo = true;
    refresh();
}

void TARNARLabel::updateContent(const sv::Coordinate2D& user)
{
    if (!m_plane)
        return;
    m_user = user;
    m_title = m_plane->fltno().isEmpty() ? m_plane->callsign() : m_plane->fltno();
    m_registration = m_plane->reg();
    m_altitude = m_plane->altitude() * kFeetToMetres;
    m_location = m_plane->estimatedCoordinateWithClamping(true, TARNPlaneDataManager::sharedInstance().context());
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
    return (m_hasAirlineLogo ? 70.0f : 40.0f) + (m_highlighted && m_hasRouteData ? 28.0f : 0.0f);
}

QRectF TARNARLabel::bodyRect() const
{
    // The highlighted label's badge overhangs its top-right corner by half its size.
    const int top = m_highlighted ? 14 : 0;
    return QRectF(1, top + 1, width() - (m_highlighted ? 16 : 2), labelHeight() - 2);
}

QRectF TARNARLabel::logoRect() const
{
    if (!m_hasAirlineLogo)
        return {};
    // The logo as large as it fits in its strip, from the strip's left edge, centred
    // vertically in it.
    const QRectF body = bodyRect();
    const QRectF room(body.left() + 6, body.top() + 4, body.width() - 12, kLogoStripHeight - 6);
    const QSizeF fitted = sizeToFit(m_logo, room.size());
    return QRectF(room.left(), room.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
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
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    painter.fillPath(path, QColor(255, 255, 255, 235));
    painter.setPen(QPen(m_highlighted ? kHighlightBlue : QColor(Qt::black), m_highlighted ? 2.0 : 1.0));
    painter.drawPath(path);
    // The badge sits on the corner of the whole body, logo strip included.
    const QRectF badgeCorner = body;
    if (m_hasAirlineLogo) {
        const QRectF logo = logoRect();
        painter.fillRect(logo, Qt::white);
        painter.drawImage(logo, m_logo);
        body.setTop(body.top() + kLogoStripHeight);
    }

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
        const QRectF badge(badgeCorner.right() - side / 2, badgeCorner.top() - side / 2, side, side);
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
