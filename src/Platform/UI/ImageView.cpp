#include "ImageView.h"

#include "Image.h"
#include "Window.h"

#include <QPainter>

#include <algorithm>

namespace sv {

ImageView::ImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::ImageView(const QImage& image, QWidget* parent)
    : ImageView(parent)
{
    setImage(image);
}

void ImageView::setImage(const QImage& image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    m_tinted = {};
    updateGeometry();
    update();
    emit imageChanged();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

void ImageView::setTemplate(bool isTemplate)
{
    m_template = isTemplate;
    m_tinted = {};
    update();
}

QColor ImageView::tintColor() const
{
    if (m_tintColor.isValid())
        return m_tintColor;
    if (auto* w = qobject_cast<Window*>(window()); w && w->tintColor().isValid())
        return w->tintColor();
    return QColor(0, 122, 255);
}

void ImageView::setTintColor(const QColor& colour)
{
    m_tintColor = colour;
    m_tinted = {};
    update();
}

QSize ImageView::sizeHint() const
{
    if (m_image.isNull())
        return { 0, 0 };
    return (QSizeF(m_image.size()) / std::max(1.0, m_image.devicePixelRatio())).toSize();
}

QRectF ImageView::imageRect() const
{
    const QSizeF bounds = size();
    const QSizeF picture = QSizeF(sizeHint());
    // A picture without area is no picture: nothing to scale.
    if (picture.isEmpty() || bounds.isEmpty())
        return {};
    switch (m_contentMode) {
    case ContentMode::ScaleToFill:
        return QRectF(QPointF(0, 0), bounds);
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const QSizeF scaled = picture.scaled(bounds,
            m_contentMode == ContentMode::ScaleAspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        return QRectF(QPointF((bounds.width() - scaled.width()) / 2, (bounds.height() - scaled.height()) / 2), scaled);
    }
    case ContentMode::Center:
        return QRectF(
            QPointF((bounds.width() - picture.width()) / 2, (bounds.height() - picture.height()) / 2), picture);
    case ContentMode::TopLeft:
        return QRectF(QPointF(0, 0), picture);
    }
    return {};
}

void ImageView::paintEvent(QPaintEvent*)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    if (m_template) {
        if (m_tinted.isNull())
            m_tinted = tintedImage(m_image, tintColor());
        painter.drawImage(target, m_tinted);
    } else {
        painter.drawImage(target, m_image);
    }
}

} // namespace sv
