#include <TARNUI/ProgressView.h>

#include <TARNUI/UIImageViewAligned.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ProgressView::ProgressView(QWidget* parent)
    : QWidget(parent)
{
}

void ProgressView::setBarBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void ProgressView::setBarForegroundColor(const QColor& colour)
{
    m_foreground = colour;
    update();
}

void ProgressView::setProgressValue(double progress)
{
    progress = std::min(1.0, std::max(0.0, progress));
    if (progress == m_progress)
        return;
    const double before = filledWidth(m_progress);
    m_progress = progress;
    // The aircraft detail moves its bars twice a second, on a long flight by a small part of a
    // pixel: a repaint that changes nothing on screen still makes Qt compose a window that holds
    // the map's GL picture.
    if (filledWidth(progress) != before)
        update();
}

double ProgressView::filledWidth(double progress) const
{
    // In whole device pixels: an end that fell between two pixels would change the shade of its
    // last pixel with every small move, and each change is a repaint.
    const qreal ratio = devicePixelRatioF();
    return std::round(width() * progress * ratio) / ratio;
}

void ProgressView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (const double filled = filledWidth(m_progress); filled > 0) {
        painter.setBrush(m_foreground);
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), radius, radius);
    }
}

CircularView::CircularView(QWidget* parent)
    : QWidget(parent)
{
}

void CircularView::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void CircularView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_background.isValid() || m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
}

CircularImageView::CircularImageView(QWidget* parent)
    : QWidget(parent)
{
    m_imageView = new UIImageViewAligned(this);
    m_imageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_imageView->setAlignment(UIImageViewAlignmentMask::center);
    layoutSubviews();
}

void CircularImageView::setMargin(double margin)
{
    m_margin = margin;
    layoutSubviews();
}

void CircularImageView::layoutSubviews()
{
    m_imageView->setGeometry(QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin).toRect());
    // The disc clips its picture.
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    m_imageView->setMask(QRegion(circle.translated(-m_imageView->pos()).toFillPolygon().toPolygon()));
}

void CircularImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void CircularImageView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(rect()));
}

CircularCodeView::CircularCodeView(QWidget* parent)
    : QWidget(parent)
{
    m_textLabel = new QLabel(this);
    m_textLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_textLabel->setPalette(palette);
    m_textLabel->setGeometry(rect());
}

void CircularCodeView::setText(const QString& text)
{
    m_textLabel->setText(text);
    m_textLabel->setGeometry(rect());
    fitText();
}

void CircularCodeView::fitText()
{
    // The code shrinks until it fits the disc's width.
    QFont font = m_textLabel->font();
    const double full = QFont().pointSizeF() > 0 ? QFont().pointSizeF() : 12.0;
    font.setPointSizeF(full);
    const double available = std::max(1, width() - 2);
    while (font.pointSizeF() > 4 && QFontMetricsF(font).horizontalAdvance(m_textLabel->text()) > available)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    m_textLabel->setFont(font);
}

void CircularCodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_textLabel->setGeometry(rect());
    fitText();
}

void CircularCodeView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(198, 198, 198));
    painter.drawEllipse(QRectF(rect()));
}
