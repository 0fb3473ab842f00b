#include <TARNUI/CircularProgressView.h>

#include <Platform/UI/ViewAnimation.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {
// The percent number style: the fraction times 100, rounded half to even, with a percent sign.
QString percentText(double fraction)
{
    const float value = float(fraction) * 100.0f;
    return QLocale(QLocale::English).toString(std::nearbyint(double(value)), 'f', 0) + QLatin1Char('%');
}
} // namespace

CircularProgressView::CircularProgressView(QWidget* parent)
    : QWidget(parent)
{
    m_percentageLabel = new QLabel(this);
    m_titleLabel = new QLabel(this);
    // Sizes in the phone's points, which are pixels here: in points of the desktop the title
    // outgrows the ring it sits in.
    QFont titleFont = font();
    titleFont.setPixelSize(9);
    titleFont.setWeight(QFont::Normal);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(150, 152, 160));
    m_titleLabel->setPalette(titlePalette);
    QFont percentFont = font();
    percentFont.setPixelSize(18);
    percentFont.setWeight(QFont::Medium);
    m_percentageLabel->setFont(percentFont);
    m_percentageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette percentPalette = m_percentageLabel->palette();
    percentPalette.setColor(QPalette::WindowText, Qt::white);
    m_percentageLabel->setPalette(percentPalette);
}

void CircularProgressView::setLineWidth(double width)
{
    m_lineWidth = width;
    update();
}

void CircularProgressView::setBarBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void CircularProgressView::setBarForegroundColor(const QColor& colour)
{
    m_foreground = colour;
    update();
}

void CircularProgressView::setPercentage(double percentage)
{
    m_percentage = percentage;
    m_percentageLabel->setText(percentText(percentage));
    // An empty share dims its ring and number; the title stays legible, for it alone says which
    // share the dimmed ring stands for.
    m_alpha = percentage <= 0 ? 0.25 : 1.0;
    sv::setAlpha(m_percentageLabel, m_alpha);
    layoutSubviews();
}

double CircularProgressView::arcSweep() const
{
    return m_laidOutSweep;
}

void CircularProgressView::layoutSubviews()
{
    const double w = width();
    const double h = height();
    if (!m_percentageLabel->text().isEmpty() && !m_titleLabel->text().isEmpty()) {
        auto measure = [w](QLabel* label) {
            return QFontMetricsF(label->font())
                .boundingRect(QRectF(0, 0, w, 21), Qt::AlignLeft | Qt::TextWordWrap, label->text())
                .height();
        };
        const double hp = measure(m_percentageLabel);
        const double ht = measure(m_titleLabel);
        const double y0 = h / 2 - (hp + ht) / 2;
        auto integral = [](double x, double y, double width, double height) {
            const int left = int(std::floor(x)), top = int(std::floor(y));
            return QRect(left, top, int(std::ceil(x + width)) - left, int(std::ceil(y + height)) - top);
        };
        m_percentageLabel->setGeometry(integral(0, y0, w, hp));
        m_titleLabel->setGeometry(integral(0, y0 + hp, w, ht));
    }
    // The arc changes only here, as on the phone.
    m_laidOutSweep = m_percentage * 2 * M_PI;
    update();
}

void CircularProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void CircularProgressView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    const QPointF centre = ringCentre();
    const double radius = ringRadius();
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_background, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);
    if (m_laidOutSweep != 0) {
        painter.setPen(QPen(m_foreground, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run anticlockwise in sixteenths of a degree; the arc runs clockwise from the top.
        const double degrees = m_laidOutSweep * 180.0 / M_PI;
        if (degrees >= 360.0) {
            painter.drawEllipse(box);
            painter.drawArc(box, 90 * 16, -int(std::lround((degrees - 360.0) * 16)));
        } else {
            painter.drawArc(box, 90 * 16, -int(std::lround(degrees * 16)));
        }
    }
}
