#include "ImageFrameView.h"

#include <Platform/UI/Window.h>

#include <QAbstractButton>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

bool deviceIsPad()
{
    if (const sv::Window* window = sv::Window::keyWindow())
        return window->traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    return sv::Window::forcedIdiom() == sv::UserInterfaceIdiom::Pad;
}

// A button that draws nothing: the card under it is what the user sees and taps.
class InvisibleButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override { }
};

// The position of an underdamped spring released at 0 towards 1, at t of `duration` seconds.
double springProgress(double t, double duration, double dampingRatio, double initialVelocity)
{
    // The natural frequency that brings the spring within a thousandth of its target at the end.
    const double omega = std::log(1000.0) / (dampingRatio * duration);
    const double decay = dampingRatio * omega;
    const double damped = omega * std::sqrt(1.0 - dampingRatio * dampingRatio);
    const double envelope = std::exp(-decay * t);
    return 1.0 - envelope * (std::cos(damped * t) + ((decay - initialVelocity) / damped) * std::sin(damped * t));
}

} // namespace

ImageFrameContainedView::ImageFrameContainedView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageFrameContainedView::setImage(const QImage& image)
{
    m_image = image;
    update();
    if (m_delegate)
        m_delegate->didUpdateImage();
}

void ImageFrameContainedView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    if (const auto* card = qobject_cast<const ImageFrameView*>(parentWidget()))
        painter.setOpacity(card->alpha());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fill the bounds, proportions kept: the longer side is cropped, centred.
    const QSizeF source = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    const double factor = std::max(width() / source.width(), height() / source.height());
    const QSizeF drawn = source * factor;
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter.setClipRect(rect());
    painter.drawImage(target, m_image);
}

ImageFrameView::ImageFrameView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("imageFrame"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_imageView = new ImageFrameContainedView(this);
    m_imageView->setDelegate(this);
    m_button = new InvisibleButton(this);
    m_button->setObjectName(QStringLiteral("imageFrameButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this, &ImageFrameView::didTapImageButton);
    applyGeometry();
}

ImageFrameView::~ImageFrameView()
{
    if (m_presentAnimation)
        m_presentAnimation->stop();
}

void ImageFrameView::setMargin(double margin)
{
    m_margin = margin;
    const QRectF inner = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
    m_imageView->setGeometry(inner.toRect());
}

QImage ImageFrameView::image() const
{
    return m_imageView->image();
}

void ImageFrameView::setImage(const QImage& image)
{
    m_imageView->setImage(image);
    didUpdateImage();
}

void ImageFrameView::didUpdateImage()
{
    setHidden(m_imageView->image().isNull());
}

void ImageFrameView::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    update();
    m_imageView->update();
    if (parentWidget())
        parentWidget()->update(ShadowCaster::shadowRect(*this));
}

void ImageFrameView::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    applyGeometry();
}

void ImageFrameView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    applyGeometry();
}

void ImageFrameView::setCenter(const QPointF& centre)
{
    QRectF frame = m_frame;
    frame.moveCenter(centre);
    setFrame(frame);
}

void ImageFrameView::applyGeometry()
{
    const QRect before = geometry();
    QRectF scaled(0, 0, m_frame.width() * m_scale, m_frame.height() * m_scale);
    scaled.moveCenter(m_frame.center());
    setGeometry(scaled.toRect());
    if (parentWidget() && geometry() != before)
        parentWidget()->update(ShadowCaster::shadowRect(*this).united(before.adjusted(-6, -6, 6, 6)));
}

void ImageFrameView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_button->setGeometry(rect());
    // The margin shrinks with the card while it springs in.
    const double margin = m_margin * m_scale;
    m_imageView->setGeometry(QRectF(rect()).adjusted(margin, margin, -margin, -margin).toRect());
}

void ImageFrameView::presentWithImage(const QImage& image)
{
    if (deviceIsPad())
        return;
    setImage(image);
    setAlpha(0.0);
    setScale(0.0);
    if (m_presentAnimation)
        m_presentAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kPresentMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    constexpr double kDampingRatio = 0.7;
    constexpr double kInitialVelocity = 1.0;
    const double duration = kPresentMilliseconds / 1000.0;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, duration](const QVariant& value) {
        const double t = value.toDouble() * duration;
        const double progress = springProgress(t, duration, kDampingRatio, kInitialVelocity);
        setScale(std::max(0.0, progress));
        setAlpha(progress);
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        setScale(1.0);
        setAlpha(1.0);
    });
    m_presentAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ImageFrameView::isPresenting() const
{
    return m_presentAnimation && m_presentAnimation->state() == QAbstractAnimation::Running;
}

QPainterPath ImageFrameView::shadowPath() const
{
    QPainterPath path;
    path.addRect(QRectF(rect()));
    return path;
}

void ImageFrameView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_alpha <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    painter.fillRect(rect(), Qt::white);
}

void ImageFrameView::didTapImageButton()
{
    emit tapped();
    if (m_delegate)
        m_delegate->didTapImage();
}
