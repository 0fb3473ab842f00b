#include <ViewControllers/DetailPaneView/ImageFrameView.h>

#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>

#include <QAbstractButton>
#include <QPainter>

namespace {

bool deviceIsPad()
{
    if (const sv::Window* window = sv::Window::keyWindow())
        return window->traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    return sv::Window::forcedIdiom() == sv::UserInterfaceIdiom::Pad;
}

// A button that draws nothing: the card under it is what the user sees and clicks.
class InvisibleButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

ImageFrameContainedView::ImageFrameContainedView(QWidget* parent)
    : sv::ImageView(parent)
{
}

void ImageFrameContainedView::setImage(const QImage& image)
{
    sv::ImageView::setImage(image);
    if (m_delegate)
        m_delegate->didUpdateImage();
}

ImageFrameView::ImageFrameView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("imageFrame"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_imageView = new ImageFrameContainedView(this);
    m_imageView->setDelegate(this);
    m_imageView->setClipsToBounds(true);
    m_imageView->setContentMode(sv::ContentMode::ScaleAspectFill);
    m_button = new InvisibleButton(this);
    m_button->setObjectName(QStringLiteral("imageFrameButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this, &ImageFrameView::didTapImageButton);
    sv::setAlpha(this, 0.0);
    applyGeometry();
}

void ImageFrameView::setMargin(double margin)
{
    m_margin = margin;
    layoutContents();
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

double ImageFrameView::alpha() const
{
    return sv::alpha(this);
}

void ImageFrameView::setAlpha(double alpha)
{
    sv::setAlpha(this, alpha);
    if (parentWidget())
        parentWidget()->update(ShadowCaster::shadowRect(*this));
}

void ImageFrameView::setScale(double scale)
{
    QPointer<ImageFrameView> guard(this);
    const double from = m_scale;
    m_scale = scale;
    // Inside an animation block the scale moves with it, frame by frame.
    if (sv::ViewAnimation::animateProperty(this, QByteArrayLiteral("scale"), from, scale, [guard](const QVariant& v) {
            if (!guard)
                return;
            guard->m_scale = v.toDouble();
            guard->applyGeometry();
        }))
        return;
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
    QRectF scaled(0, 0, m_frame.width() * std::max(0.0, m_scale), m_frame.height() * std::max(0.0, m_scale));
    scaled.moveCenter(m_frame.center());
    sv::ViewAnimation::performWithoutAnimation([&] { setGeometry(scaled.toRect()); });
    layoutContents();
    if (parentWidget() && geometry() != before)
        parentWidget()->update(ShadowCaster::shadowRect(*this).united(before.adjusted(-6, -16, 6, 6)));
}

void ImageFrameView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

void ImageFrameView::layoutContents()
{
    m_button->setGeometry(rect());
    // The frame narrows with the card while it springs in.
    const double margin = m_margin * std::clamp(m_scale, 0.0, 1.0);
    m_imageView->setGeometry(QRectF(rect()).adjusted(margin, margin, -margin, -margin).toRect());
}

void ImageFrameView::presentWithImage(const QImage& image)
{
    if (deviceIsPad())
        return;
    setImage(image);
    setAlpha(0.0);
    sv::ViewAnimation::removeAllAnimations(this);
    m_scale = 0.0;
    applyGeometry();
    QPointer<ImageFrameView> guard(this);
    sv::ViewAnimation::animateWithSpring(kPresentDuration, 0, 0.7, 1.0, [guard] {
        if (!guard)
            return;
        guard->setScale(1.0);
        guard->setAlpha(1.0);
    });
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
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void ImageFrameView::didTapImageButton()
{
    emit tapped();
    if (m_delegate)
        m_delegate->didTapImage();
}
