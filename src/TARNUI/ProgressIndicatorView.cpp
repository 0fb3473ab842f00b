#include <TARNUI/ProgressIndicatorView.h>

#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>

#include <QPainter>

#include <cmath>

ProgressIndicatorView::ProgressIndicatorView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
    , m_start(sv::AnimationDriver::shared().now())
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pictures are drawn by this view, turned; the image views hold them and their frames.
    m_background = new sv::ImageView(sv::imageNamed(QStringLiteral("loading-spinner-background")), this);
    m_foreground = new sv::ImageView(sv::imageNamed(QStringLiteral("loading-spinner-propeller")), this);
    m_background->setGeometry(QRect());
    m_foreground->setGeometry(QRect());
    m_background->hide();
    m_foreground->hide();
}

ProgressIndicatorView::~ProgressIndicatorView() = default;

double ProgressIndicatorView::rotationAtTime(double time) const
{
    const double elapsed = std::max(0.0, time - m_start);
    return m_spin.fromValue
        + (m_spin.toValue - m_spin.fromValue) * std::fmod(elapsed, m_spin.duration) / m_spin.duration;
}

bool ProgressIndicatorView::isTurning() const
{
    return sv::AnimationDriver::shared().isActive(this);
}

bool ProgressIndicatorView::advanceToTime(double time)
{
    m_rotation = rotationAtTime(time);
    update();
    return isVisible();
}

void ProgressIndicatorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_foreground->setGeometry(rect());
}

void ProgressIndicatorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sv::AnimationDriver::shared().wake(this);
}

void ProgressIndicatorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    sv::AnimationDriver::shared().remove(this);
}

void ProgressIndicatorView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation * 180.0 / M_PI);
    painter.translate(-width() / 2.0, -height() / 2.0);
    // The background first, the propeller above it, both stretched to the view.
    painter.drawImage(QRectF(rect()), m_background->image());
    painter.drawImage(QRectF(rect()), m_foreground->image());
}
