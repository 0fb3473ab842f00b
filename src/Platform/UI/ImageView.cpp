#include <Platform/UI/ImageView.h>

#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ViewAnimation.h>

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace sv {

QRectF imageRectForContentMode(ContentMode mode, const QSizeF& imageSize, const QRectF& bounds)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    if (w <= 0 || h <= 0)
        return {};
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const double sx = bounds.width() / w;
        const double sy = bounds.height() / h;
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const QSizeF size(w * s, h * s);
        return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
            size.height());
    }
    default:
        break;
    }
    double x = bounds.center().x() - w / 2;
    double y = bounds.center().y() - h / 2;
    if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft)
        x = bounds.left();
    if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
        x = bounds.right() - w;
    if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight)
        y = bounds.top();
    if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight)
        y = bounds.bottom() - h;
    return QRectF(x, y, w, h);
}

ImageView::ImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::ImageView(const QImage& image, QWidget* parent)
    : ImageView(parent)
{
    m_image = image;
    resize(sizeHint());
}

void ImageView::setImage(const QImage& image)
{
    m_image = image;
    updateGeometry();
    update();
    emit imageChanged();
}

void ImageView::setHighlightedImage(const QImage& image)
{
    m_highlightedImage = image;
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

void ImageView::setClipsToBounds(bool clips)
{
    m_clips = clips;
    update();
}

void ImageView::setRotation(double radians)
{
    QPointer<ImageView> self(this);
    if (ViewAnimation::animateProperty(this, "rotation", m_rotation, radians, [self](const QVariant& value) {
            if (self) {
                self->m_rotation = value.toDouble();
                self->update();
            }
        }))
        return;
    m_rotation = radians;
    update();
}

void ImageView::setScale(QPointF scale)
{
    QPointer<ImageView> self(this);
    if (ViewAnimation::animateProperty(this, "scale", m_scale, scale, [self](const QVariant& value) {
            if (self) {
                self->m_scale = value.toPointF();
                self->update();
            }
        }))
        return;
    m_scale = scale;
    update();
}

void ImageView::sizeToFit()
{
    resize(sizeHint());
}

QSize ImageView::sizeHint() const
{
    if (m_image.isNull())
        return QSize(0, 0);
    return m_image.deviceIndependentSize().toSize();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QImage& shown = m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image;
    if (shown.isNull())
        return;
    const QRectF target = imageRectForContentMode(m_contentMode, shown.deviceIndependentSize(), QRectF(rect()));
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_clips)
        painter.setClipRect(rect());
    if (m_rotation != 0 || m_scale != QPointF(1, 1)) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.rotate(m_rotation * 180.0 / M_PI);
        painter.scale(m_scale.x(), m_scale.y());
        painter.translate(-centre);
    }
    drawImage(painter, target, shown, tintColor(this));
}

} // namespace sv
