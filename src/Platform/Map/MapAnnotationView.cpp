#include <Platform/Map/MapAnnotationView.h>

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

constexpr int kCalloutPadding = 12;
constexpr int kCalloutLineGap = 2;
constexpr int kCalloutCornerRadius = 8;
constexpr int kCalloutMinimumWidth = 60;
constexpr double kPointHalfWidth = 9;

QFont calloutFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

MapAnnotationView::MapAnnotationView(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
}

MapCalloutView::MapCalloutView(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_subtitleLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("mapCallout"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_titleLabel->setObjectName(QStringLiteral("mapCalloutTitle"));
    m_titleLabel->setFont(calloutFont(15, QFont::DemiBold));
    m_subtitleLabel->setObjectName(QStringLiteral("mapCalloutSubtitle"));
    m_subtitleLabel->setFont(calloutFont(12, QFont::Normal));
    QPalette grey = m_subtitleLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 110, 115));
    m_subtitleLabel->setPalette(grey);
    QPalette dark = m_titleLabel->palette();
    dark.setColor(QPalette::WindowText, QColor(20, 20, 20));
    m_titleLabel->setPalette(dark);
}

void MapCalloutView::setTexts(const QString& title, const QString& subtitle)
{
    m_titleLabel->setText(title);
    m_subtitleLabel->setText(subtitle);
    m_subtitleLabel->setVisible(!subtitle.isEmpty());
    const QFontMetrics titleMetrics(m_titleLabel->font());
    const QFontMetrics subtitleMetrics(m_subtitleLabel->font());
    const int textWidth = std::max(
        titleMetrics.horizontalAdvance(title), subtitle.isEmpty() ? 0 : subtitleMetrics.horizontalAdvance(subtitle));
    const int titleHeight = titleMetrics.height();
    const int subtitleHeight = subtitle.isEmpty() ? 0 : subtitleMetrics.height() + kCalloutLineGap;
    const int cardHeight = titleHeight + subtitleHeight + kCalloutPadding;
    resize(std::max(kCalloutMinimumWidth, textWidth + 2 * kCalloutPadding), cardHeight + kPointHeight);
    m_titleLabel->setGeometry(kCalloutPadding, kCalloutPadding / 2, width() - 2 * kCalloutPadding, titleHeight);
    m_subtitleLabel->setGeometry(kCalloutPadding, kCalloutPadding / 2 + titleHeight + kCalloutLineGap,
        width() - 2 * kCalloutPadding, subtitleMetrics.height());
}

void MapCalloutView::pointAt(const QPointF& tip, const QRect& bounds)
{
    const int w = width();
    int left = qRound(tip.x() - w / 2.0);
    // A bubble at the map's edge stays whole; its point still names the view.
    if (bounds.width() >= w)
        left = std::clamp(left, bounds.left(), bounds.right() + 1 - w);
    move(left, qRound(tip.y()) - height());
    m_pointX = std::clamp(tip.x() - left, double(kCalloutCornerRadius) + kPointHalfWidth,
        double(w) - kCalloutCornerRadius - kPointHalfWidth);
    update();
}

void MapCalloutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0.5, 0.5, width() - 1.0, height() - kPointHeight - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kCalloutCornerRadius, kCalloutCornerRadius);
    QPainterPath point;
    point.moveTo(m_pointX - kPointHalfWidth, card.bottom() - 1);
    point.lineTo(m_pointX, height() - 0.5);
    point.lineTo(m_pointX + kPointHalfWidth, card.bottom() - 1);
    point.closeSubpath();
    shape = shape.united(point);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(Qt::white);
    painter.drawPath(shape);
}

void MapCalloutView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MapCalloutView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace sv
