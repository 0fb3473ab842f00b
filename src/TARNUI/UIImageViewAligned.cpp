#include <TARNUI/UIImageViewAligned.h>

#include <algorithm>
#include <cmath>

UIImageViewAligned::UIImageViewAligned(QWidget* parent)
    : sv::ImageView(parent)
{
    m_real = new sv::ImageView(this);
    m_real->setContentMode(contentMode());
    m_real->setGeometry(rect());
}

UIImageViewAligned::UIImageViewAligned(const QImage& image, QWidget* parent)
    : UIImageViewAligned(parent)
{
    // The picture given at making goes to the real image view; the outer view keeps none.
    resize(image.deviceIndependentSize().toSize());
    setImage(image);
}

void UIImageViewAligned::setAlignment(UIImageViewAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    updateLayout();
}

void UIImageViewAligned::setImage(const QImage& image)
{
    if (m_real)
        m_real->setImage(image);
    updateLayout();
    emit imageChanged();
}

QSizeF UIImageViewAligned::realContentSize() const
{
    const QSizeF bounds(width(), height());
    const QImage picture = image();
    // A picture with no area has nothing to scale: it is treated as no picture.
    if (picture.isNull() || picture.deviceIndependentSize().isEmpty())
        return bounds;
    const double w = picture.deviceIndependentSize().width();
    const double h = picture.deviceIndependentSize().height();
    double sx = bounds.width() / w;
    double sy = bounds.height() / h;
    auto limit = [this](double s) {
        if ((s > 1 && m_scaling == UIImageViewScaling::up) || (s < 1 && m_scaling == UIImageViewScaling::down))
            return 1.0;
        return s;
    };
    switch (contentMode()) {
    case sv::ContentMode::ScaleToFill:
        if ((sx > 1 && m_scaling == UIImageViewScaling::up) || (sx < 1 && m_scaling == UIImageViewScaling::down))
            sx = sy = 1;
        return QSizeF(w * sx, h * sy);
    case sv::ContentMode::ScaleAspectFit: {
        const double s = limit(std::min(sx, sy));
        return QSizeF(w * s, h * s);
    }
    case sv::ContentMode::ScaleAspectFill: {
        const double s = limit(sx > sy ? sx : sy);
        return QSizeF(w * s, h * s);
    }
    default:
        return QSizeF(w, h);
    }
}

void UIImageViewAligned::updateLayout()
{
    if (!m_real)
        return;
    const QSizeF size = realContentSize();
    double x = (width() - size.width()) / 2;
    double y = (height() - size.height()) / 2;
    if (m_alignment & UIImageViewAlignmentMask::left)
        x = 0;
    else if (m_alignment & UIImageViewAlignmentMask::right)
        x = width() - size.width();
    if (m_alignment & UIImageViewAlignmentMask::top)
        y = 0;
    else if (m_alignment & UIImageViewAlignmentMask::bottom)
        y = height() - size.height();
    // The integral rectangle: origin down, far edges up, to whole points.
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    const int right = int(std::ceil(x + size.width()));
    const int bottom = int(std::ceil(y + size.height()));
    m_real->setGeometry(left, top, right - left, bottom - top);
}

void UIImageViewAligned::resizeEvent(QResizeEvent* event)
{
    sv::ImageView::resizeEvent(event);
    updateLayout();
}

void UIImageViewAligned::paintEvent(QPaintEvent* event)
{
    // The outer view shows no picture of its own.
    Q_UNUSED(event);
}

TARNAlignedImageView::TARNAlignedImageView(QWidget* parent)
    : QWidget(parent)
{
    m_imageView = new sv::ImageView(this);
    m_imageView->setContentMode(sv::ContentMode::ScaleAspectFill);
    m_imageView->setGeometry(rect());
    // Children of a widget never draw outside it: the overflow is clipped.
}

TARNAlignedImageView::TARNAlignedImageView(const QImage& image, QWidget* parent)
    : TARNAlignedImageView(parent)
{
    m_imageView->setImage(image);
    m_imageView->sizeToFit();
    setGeometry(QRect(QPoint(), m_imageView->size()));
}

void TARNAlignedImageView::setImage(const QImage& image)
{
    m_imageView->setImage(image);
    layoutSubviews();
}

void TARNAlignedImageView::layoutSubviews()
{
    const QImage picture = m_imageView->image();
    if (picture.isNull() || picture.deviceIndependentSize().isEmpty())
        return;
    const double w = picture.deviceIndependentSize().width();
    const double h = picture.deviceIndependentSize().height();
    const double sx = width() / w;
    const double sy = height() / h;
    if (sx > sy)
        m_imageView->setGeometry(QRectF(0, 0, width(), h * sx).toRect());
    else
        m_imageView->setGeometry(QRectF((width() - w * sy) / 2, 0, w * sy, height()).toRect());
}

void TARNAlignedImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}
