#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>

#include <Platform/UI/Localization.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBarColour(247, 250, 251);
const QColor kIdleDayColour(212, 225, 229);
const QColor kGradientStart(64, 225, 203);
const QColor kGradientEnd(64, 185, 223);

// A rectangle whose chosen corners are rounded with the given radius.
QPainterPath roundedRect(const QRectF& rect, qreal radius, bool left, bool right)
{
    QPainterPath path;
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    const qreal d = 2 * r;
    path.moveTo(rect.left() + (left ? r : 0), rect.top());
    if (right) {
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(rect.right(), rect.top());
        path.lineTo(rect.right(), rect.bottom());
    }
    if (left) {
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
        path.lineTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    } else {
        path.lineTo(rect.left(), rect.bottom());
        path.lineTo(rect.left(), rect.top());
    }
    path.closeSubpath();
    return path;
}

} // namespace

PlaneDetailDaysOfOperationView::PlaneDetailDaysOfOperationView(QWidget* parent)
    : QWidget(parent)
    , m_days(defaultDays())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QStringList PlaneDetailDaysOfOperationView::defaultDays()
{
    return { sv::localizedString("Mon").toUpper(), sv::localizedString("Tue").toUpper(),
        sv::localizedString("Wed").toUpper(), sv::localizedString("Thu").toUpper(),
        sv::localizedString("Fri").toUpper(), sv::localizedString("Sat").toUpper(),
        sv::localizedString("Sun").toUpper() };
}

std::vector<bool> PlaneDetailDaysOfOperationView::parse(const std::optional<QString>& days, int dayCount)
{
    std::vector<bool> active(size_t(std::max(dayCount, 0)), false);
    if (!days)
        return active;
    for (const QChar character : *days) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            continue;
        const int day = character.unicode() - '0';
        if (day >= 1 && day <= dayCount)
            active[size_t(day - 1)] = true;
    }
    return active;
}

void PlaneDetailDaysOfOperationView::setDaysOfOperation(const std::optional<QString>& days)
{
    m_daysOfOperation = days;
    m_activeDays = parse(days, int(m_days.size()));
    update();
}

std::vector<PlaneDetailDaysOfOperationView::Corners> PlaneDetailDaysOfOperationView::cornersOf(
    const std::vector<bool>& active)
{
    std::vector<Corners> corners(active.size(), Corners::None);
    for (size_t i = 0; i < active.size(); ++i) {
        if (!active[i])
            continue;
        const bool before = i > 0 && active[i - 1];
        const bool after = i + 1 < active.size() && active[i + 1];
        if (!before)
            corners[i] = after ? Corners::Left : Corners::All;
        else
            corners[i] = after ? Corners::None : Corners::Right;
    }
    return corners;
}

void PlaneDetailDaysOfOperationView::paintStrip(
    QPainter& painter, const QSizeF& size, const QStringList& days, const std::vector<bool>& active)
{
    const qreal width = size.width();
    const qreal height = size.height();
    if (days.isEmpty() || width <= 0 || height <= 0)
        return;
    const qreal dayWidth = width / days.size();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const std::vector<Corners> corners = cornersOf(active);
    QPainterPath operating;
    int operatingDays = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        if (!active[i])
            continue;
        ++operatingDays;
        const QRectF day(qreal(i) * dayWidth, 0, dayWidth, height);
        const bool left = corners[i] == Corners::Left || corners[i] == Corners::All;
        const bool right = corners[i] == Corners::Right || corners[i] == Corners::All;
        operating.addPath(roundedRect(day, height / 2, left, right));
    }

    painter.setBrush(kBarColour);
    painter.drawPath(roundedRect(QRectF(0, 0, width, height), height / 2, true, true));

    if (operatingDays > 0) {
        // One gradient across the whole strip, seen only through the operating days.
        QLinearGradient gradient(QPointF(0, height / 2), QPointF(width, height / 2));
        gradient.setColorAt(0, kGradientStart);
        gradient.setColorAt(1, kGradientEnd);
        gradient.setSpread(QGradient::PadSpread);
        painter.setBrush(gradient);
        painter.drawPath(operating);
    }

    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    for (size_t i = 0; i < active.size() && i < size_t(days.size()); ++i) {
        painter.setPen(active[i] ? QColor(Qt::white) : kIdleDayColour);
        painter.drawText(QRectF(qreal(i) * dayWidth, 0, dayWidth, height), Qt::AlignCenter, days.at(int(i)));
    }
    painter.restore();
}

void PlaneDetailDaysOfOperationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintStrip(painter, size(), m_days, m_activeDays);
}
